#include "frontends/win32/main_frame.h"

#include <commctrl.h>

#include "frontends/win32/form_style.h"
#include "frontends/win32/window_class.h"
#include "frontends/win32/window_placement.h"
#include "platform/win32/session_end.h"
#include "platform/win32/wide_text.h"

namespace {

constexpr const wchar_t* FrameClass = L"PelmoraForm1";

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* frame = reinterpret_cast<MainFrame*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (frame != nullptr && frame->Window() == window) return frame->Handle(message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

// The log is read, not typed in: Tab, Escape and Enter stay the window's, getting the focus
// selects nothing, and it shows no caret.
LRESULT CALLBACK LogKeys(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  LRESULT result = DefSubclassProc(window, message, wParam, lParam);
  // No caret in a log nobody types in.
  if (message == WM_SETFOCUS) HideCaret(window);
  if (message == WM_GETDLGCODE) result &= ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_HASSETSEL | DLGC_WANTMESSAGE);
  return result;
}

}  // namespace

MainFrame::MainFrame(TForm1& form, EventLoop& loop) : Form(form), Loop(loop), Set(loop) {
  RegisterWindowClass(FrameClass, FrameProc, WindowClassLook{.Background = ButtonFaceBrush(), .ProgramIcon = true});
  Menu = CreateMenu();
  AppendMenuW(Menu, MF_STRING, ExitCommand, FromCp1252(form.File1.Caption()).c_str());
  AppendMenuW(Menu, MF_STRING, AboutCommand, FromCp1252(form.About1.Caption()).c_str());
  // WS_EX_CONTROLPARENT: the dialog manager walks the panels' controls in their order.
  Frame = CreateWindowExW(WS_EX_CONTROLPARENT, FrameClass, FromCp1252(TForm1::WindowCaption).c_str(), MainFrameStyle,
                          CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, Menu, GetModuleHandleW(nullptr), this);
  for (MenuItem* item : {&form.File1, &form.About1}) {
    const UINT id = item == &form.File1 ? ExitCommand : AboutCommand;
    item->Observe([this, item, id, alive = std::weak_ptr<bool>(Alive)] {
      if (alive.expired() || Frame == nullptr) return;
      EnableMenuItem(Menu, id, MF_BYCOMMAND | (item->Enabled() ? MF_ENABLED : MF_GRAYED));
      DrawMenuBar(Frame);
    });
  }
  BuildControls();
  Relayout(WindowDpi(Frame));
  // While a flash runs the sleep inhibitor holds the session's end with its reason on this window.
  if (Frame != nullptr) AddSessionWindow(Frame);
}

MainFrame::~MainFrame() {
  Alive.reset();
  HWND frame = Frame;
  Frame = nullptr;
  if (frame == nullptr) return;
  RemoveSessionWindow(frame);
  DestroyWindow(frame);
}

