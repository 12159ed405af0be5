/*
 * Turns a run's outcome into an exit status, refusal first and RunFlashed last.
 */
#include "frontends/console/exit_status.h"

#include "app/run_verdict.h"

ExitStatus ExitStatusOf(const RunOutcome& outcome) {
  if (outcome.Refused) return ExitRefused;
  if (outcome.NoModemFound) return ExitNoModem;
  return RunFlashed(outcome) ? ExitFlashed : ExitNotFlashed;
}
