#pragma once
// The form's bar gauge, drawn here: comctl32's progress bar takes no colours under visual styles,
// and the form's is an aqua bar on the button face inside a one-pixel frame.
#include <windows.h>

#include <cstdint>

struct GaugeLook {
  std::int64_t Max = 100;
  std::int64_t Value = 0;
  COLORREF Fore = RGB(0x00, 0xFF, 0xFF);
  COLORREF Back = CLR_INVALID;  // CLR_INVALID: the button face
};

HWND CreateGaugeView(HWND parent, int id);
// The gauge's look, to change and redraw; null for a window that is no gauge.
GaugeLook* GaugeLookOf(HWND gauge);
// The filled part's width inside the frame of a gauge width pixels wide.
int FilledWidth(const GaugeLook& look, int width);
