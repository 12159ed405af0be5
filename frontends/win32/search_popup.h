#pragma once
// The searching popup over the TForm2 model: no border, no title bar, on top of other windows,
// centred on the screen, owned by the main window, and shown without taking the keyboard from it.
#include <windows.h>

#include "frontends/win32/control_set.h"
#include "platform/loop/event_loop.h"
#include "ui/plswait.h"

class SearchPopupView {
 public:
  SearchPopupView(TForm2& form, EventLoop& loop, HWND owner);
  ~SearchPopupView();
  SearchPopupView(const SearchPopupView&) = delete;
  SearchPopupView& operator=(const SearchPopupView&) = delete;

  HWND Window() const { return Popup; }
  HWND PanelWindow() const { return Set.WindowOf(Form.Panel1); }

 private:
  TForm2& Form;
  ControlSet Set;
  HWND Popup = nullptr;
};
