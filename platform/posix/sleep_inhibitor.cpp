/*
 * Settles at build time, by PELMORA_LOGIND, which inhibitor callers get; the fallback is given its
 * reason.
 */
#include "platform/sleep_inhibitor.h"

#ifdef PELMORA_LOGIND
#include "platform/posix/linux/logind_inhibitor.h"
#endif

std::unique_ptr<SleepInhibitor> MakeSleepInhibitor() {
#ifdef PELMORA_LOGIND
  return std::make_unique<LogindInhibitor>();
#else
  return std::make_unique<NoSleepInhibitor>("built without logind support");
#endif
}
