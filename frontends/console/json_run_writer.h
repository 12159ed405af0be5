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

#include "frontends/console/run_writer.h"

constexpr int JsonSchemaVersion = 1;

// The outcome of a command line refused before any run (exit status 2): the one object of such a
// run. problem: what was wrong with the command line, as the usage text on stderr says it.
void WriteJsonUsageOutcome(std::ostream& out, const std::string& problem);
// The outcome of a program whose set-up failed before a run could begin: status 4 or 5, the
// verdict and the error's text (UTF-8).
void WriteJsonSetUpOutcome(std::ostream& out, int status, const std::string& verdict, const std::string& error);

// The step's name as the step objects give it ("enter boot flash mode"); "unnamed" for a number
// that is no step.
const char* StepName(FlashStep step);

class JsonRunWriter : public RunWriter {
 public:
  // portPaths: the devices COM1..COM4 stand for, named in the outcome.
  JsonRunWriter(std::ostream& out, std::array<std::string, 4> portPaths);

  void Log(const std::string& cp1252, std::optional<MessageId> catalogueId) override;
  void Row(int port, const std::string& cp1252) override;
  void Step(FlashStep step) override;
  void Answer(const StepAnswer& answer) override;
  // One object for each percent; the rate is the line's, capped at what its baud carries.
  void Progress(bool visible, std::int64_t sent, std::int64_t total, std::int64_t nowMs, std::int64_t queued,
                int baud) override;
  // The last object. A row with no device behind it is not one of the errors.
  void Outcome(int status, const FlashContext& ctx, const RunOutcome& outcome, const std::vector<std::string>& stages,
               const std::string& verdict, const std::string& errorText) override;

  // The lines a slow reader of stdout cost, named in the outcome when there were any.
  std::uint64_t DroppedLines = 0;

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
