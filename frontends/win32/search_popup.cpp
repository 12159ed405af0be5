#include "frontends/win32/search_popup.h"

#include "frontends/win32/form_style.h"
#include "frontends/win32/window_class.h"
#include "frontends/win32/window_placement.h"

namespace {

constexpr const wchar_t* PopupClass = L"PelmoraForm2";

}  // namespace

SearchPopupView::SearchPopupView(TForm2& form, EventLoop& loop, HWND owner) : Form(form), Set(loop) {
  RegisterWindowClass(PopupClass, DefWindowProcW, WindowClassLook{.Cursor = IDC_WAIT, .Background = ButtonFaceBrush()});
  // A tool window: no task-bar button of its own beside the main window's.
  Popup = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, PopupClass, FromCp1252(form.Caption).c_str(), WS_POPUP, 0,
                          0, 0, 0, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
  const int dpi = WindowDpi(owner != nullptr ? owner : Popup);
  SetWindowPos(Popup, nullptr, 0, 0, Scaled(TForm2::ClientWidth, dpi), Scaled(TForm2::ClientHeight, dpi),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  PanelLook look;
  look.Outer = Bevel::Raised;
  Set.Add(form.Panel1, ControlKind::Panel, Popup, look);
  Set.Layout(dpi);
  CentreOnMonitor(Popup, owner);
  ShowWindow(Popup, SW_SHOWNOACTIVATE);
  UpdateWindow(Popup);
}

SearchPopupView::~SearchPopupView() {
  if (Popup != nullptr) DestroyWindow(Popup);
}
