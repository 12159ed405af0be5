#include "platform/sleep_inhibitor.h"

#include <windows.h>

#include "platform/win32/session_end.h"

namespace {

// The system stays awake while this thread's execution state says so; the display may still go
// dark, which harms no flash. The state belongs to the thread that set it: the loop's, which
// takes and lets go of the hold. Logoff and shutdown are held too, with the reason Windows shows.
class ExecutionStateInhibitor final : public SleepInhibitor {
 public:
  ~ExecutionStateInhibitor() override { Release(); }
  bool Hold(std::string& why) override {
    if (Held) return true;
    if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) {
      why = "Windows refused to keep the system awake";
      return false;
    }
    Held = true;
    HoldSessionEnd(true);
    return true;
  }
  void Release() override {
    if (!Held) return;
    SetThreadExecutionState(ES_CONTINUOUS);
    HoldSessionEnd(false);
    Held = false;
  }

 private:
  bool Held = false;
};

}  // namespace

std::unique_ptr<SleepInhibitor> MakeSleepInhibitor() { return std::make_unique<ExecutionStateInhibitor>(); }