void MainFrame::BuildControls() {
  TForm1& f = Form;
  HWND ports = Set.Add(f.Panel1, ControlKind::Panel, Frame);
  for (Label* l : {&f.Label5, &f.Label6, &f.Label7, &f.Label1, &f.Label2, &f.Label3, &f.Label4}) {
    Set.Add(*l, ControlKind::Label, ports);
  }
  for (int n = 1; n <= 4; ++n) Set.Add(f.EditOf(n), ControlKind::Edit, ports);
  for (int n = 1; n <= 4; ++n) Set.Add(f.CheckBoxOf(n), ControlKind::CheckBox, ports);
  HWND progress = Set.Add(f.ProgressPanel, ControlKind::Panel, Frame);
  Set.Add(f.Label9, ControlKind::Label, progress);
  Set.Add(f.Label11, ControlKind::Label, progress);
  Set.Add(f.Gauge1, ControlKind::Gauge, progress);
  HWND events = Set.Add(f.EventPanel, ControlKind::Panel, Frame);
  Set.Add(f.Label10, ControlKind::Label, events);
  HWND log = Set.Add(f.Memo1, ControlKind::Memo, events);
  SetWindowSubclass(log, LogKeys, 1, 0);
  for (Button* b : {&f.Button4, &f.Button2, &f.Button1}) Set.Add(*b, ControlKind::Button, Frame);

  Tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0, 0,
                         Frame, nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(Tips, TTM_SETMAXTIPWIDTH, 0, 600);  // tips of more than one line
  for (int n = 1; n <= 4; ++n) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = Frame;
    tool.uId = reinterpret_cast<UINT_PTR>(Set.WindowOf(f.EditOf(n)));
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(Tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void MainFrame::Relayout(int dpi) {
  const SIZE outer = OuterSize(Scaled(TForm1::ClientWidth, dpi), Scaled(TForm1::ClientHeight, dpi), MainFrameStyle,
                               WS_EX_CONTROLPARENT, true, dpi);
  SetWindowPos(Frame, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The frame's and the menu bar's real sizes at this DPI are the system's to say (a menu bar
  // can wrap, and not every system scales it): the client area is what must come out right.
  RECT client;
  GetClientRect(Frame, &client);
  const int wider = Scaled(TForm1::ClientWidth, dpi) - client.right;
  const int taller = Scaled(TForm1::ClientHeight, dpi) - client.bottom;
  if (wider != 0 || taller != 0) {
    SetWindowPos(Frame, nullptr, 0, 0, outer.cx + wider, outer.cy + taller, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Set.Layout(dpi);
  KeepProgressCaptionWhole();
}

void MainFrame::KeepProgressCaptionWhole() {
  // "Flash Progress:" ends just short of the gauge in the form's own font; a wider face (MS Shell
  // Dlg is not the same face everywhere) would run under it, so the gauge starts after it then.
  HWND label = Set.WindowOf(Form.Label9);
  HWND gauge = Set.WindowOf(Form.Gauge1);
  RECT caption = {}, bar = {};
  GetWindowRect(label, &caption);
  GetWindowRect(gauge, &bar);
  const int gap = Scaled(3, Set.Dpi());
  if (caption.right + gap <= bar.left) return;
  POINT at{caption.right + gap, bar.top};
  ScreenToClient(GetParent(gauge), &at);
  SetWindowPos(gauge, nullptr, at.x, at.y, bar.right - caption.right - gap, bar.bottom - bar.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainFrame::Show() {
  CentreOnMonitor(Frame);
  ShowWindow(Frame, SW_SHOW);
  SetForegroundWindow(Frame);
  // The keyboard starts on the first control that takes it.
  HWND first = GetNextDlgTabItem(Frame, nullptr, FALSE);
  SetFocus(first != nullptr ? first : Frame);
}

HWND MainFrame::ControlWindow(const std::string& name) const {
  TForm1& f = Form;
  const Control* all[] = {&f.Panel1, &f.Label5, &f.Label6, &f.Label7, &f.Label1, &f.Label2, &f.Label3,
                          &f.Label4, &f.Edit1, &f.Edit2, &f.Edit3, &f.Edit4, &f.CheckBox1, &f.CheckBox2,
                          &f.CheckBox3, &f.CheckBox4, &f.ProgressPanel, &f.Label9, &f.Gauge1, &f.Label11, &f.EventPanel,
                          &f.Label10, &f.Memo1, &f.Button4, &f.Button2, &f.Button1};
  for (const Control* c : all) {
    if (c->Name == name) return Set.WindowOf(*c);
  }
  return nullptr;
}

void MainFrame::SetRowTip(int n, const std::string& tip) {
  if (n < 1 || n > 4 || Tips == nullptr) return;
  std::wstring& text = TipTexts[n - 1];
  text = Utf8ToWide(tip);
  TOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = Frame;
  tool.uId = reinterpret_cast<UINT_PTR>(Set.WindowOf(Form.EditOf(n)));
  tool.lpszText = text.data();
  SendMessageW(Tips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void MainFrame::ClickFocusedButton() {
  if (auto* button = dynamic_cast<Button*>(Set.ModelOf(GetFocus()))) Loop.Dispatch([button] { button->Click(); });
}

LRESULT MainFrame::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if (lParam != 0 && Set.Command(reinterpret_cast<HWND>(lParam), code)) return 0;
      if (lParam == 0 && id == ExitCommand) {
        Loop.Dispatch([this] { Form.File1.Click(); });
      } else if (lParam == 0 && id == AboutCommand) {
        Loop.Dispatch([this] { Form.About1.Click(); });
      } else if (id == IDCANCEL) {
        // The dialog manager's Escape: the form's cancel button, while it is enabled.
        Loop.Dispatch([this] { Form.EscapePressed(); });
      } else if (id == IDOK) {
        // Enter presses the button that has the focus; the form has no default button.
        ClickFocusedButton();
      }
      return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN: {
      HBRUSH brush = Set.Colour(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam));
      if (brush != nullptr) return reinterpret_cast<LRESULT>(brush);
      break;
    }
    case WM_CLOSE:
      // The close box and Alt+F4 ask the form, which may ask the user first; once it has
      // closed, it tells the front end, which hides the window and ends the program.
      if (!Form.Closed()) Loop.Dispatch([this] { Form.RequestClose(); });
      return 0;
    case WM_QUERYENDSESSION:
      // During a flash Windows is asked to wait, and shows the reason; whoever goes on anyway
      // ends the session, and the run with it.
      return SessionEndHeld() ? FALSE : TRUE;
    case WM_ENDSESSION:
      if (wParam != FALSE && OnEndSession) OnEndSession();
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(Frame, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      Relayout(HIWORD(wParam));
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(Frame, message, wParam, lParam);
}
