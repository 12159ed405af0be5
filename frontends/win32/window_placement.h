#pragma once
// Where the program's windows go: centred on the monitor that holds most of their owner (or the
// primary one), inside its work area.
#include <windows.h>

void CentreOnMonitor(HWND window, HWND relativeTo = nullptr);
