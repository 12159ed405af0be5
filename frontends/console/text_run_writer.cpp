/*
 * Turns run events into text: log lines and port rows go through WriteOut, progress straight to
 * Err, each converted from Windows-1252 first.
 */
#include "frontends/console/text_run_writer.h"

#include <ostream>
#include <utility>

TextRunWriter::TextRunWriter(std::function<void(const std::string&)> writeOut, std::ostream& err,
                             const LocaleText& text, ProgressReport& progress)
    : WriteOut(std::move(writeOut)), Err(err), Text(text), ProgressLine(progress) {}

void TextRunWriter::Log(const std::string& cp1252, std::optional<MessageId>) { WriteOut(Text.FromCp1252(cp1252)); }

void TextRunWriter::Row(int port, const std::string& cp1252) {
  WriteOut("COM" + std::to_string(port) + ": " + Text.FromCp1252(cp1252));
}

void TextRunWriter::Progress(bool visible, std::int64_t sent, std::int64_t total, std::int64_t nowMs,
                             std::int64_t queued, int baud) {
  // Set before Update, as the text it returns may carry a rate that this speed caps.
  ProgressLine.SetBaud(baud);
  Err << Text.FromCp1252(ProgressLine.Update(visible, sent, total, nowMs, queued));
  Err.flush();
}
