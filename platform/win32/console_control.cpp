#include "platform/win32/console_control.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace {

std::mutex Lock;
std::function<void(const StopRequest&)> Post;
std::vector<StopRequest> Waiting;
HANDLE ReleasedEvent = nullptr;
std::atomic<bool> Arrived{false};

// Windows ends the process once the handler of a close, logoff or shutdown returns (or after
// about five seconds): the handler waits for the run to let go first.
constexpr DWORD ReleaseWaitMs = 4500;

BOOL WINAPI OnConsoleEvent(DWORD type) {
  StopRequest request;
  bool ending = false;
  switch (type) {
    case CTRL_C_EVENT: request = StopRequest{true, "Ctrl-C"}; break;
    case CTRL_BREAK_EVENT: request = StopRequest{false, "Ctrl-Break"}; break;
    case CTRL_CLOSE_EVENT:
      request = StopRequest{false, "the console closing"};
      ending = true;
      break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      request = StopRequest{false, "the end of the Windows session"};
      ending = true;
      break;
    default: return FALSE;
  }
  Arrived = true;
  {
    const std::lock_guard<std::mutex> hold(Lock);
    if (Post) {
      Post(request);
    } else {
      Waiting.push_back(request);
    }
  }
  if (ending && ReleasedEvent != nullptr) WaitForSingleObject(ReleasedEvent, ReleaseWaitMs);
  return TRUE;
}

}  // namespace

bool StopSignalArrived() { return Arrived; }

ConsoleControl::ConsoleControl() {
  ReleasedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

ConsoleControl::~ConsoleControl() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  {
    const std::lock_guard<std::mutex> hold(Lock);
    Post = nullptr;
    Waiting.clear();
  }
  // A handler still waiting may go on; the event itself stays for it.
  Released();
}

void ConsoleControl::DeliverTo(std::function<void(const StopRequest&)> post) {
  const std::lock_guard<std::mutex> hold(Lock);
  Post = std::move(post);
  if (!Post) return;
  for (const StopRequest& request : Waiting) Post(request);
  Waiting.clear();
}

void ConsoleControl::Released() {
  if (ReleasedEvent != nullptr) SetEvent(ReleasedEvent);
}
