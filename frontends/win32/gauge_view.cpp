#include "frontends/win32/gauge_view.h"

#include <algorithm>

#include "frontends/win32/window_class.h"

namespace {

constexpr const wchar_t* GaugeClass = L"PelmoraGauge";

void Paint(HWND window, HDC dc, const GaugeLook& look) {
  RECT rect;
  GetClientRect(window, &rect);
  HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT));
  FrameRect(dc, &rect, frame);
  DeleteObject(frame);
  InflateRect(&rect, -1, -1);
  HBRUSH back = CreateSolidBrush(look.Back != CLR_INVALID ? look.Back : GetSysColor(COLOR_BTNFACE));
  FillRect(dc, &rect, back);
  DeleteObject(back);
  RECT filled = rect;
  filled.right = filled.left + FilledWidth(look, rect.right - rect.left + 2);
  HBRUSH fore = CreateSolidBrush(look.Fore);
  FillRect(dc, &filled, fore);
  DeleteObject(fore);
  const std::wstring text = ShownText(look);
  HGDIOBJ oldFont = SelectObject(dc, look.Font != nullptr ? look.Font : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, oldFont);
}

LRESULT CALLBACK GaugeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* look = reinterpret_cast<GaugeLook*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new GaugeLook));
      break;
    case WM_NCDESTROY:
      delete look;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      if (look) look->Font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam) != 0) InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return look ? reinterpret_cast<LRESULT>(look->Font) : 0;
    case WM_PAINT:
      if (look) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        Paint(window, dc, *look);
        EndPaint(window, &paint);
        return 0;
      }
      break;
    case WM_PRINTCLIENT:
      if (look) Paint(window, reinterpret_cast<HDC>(wParam), *look);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

HWND CreateGaugeView(HWND parent, int id) {
  RegisterWindowClass(GaugeClass, GaugeProc, WindowClassLook{.Style = CS_HREDRAW | CS_VREDRAW});
  return CreateWindowExW(0, GaugeClass, L"", WS_CHILD, 0, 0, 0, 0, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

GaugeLook* GaugeLookOf(HWND gauge) {
  wchar_t name[32] = {};
  if (GetClassNameW(gauge, name, 32) == 0 || lstrcmpW(name, GaugeClass) != 0) return nullptr;
  return reinterpret_cast<GaugeLook*>(GetWindowLongPtrW(gauge, GWLP_USERDATA));
}

int FilledWidth(const GaugeLook& look, int width) {
  const std::int64_t inner = std::max(0, width - 2);
  if (look.Max <= 0) return 0;
  // Value <= Max, so the product stays far below the 64-bit limit for any file size.
  return static_cast<int>(inner * std::clamp<std::int64_t>(look.Value, 0, look.Max) / look.Max);
}

std::wstring ShownText(const GaugeLook& look) {
  if (!look.Text.empty()) return look.Text;
  const std::int64_t percent = look.Max > 0 ? std::clamp<std::int64_t>(look.Value, 0, look.Max) * 100 / look.Max : 0;
  return std::to_wstring(percent) + L"%";
}
