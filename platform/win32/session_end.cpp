/*
 * Keeps one held flag and the list of windows that carry the block reason, and brings the two into
 * line in whichever order they arrive: a change of the flag walks the list, and a window that
 * joins or leaves during a hold gains or loses the reason at once.
 */
#include "platform/win32/session_end.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<HWND> Windows;
bool Held = false;

constexpr const wchar_t* Reason = L"A modem is being flashed. Ending the session now leaves it in its boot loader.";

void Apply(HWND window) {
  if (Held) {
    ShutdownBlockReasonCreate(window, Reason);
  } else {
    ShutdownBlockReasonDestroy(window);
  }
}

}  // namespace

void AddSessionWindow(void* window) {
  const HWND hwnd = static_cast<HWND>(window);
  if (std::find(Windows.begin(), Windows.end(), hwnd) == Windows.end()) Windows.push_back(hwnd);
  if (Held) Apply(hwnd);
}

void RemoveSessionWindow(void* window) {
  const HWND hwnd = static_cast<HWND>(window);
  const auto it = std::find(Windows.begin(), Windows.end(), hwnd);
  if (it == Windows.end()) return;
  if (Held) ShutdownBlockReasonDestroy(hwnd);
  Windows.erase(it);
}

void HoldSessionEnd(bool held) {
  // Holds are not counted: after two calls with true, a single false ends the hold.
  if (held == Held) return;
  Held = held;
  for (HWND window : Windows) Apply(window);
}

bool SessionEndHeld() { return Held; }
