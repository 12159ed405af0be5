#include "frontends/win32/form_style.h"

#include <cstdlib>
#include <tuple>

int Scaled(int pixels, int dpi) { return MulDiv(pixels, dpi, 96); }

RECT ScaledRect(const Bounds& b, int dpi) {
  // Sizes scale on their own, so that controls of one size stay alike wherever they sit.
  const int left = Scaled(b.Left, dpi);
  const int top = Scaled(b.Top, dpi);
  return RECT{left, top, left + Scaled(b.Width, dpi), top + Scaled(b.Height, dpi)};
}

int WindowDpi(HWND window) {
  const UINT dpi = window != nullptr ? GetDpiForWindow(window) : GetDpiForSystem();
  return dpi > 0 ? static_cast<int>(dpi) : 96;
}

SIZE OuterSize(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, bool hasMenu, int dpi) {
  RECT rect{0, 0, clientWidth, clientHeight};
  if (!AdjustWindowRectExForDpi(&rect, style, hasMenu, exStyle, static_cast<UINT>(dpi))) {
    AdjustWindowRectEx(&rect, style, hasMenu, exStyle);
  }
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

COLORREF ColorRefOf(Color color) {
  switch (color) {
    case Color::Black: return RGB(0x00, 0x00, 0x00);
    case Color::Navy: return RGB(0x00, 0x00, 0x80);
    case Color::Maroon: return RGB(0x80, 0x00, 0x00);
    case Color::Purple: return RGB(0x80, 0x00, 0x80);
    case Color::Red: return RGB(0xFF, 0x00, 0x00);
    case Color::Blue: return RGB(0x00, 0x00, 0xFF);
    case Color::Aqua: return RGB(0x00, 0xFF, 0xFF);
    case Color::ButtonFace: return GetSysColor(COLOR_BTNFACE);
    case Color::Default: break;
  }
  return GetSysColor(COLOR_WINDOWTEXT);
}

std::wstring FromCp1252(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(1252, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(1252, 0, text.data(), size, out.data(), n);
  return out;
}

FontSet::~FontSet() { Clear(); }

void FontSet::Clear() {
  for (auto& [key, font] : Fonts) DeleteObject(font);
  Fonts.clear();
}

HFONT FontSet::Get(const FontSpec& wanted, int dpi) {
  const auto key = std::make_tuple(wanted.Height, wanted.Bold, wanted.Italic, dpi);
  auto found = Fonts.find(key);
  if (found != Fonts.end()) return found->second;
  // The form stores character heights as negative pixel counts at 96 DPI.
  LOGFONTW logFont{};
  logFont.lfHeight = -Scaled(std::abs(wanted.Height), dpi);
  logFont.lfWeight = wanted.Bold ? FW_BOLD : FW_NORMAL;
  logFont.lfItalic = wanted.Italic ? TRUE : FALSE;
  logFont.lfCharSet = DEFAULT_CHARSET;
  logFont.lfQuality = DEFAULT_QUALITY;
  lstrcpynW(logFont.lfFaceName, L"MS Shell Dlg", LF_FACESIZE);
  HFONT made = CreateFontIndirectW(&logFont);
  Fonts.emplace(key, made);
  return made;
}

SIZE TextExtent(HWND window, HFONT font, const std::wstring& text) {
  SIZE size{0, 0};
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, font);
  if (text.empty()) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    size.cy = metrics.tmHeight;
  } else {
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  }
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return size;
}
