#pragma once
// The form's panel as a window of its own: a one-pixel bevel (or two), an optional centred caption,
// and a parent for the controls on it. It hands its children's notifications (clicks, colour
// questions, tooltips) up to the top-level window, which knows their models.
#include <windows.h>

#include <string>

enum class Bevel { None, Raised, Lowered };

struct PanelLook {
  Bevel Outer = Bevel::Raised;
  Bevel Inner = Bevel::None;
  std::wstring Caption;
  COLORREF CaptionColor = CLR_INVALID;  // CLR_INVALID: the window text colour
  HFONT Font = nullptr;
};

// Makes a panel window; id is its control id.
HWND CreatePanelView(HWND parent, int id, const PanelLook& look);
// The panel's look, for a change of caption, colour or font; null for a window that is no panel.
PanelLook* PanelLookOf(HWND panel);
