#pragma once
// The About box over the TAboutBox model: a modal dialog-framed window with the panel, the
// program's icon stretched over its rectangle, the texts and the default "OK" button. Runs its own
// modal loop on the program's loop, so the serial line and the timers go on meanwhile.
#include <windows.h>

#include <functional>

#include "frontends/win32/control_set.h"
#include "platform/loop/event_loop.h"
#include "ui/about1.h"

class AboutBoxView {
 public:
  AboutBoxView(TAboutBox& box, EventLoop& loop, HWND owner);
  ~AboutBoxView();
  AboutBoxView(const AboutBoxView&) = delete;
  AboutBoxView& operator=(const AboutBoxView&) = delete;

  HWND Window() const { return Box; }
  HWND ControlWindow(const Control& model) const { return Set.WindowOf(model); }
  // Shows the box and returns when it is closed (OK, Enter, Escape, the close box) or the
  // program is closing. shown runs once the box is up.
  void RunModal(const std::function<void(HWND)>& shown);
  void Close() { Closed = true; }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  // Moves below down under above when above's text runs into it.
  void PushBelow(const Control& above, const Control& below, int dpi);

  TAboutBox& Model;
  EventLoop& Loop;
  HWND Owner;
  ControlSet Set;
  HWND Box = nullptr;
  HWND IconView = nullptr;
  HICON Icon = nullptr;
  bool Closed = false;
};

constexpr DWORD AboutBoxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
