/*
 * Creates a window that is never shown; its procedure answers the shutdown query from
 * SessionEndHeld and runs the owner's function once the session really ends. The procedure finds
 * that function through a pointer in the window's user data, which the constructor stores before
 * it registers the window for the block reason. The destructor unregisters first and destroys the
 * window last.
 */
#include "platform/win32/session_window.h"

#include <windows.h>

#include "platform/win32/session_end.h"

namespace {

constexpr const wchar_t* ClassName = L"PelmoraFlashSessionWindow";

LRESULT CALLBACK SessionWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      return SessionEndHeld() ? FALSE : TRUE;
    case WM_ENDSESSION:
      // Zero means the session end was called off after the query, so the run goes on.
      if (wParam != 0) {
        // Still null for messages that arrive while CreateWindowExW is running.
        auto* owner = reinterpret_cast<std::function<void()>*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (owner != nullptr && *owner) (*owner)();
      }
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

SessionWindow::SessionWindow(std::function<void()> onSessionEnd) : OnSessionEnd(std::move(onSessionEnd)) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = SessionWindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = ClassName;
  RegisterClassW(&windowClass);  // fails harmlessly when a second one registers it again
  const HWND window = CreateWindowExW(0, ClassName, L"pelmora-flash", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                      instance, nullptr);
  if (window == nullptr) return;  // a run that cannot hear the session end still runs
  // The window keeps the member's address, so this object has to stay where it is as long as the
  // window lives.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&OnSessionEnd));
  Window = window;
  AddSessionWindow(window);
}

SessionWindow::~SessionWindow() {
  if (Window == nullptr) return;
  RemoveSessionWindow(Window);
  DestroyWindow(static_cast<HWND>(Window));
}
