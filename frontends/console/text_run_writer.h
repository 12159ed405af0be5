#pragma once
// The headless run as text: the event log on stdout line by line in the terminal's charset, the
// port rows' findings as "COMn: <text>", and the upload progress on stderr. Steps, answers and the
// outcome have no text of their own: the verdict line on stderr is the front end's.
#include <functional>
#include <iosfwd>

#include "frontends/console/progress_report.h"
#include "frontends/console/run_writer.h"
#include "messages/locale_text.h"

class TextRunWriter : public RunWriter {
 public:
  // writeOut: puts one line on stdout as the front end puts all its lines (the progress line on
  // stderr broken first). progress draws the upload's line on err.
  TextRunWriter(std::function<void(const std::string&)> writeOut, std::ostream& err, const LocaleText& text,
                ProgressReport& progress);

  void Log(const std::string& cp1252, std::optional<MessageId> catalogueId) override;
  void Row(int port, const std::string& cp1252) override;
  void Step(FlashStep) override {}
  void Answer(const StepAnswer&) override {}
  void Progress(bool visible, std::int64_t sent, std::int64_t total, std::int64_t nowMs, std::int64_t queued,
                int baud) override;
  void Outcome(int, const FlashContext&, const RunOutcome&, const std::vector<std::string>&, const std::string&,
               const std::string&) override {}

 private:
  std::function<void(const std::string&)> WriteOut;
  std::ostream& Err;
  const LocaleText& Text;
  ProgressReport& ProgressLine;
};
