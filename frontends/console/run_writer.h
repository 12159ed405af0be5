#pragma once
// What a headless run writes on stdout as it goes, in one of two forms: the event log and the
// port rows as text (TextRunWriter) or one JSON object a line (JsonRunWriter). The console front
// end decides what happens in the run (asking, --select, signals, the verdict); a writer only
// says it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/run_outcome.h"
#include "app/step_answer.h"
#include "messages/message_catalog.h"
#include "state/flash_context.h"

class RunWriter {
 public:
  virtual ~RunWriter() = default;

  // An event-log line (Windows-1252), with its catalogue id where it came from the catalogue.
  virtual void Log(const std::string& cp1252, std::optional<MessageId> catalogueId) = 0;
  // A port row's new text (Windows-1252, never empty).
  virtual void Row(int port, const std::string& cp1252) = 0;
  virtual void Step(FlashStep step) = 0;
  virtual void Answer(const StepAnswer& answer) = 0;
  // The gauge moved. queued: the bytes of sent still in the port's output buffer, not yet on the
  // line; baud: the port's, so the rate never claims more than the line carries.
  virtual void Progress(bool visible, std::int64_t sent, std::int64_t total, std::int64_t nowMs,
                        std::int64_t queued, int baud) = 0;
  // The run is over. verdict: the sentence on what became of the modem when the run failed, ""
  // when it flashed; errorText: what stopped the program, when an error did. stages: the stages
  // the modem took whole and reported programmed ("boot", "main").
  virtual void Outcome(int status, const FlashContext& ctx, const RunOutcome& outcome,
                       const std::vector<std::string>& stages, const std::string& verdict,
                       const std::string& errorText) = 0;
};
