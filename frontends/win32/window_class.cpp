/*
 * Looks the name up in the program's own module before registering it, so callers can ask again
 * for every window they make.
 */
#include "frontends/win32/window_class.h"

void RegisterWindowClass(const wchar_t* name, WNDPROC proc, const WindowClassLook& look) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  if (GetClassInfoExW(instance, name, &existing)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = look.Style;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, look.Cursor);
  wc.hbrBackground = look.Background;
  // Otherwise hIcon stays null and Windows supplies a default icon.
  if (look.ProgramIcon) wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}
