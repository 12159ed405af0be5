#pragma once
// The main window drawn over the TForm1 model with Windows' own controls: a menu bar above a
// client area of the form's size (scaled by the monitor's DPI) with every control at its place.
// Fixed border, no maximise button, centred on the screen.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "frontends/win32/control_set.h"
#include "platform/loop/event_loop.h"
#include "ui/flash1.h"

class MainFrame {
 public:
  MainFrame(TForm1& form, EventLoop& loop);
  ~MainFrame();
  MainFrame(const MainFrame&) = delete;
  MainFrame& operator=(const MainFrame&) = delete;

  HWND Window() const { return Frame; }
  // The window of the control whose model is named name ("Edit1", "Button2"), or null.
  HWND ControlWindow(const std::string& name) const;
  const ControlSet& Controls() const { return Set; }
  int Dpi() const { return Set.Dpi(); }
  // The rows' tooltips.
  HWND TipWindow() const { return Tips; }

  // Shows the window centred on its monitor and gives it the keyboard.
  void Show();
  // A row's tooltip (UTF-8; lines apart by "\n").
  void SetRowTip(int n, const std::string& tip);
  // Windows is ending the session: the window closes as "E&xit" does, without the question.
  std::function<void()> OnEndSession;

  // The window's own messages (the class's procedure hands them here).
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void BuildControls();
  void Relayout(int dpi);
  void ClickFocusedButton();
  void KeepProgressCaptionWhole();

  TForm1& Form;
  EventLoop& Loop;
  ControlSet Set;
  HWND Frame = nullptr;
  HMENU Menu = nullptr;
  HWND Tips = nullptr;
  std::wstring TipTexts[4];
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};

// The window's style: a single fixed border with the system menu and the minimise button.
constexpr DWORD MainFrameStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// The menu's command ids.
constexpr int ExitCommand = 40001;
constexpr int AboutCommand = 40002;
