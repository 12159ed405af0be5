#pragma once
// Logoff and shutdown as a program with a window hears them. While a flash runs the session's end
// is held: each window that hears it carries the reason Windows shows the user
// (ShutdownBlockReasonCreate) and answers WM_QUERYENDSESSION with a wish to wait. All on the
// thread that owns the windows, the loop's.

// A top-level window (an HWND) that hears the session end; the window program's main window and
// the headless run's hidden one.
void AddSessionWindow(void* window);
void RemoveSessionWindow(void* window);

// Held while a flash runs; the sleep inhibitor takes and lets go of it.
void HoldSessionEnd(bool held);
bool SessionEndHeld();
