#pragma once
// logind's inhibitor lock, asked for on the system bus ($DBUS_SYSTEM_BUS_ADDRESS when set): a
// "block" lock on sleep and shutdown that lasts as long as the descriptor logind hands back stays
// open. The bus connection is closed again at once; only the descriptor is kept.
#include <string>

#include "platform/sleep_inhibitor.h"

class LogindInhibitor final : public SleepInhibitor {
 public:
  LogindInhibitor() = default;
  ~LogindInhibitor() override;
  LogindInhibitor(const LogindInhibitor&) = delete;
  LogindInhibitor& operator=(const LogindInhibitor&) = delete;

  bool Hold(std::string& why) override;
  void Release() override;
  bool Held() const { return LockFd >= 0; }

 private:
  int LockFd = -1;
};
