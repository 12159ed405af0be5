#include "frontends/win32/about_box.h"

#include <algorithm>

#include "frontends/win32/form_style.h"
#include "frontends/win32/window_class.h"
#include "frontends/win32/window_placement.h"

namespace {

constexpr const wchar_t* AboutClass = L"PelmoraAboutBox";

LRESULT CALLBACK AboutProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* box = reinterpret_cast<AboutBoxView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (box != nullptr && box->Window() == window) return box->Handle(message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

AboutBoxView::AboutBoxView(TAboutBox& box, EventLoop& loop, HWND owner) : Model(box), Loop(loop), Owner(owner), Set(loop) {
  RegisterWindowClass(AboutClass, AboutProc, WindowClassLook{.Background = ButtonFaceBrush()});
  Box = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, AboutClass, FromCp1252(box.Caption).c_str(),
                        AboutBoxStyle, 0, 0, 0, 0, owner, nullptr, GetModuleHandleW(nullptr), this);
  const int dpi = WindowDpi(owner != nullptr ? owner : Box);
  PanelLook look;
  look.Outer = Bevel::Lowered;
  look.Inner = Bevel::Raised;
  HWND panel = Set.Add(box.Panel1, ControlKind::Panel, Box, look);
  Icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, 256, 256, 0));
  for (Label* label : {&box.ProductName, &box.Version, &box.Copyright, &box.Comments}) {
    Set.Add(*label, ControlKind::Label, panel);
  }
  HWND ok = Set.Add(box.OKButton, ControlKind::Button, Box);
  // The default button: Enter presses it, and the dialog manager sends its id as IDOK.
  SetWindowLongPtrW(ok, GWLP_ID, IDOK);
  SetWindowLongW(ok, GWL_STYLE, (GetWindowLongW(ok, GWL_STYLE) & ~BS_PUSHBUTTON) | BS_DEFPUSHBUTTON);
  const SIZE outer = OuterSize(Scaled(TAboutBox::ClientWidth, dpi), Scaled(TAboutBox::ClientHeight, dpi), AboutBoxStyle,
                               WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, false, dpi);
  SetWindowPos(Box, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Set.Layout(dpi);
  // The icon: an owner-drawn picture at the form's place on the panel.
  const RECT iconRect = ScaledRect(box.ProgramIcon.Position, dpi);
  IconView = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, iconRect.left, iconRect.top,
                             iconRect.right - iconRect.left, iconRect.bottom - iconRect.top, panel, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  // Where a text needs more lines than the form gave it (the product caption, the notices), what
  // follows it moves down, and the box grows to show every notice whole.
  PushBelow(box.ProductName, box.Version, dpi);
  PushBelow(box.Copyright, box.Comments, dpi);
  RECT panelRect, notices;
  GetWindowRect(panel, &panelRect);
  GetWindowRect(Set.WindowOf(box.Comments), &notices);
  const int grow = notices.bottom + Scaled(4, dpi) - panelRect.bottom;
  if (grow > 0) {
    SetWindowPos(panel, nullptr, 0, 0, panelRect.right - panelRect.left, panelRect.bottom - panelRect.top + grow,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT okRect;
    GetWindowRect(ok, &okRect);
    POINT at{okRect.left, okRect.top + grow};
    ScreenToClient(Box, &at);
    SetWindowPos(ok, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(Box, nullptr, 0, 0, outer.cx, outer.cy + grow, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void AboutBoxView::PushBelow(const Control& above, const Control& below, int dpi) {
  HWND upper = Set.WindowOf(above);
  HWND lower = Set.WindowOf(below);
  RECT top, bottom;
  GetWindowRect(upper, &top);
  GetWindowRect(lower, &bottom);
  if (top.bottom <= bottom.top) return;
  POINT at{bottom.left, top.bottom + Scaled(3, dpi)};
  ScreenToClient(GetParent(lower), &at);
  SetWindowPos(lower, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

AboutBoxView::~AboutBoxView() {
  if (Box != nullptr) DestroyWindow(Box);
  if (Icon != nullptr) DestroyIcon(Icon);
}

void AboutBoxView::RunModal(const std::function<void(HWND)>& shown) {
  CentreOnMonitor(Box, Owner);
  if (Owner != nullptr) EnableWindow(Owner, FALSE);
  ShowWindow(Box, SW_SHOW);
  SetForegroundWindow(Box);
  SetFocus(Set.WindowOf(Model.OKButton));
  if (shown) shown(Box);
  while (!Closed && !Loop.Closing()) {
    Loop.ProcessMessages();
    if (!Closed) Loop.WaitUntil(Loop.NowMs() + 1000);
  }
  // The owner gets the keyboard back before the box goes, or Windows hands it to another program.
  if (Owner != nullptr) {
    EnableWindow(Owner, TRUE);
    SetActiveWindow(Owner);
  }
  ShowWindow(Box, SW_HIDE);
}

LRESULT AboutBoxView::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // "OK" and Enter send IDOK, Escape IDCANCEL: the box has no handlers of its own.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) Closed = true;
      return 0;
    case WM_CLOSE:
      Closed = true;
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HBRUSH brush = Set.Colour(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam));
      if (brush != nullptr) return reinterpret_cast<LRESULT>(brush);
      break;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->hwndItem == IconView) {
        FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
        if (Icon != nullptr) {
          DrawIconEx(item->hDC, item->rcItem.left, item->rcItem.top, Icon, item->rcItem.right - item->rcItem.left,
                     item->rcItem.bottom - item->rcItem.top, 0, nullptr, DI_NORMAL);
        }
        return TRUE;
      }
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(Box, message, wParam, lParam);
}
