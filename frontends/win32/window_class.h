#pragma once
// The program's own window classes: each registered the first time a window of it is made.
#include <windows.h>

struct WindowClassLook {
  UINT Style = 0;                          // CS_HREDRAW | CS_VREDRAW for a class that draws by its size
  const wchar_t* Cursor = IDC_ARROW;       // a system cursor
  HBRUSH Background = nullptr;             // nullptr: the class paints its own background
  bool ProgramIcon = false;                // the program's icon (resource 1) in the title bar
};

// Registers name with proc and look; a class already registered is left as it is.
void RegisterWindowClass(const wchar_t* name, WNDPROC proc, const WindowClassLook& look);

// The dialog face, as a class background.
inline HBRUSH ButtonFaceBrush() { return reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1); }
