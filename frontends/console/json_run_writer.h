#pragma once
// The headless run as JSON, one object a line, for a program that follows the run: log lines with
// their catalogue ids, port rows, steps, the answers that decided them, upload progress and, last,
// the outcome. The schema is in doc/json.md; JsonSchemaVersion changes only when a reader would
// have to change.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/run_outcome.h"
#include "app/step_answer.h"
#include "messages/message_catalog.h"
#include "state/flash_context.h"

constexpr int JsonSchemaVersion = 1;

// The outcome of a command line refused before any run (exit status 2): the one object of such a
// run. problem: what was wrong with the command line, as the usage text on stderr says it.
void WriteJsonUsageOutcome(std::ostream& out, const std::string& problem);

class JsonRunWriter {
 public:
  // portPaths: the devices COM1..COM4 stand for, named in the outcome.
  JsonRunWriter(std::ostream& out, std::array<std::string, 4> portPaths);

  void Log(const std::string& cp1252, std::optional<MessageId> catalogueId);
  void Row(int port, const std::string& cp1252);
  void Step(FlashStep step);
  void Answer(const StepAnswer& answer);
  // queued: the bytes of sent still in the port's output buffer, not yet on the line;
  // lineBytesPerSecond: the most the line carries at its baud rate (0: no cap).
  void Progress(bool visible, std::int64_t sent, std::int64_t total, std::int64_t nowMs, std::int64_t queued,
                std::int64_t lineBytesPerSecond);
  // The last object. verdict: the sentence on what became of the modem when the run failed, "" when
  // it flashed; errorText: what stopped the program, when a run-time error did. A row with no
  // device behind it is not one of the errors.
  // stages: the stages the modem took whole and reported programmed ("boot", "main").
  void Outcome(int status, const FlashContext& ctx, const RunOutcome& outcome, const std::vector<std::string>& stages,
               const std::string& verdict, const std::string& errorText);

 private:
  void Write(const std::string& object);

  std::ostream& Out;
  std::array<std::string, 4> PortPaths;
  std::array<std::string, 4> RowTexts;
  std::string Stage;                  // "boot" or "main" while an upload step is on
  std::int64_t LastPercent = -1;
  std::int64_t FirstMs = -1;
  std::int64_t FirstOnLine = 0;
  bool Written = false;               // the outcome is out
};
