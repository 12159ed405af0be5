#include "frontends/win32/panel_view.h"

#include "frontends/win32/window_class.h"

namespace {

constexpr const wchar_t* PanelClass = L"PelmoraPanel";

// Light on top and left for a raised bevel, dark there for a lowered one.
void DrawBevel(HDC dc, const RECT& rect, Bevel bevel) {
  if (bevel == Bevel::None) return;
  const bool raised = bevel == Bevel::Raised;
  HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ old = SelectObject(dc, raised ? light : dark);
  MoveToEx(dc, rect.left, rect.bottom - 1, nullptr);
  LineTo(dc, rect.left, rect.top);
  LineTo(dc, rect.right - 1, rect.top);
  SelectObject(dc, raised ? dark : light);
  LineTo(dc, rect.right - 1, rect.bottom - 1);
  LineTo(dc, rect.left, rect.bottom - 1);
  SelectObject(dc, old);
  DeleteObject(light);
  DeleteObject(dark);
}

void Paint(HWND window, const PanelLook& look) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT rect;
  GetClientRect(window, &rect);
  FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
  DrawBevel(dc, rect, look.Outer);
  if (look.Outer != Bevel::None) InflateRect(&rect, -1, -1);
  DrawBevel(dc, rect, look.Inner);
  if (!look.Caption.empty()) {
    GetClientRect(window, &rect);
    HGDIOBJ old = look.Font ? SelectObject(dc, look.Font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, look.CaptionColor != CLR_INVALID ? look.CaptionColor : GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(dc, look.Caption.c_str(), static_cast<int>(look.Caption.size()), &rect,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (old) SelectObject(dc, old);
  }
  EndPaint(window, &paint);
}

LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* look = reinterpret_cast<PanelLook*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      auto* own = new PanelLook(*static_cast<const PanelLook*>(create->lpCreateParams));
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(own));
      break;
    }
    case WM_NCDESTROY:
      delete look;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      if (look) {
        Paint(window, *look);
        return 0;
      }
      break;
    // The controls on a panel are the top-level window's business.
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      return SendMessageW(GetAncestor(window, GA_ROOT), message, wParam, lParam);
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterPanelClass() {
  RegisterWindowClass(PanelClass, PanelProc, WindowClassLook{.Style = CS_HREDRAW | CS_VREDRAW});
}

}  // namespace

HWND CreatePanelView(HWND parent, int id, const PanelLook& look) {
  RegisterPanelClass();
  // WS_EX_CONTROLPARENT: Tab walks into the panel's controls as if they were the window's own.
  return CreateWindowExW(WS_EX_CONTROLPARENT, PanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0,
                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                         const_cast<PanelLook*>(&look));
}

PanelLook* PanelLookOf(HWND panel) {
  wchar_t name[32] = {};
  if (GetClassNameW(panel, name, 32) == 0 || lstrcmpW(name, PanelClass) != 0) return nullptr;
  return reinterpret_cast<PanelLook*>(GetWindowLongPtrW(panel, GWLP_USERDATA));
}
