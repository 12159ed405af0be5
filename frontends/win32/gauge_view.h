#pragma once
// The form's bar gauge, drawn here: comctl32's progress bar takes no colours under visual styles,
// and the form's is an aqua bar on the button face inside a one-pixel frame, its text centred
// inside the bar (the percentage when it has none).
#include <windows.h>

#include <cstdint>
#include <string>

struct GaugeLook {
  std::int64_t Max = 100;
  std::int64_t Value = 0;
  COLORREF Fore = RGB(0x00, 0xFF, 0xFF);
  COLORREF Back = CLR_INVALID;  // CLR_INVALID: the button face
  std::wstring Text;
  HFONT Font = nullptr;  // WM_SETFONT's; null: the system's
};

HWND CreateGaugeView(HWND parent, int id);
// The gauge's look, to change and redraw; null for a window that is no gauge.
GaugeLook* GaugeLookOf(HWND gauge);
// The filled part's width inside the frame of a gauge width pixels wide.
int FilledWidth(const GaugeLook& look, int width);
// What the bar says: its text, or the percentage when it has none.
std::wstring ShownText(const GaugeLook& look);
