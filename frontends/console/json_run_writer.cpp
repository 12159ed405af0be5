#include "frontends/console/json_run_writer.h"

#include <algorithm>
#include <ostream>

#include "frontends/console/error_text.h"
#include "app/run_report.h"
#include "frontends/console/json_line.h"
#include "messages/text_encoding.h"

namespace {

// Progress is measured from the first report on, leaving out the first second, as the text
// report does: the device's buffers swallow the first blocks faster than the line carries them.
constexpr std::int64_t RateAfterMs = 1000;


const char* ResultName(int status) {
  switch (status) {
    case ExitFlashed: return "flashed";
    case ExitNoModem: return "no modem";
    case ExitNotFlashed: return "not flashed";
    case ExitRefused: return "refused";
    case ExitRunTimeError: return "run-time error";
    case ExitInternalError: return "internal error";
    default: return "unknown";
  }
}

JsonLine Object(const char* type) {
  JsonLine line;
  line.Text("type", type).Number("version", JsonSchemaVersion);
  return line;
}

}  // namespace

const char* StepName(FlashStep step) {
  switch (step) {
    case FlashStep::StartUp: return "start-up";
    case FlashStep::ProbeCom1: return "probe COM1";
    case FlashStep::ProbeCom2: return "probe COM2";
    case FlashStep::ProbeCom3: return "probe COM3";
    case FlashStep::ProbeCom4: return "probe COM4";
    case FlashStep::Evaluate: return "evaluate";
    case FlashStep::WaitForUser: return "wait for user";
    case FlashStep::StartFlashRun: return "start flash run";
    case FlashStep::CutOutBoot: return "cut out boot";
    case FlashStep::ExpandBoot: return "expand boot";
    case FlashStep::EnterBootFlashMode: return "enter boot flash mode";
    case FlashStep::UploadBoot: return "upload boot";
    case FlashStep::BootVerdict: return "boot verdict";
    case FlashStep::BetweenStages: return "between stages";
    case FlashStep::CutOutMain: return "cut out main";
    case FlashStep::ExpandMain: return "expand main";
    case FlashStep::EnterMainFlashMode: return "enter main flash mode";
    case FlashStep::UploadMain: return "upload main";
    case FlashStep::MainVerdict: return "main verdict";
    case FlashStep::Finish: return "finish";
    case FlashStep::Failure: return "failure";
    case FlashStep::EndOfRun: return "end of run";
  }
  return "unnamed";
}

JsonRunWriter::JsonRunWriter(std::ostream& out, std::array<std::string, 4> portPaths)
    : Out(out), PortPaths(std::move(portPaths)) {}

namespace {

void WriteRunlessOutcome(std::ostream& out, int status, const std::string& verdict, const std::string& error) {
  JsonLine line = Object("outcome");
  line.Number("status", status).Text("result", ResultName(status));
  line.Null("com").Null("port").Null("device").Texts("stages", {});
  line.Text("verdict", verdict).Text("error", error).Texts("errors", {});
  out << line.Str() << '\n';
  out.flush();
}

}  // namespace

void WriteJsonUsageOutcome(std::ostream& out, const std::string& problem) {
  WriteRunlessOutcome(out, ExitNotFlashed,
                      "no modem was flashed: the command line was refused before any port was opened, and nothing "
                      "was written to any modem",
                      ErrorTextToUtf8(problem));
}

void WriteJsonSetUpOutcome(std::ostream& out, int status, const std::string& verdict, const std::string& error) {
  WriteRunlessOutcome(out, status, verdict, error);
}

void JsonRunWriter::Write(const std::string& object) {
  // A reader that has gone (a closed pipe) leaves the stream failed: nothing more is written.
  if (Written || !Out) return;
  Out << object << '\n';
  Out.flush();
}

void JsonRunWriter::Log(const std::string& cp1252, std::optional<MessageId> catalogueId) {
  const std::string text = Cp1252ToUtf8(cp1252);
  JsonLine line = Object("log");
  line.Text("text", text);
  if (catalogueId) {
    line.Number("id", *catalogueId);
  } else {
    line.Null("id");
  }
  Write(line.Str());
}

void JsonRunWriter::Row(int port, const std::string& cp1252) {
  const std::string text = Cp1252ToUtf8(cp1252);
  RowTexts[static_cast<std::size_t>(port - 1)] = text;
  Write(Object("row").Number("com", port).Text("text", text).Str());
}

void JsonRunWriter::Step(FlashStep step) {
  if (step == FlashStep::UploadBoot) Stage = "boot";
  if (step == FlashStep::UploadMain) Stage = "main";
  Write(Object("step").Number("step", static_cast<int>(step)).Text("name", StepName(step)).Str());
}

void JsonRunWriter::Answer(const StepAnswer& answer) {
  JsonLine line = Object("answer");
  line.Number("step", static_cast<int>(answer.Step)).Text("question", answer.Question).Text("answer", answer.Answer);
  if (answer.Detail.empty()) {
    line.Null("detail");
  } else {
    line.Text("detail", Cp1252ToUtf8(answer.Detail));
  }
  Write(line.Str());
}

void JsonRunWriter::Progress(bool visible, std::int64_t sent, std::int64_t total, std::int64_t nowMs,
                             std::int64_t queued, int baud) {
  // 8N1: ten bits a byte; 0 puts no cap on the rate.
  const std::int64_t lineBytesPerSecond = baud / 10;
  if (!visible || sent <= 0 || total <= 0) {
    LastPercent = -1;
    FirstMs = -1;
    return;
  }
  // The rate is that of the line: what still waits in the output buffer has not gone out yet.
  const std::int64_t onLine = std::max<std::int64_t>(0, sent - queued);
  if (FirstMs < 0) {
    FirstMs = nowMs;
    FirstOnLine = onLine;
  }
  // One object for each percent is enough to follow an upload without flooding the reader.
  const std::int64_t percent = sent * 100 / total;
  if (percent == LastPercent) return;
  LastPercent = percent;
  JsonLine line = Object("progress");
  line.Text("stage", Stage.empty() ? "upload" : Stage).Number("sent", sent).Number("total", total);
  if (nowMs - FirstMs >= RateAfterMs && onLine > FirstOnLine) {
    // A driver that cannot tell what it still holds (a pty) takes more than the line carries.
    std::int64_t rate = (onLine - FirstOnLine) * 1000 / (nowMs - FirstMs);
    if (lineBytesPerSecond > 0) rate = std::min(rate, lineBytesPerSecond);
    line.Number("rate", rate);
  } else {
    line.Null("rate");
  }
  Write(line.Str());
}

void JsonRunWriter::Outcome(int status, const FlashContext& ctx, const RunOutcome& outcome,
                            const std::vector<std::string>& stages, const std::string& verdict,
                            const std::string& errorText) {
  JsonLine line = Object("outcome");
  line.Number("status", status).Text("result", outcome.WouldFlash && status == ExitFlashed ? "would flash"
                                                                                           : ResultName(status));
  const int port = ctx.SelectedPort;
  if (port >= 1 && port <= 4) {
    const auto row = static_cast<std::size_t>(port - 1);
    line.Number("com", port).Text("port", PortPaths[row]).Text("device", RowTexts[row]);
  } else {
    line.Null("com").Null("port").Null("device");
  }
  line.Texts("stages", stages);
  if (verdict.empty()) {
    line.Null("verdict");
  } else {
    line.Text("verdict", verdict);
  }
  if (errorText.empty()) {
    line.Null("error");
  } else {
    line.Text("error", errorText);
  }
  // Most machines have rows with no device behind them (all but COM1 with --port): that the probe
  // found none there is no error of the run. A device named on the command line has a path, so
  // one that is missing stays among the errors.
  std::vector<std::string> deviceless;
  for (const PortOpenFailure& failure : outcome.PortFailures) {
    if (failure.Path.empty()) deviceless.push_back(failure.Text);
  }
  std::vector<std::string> errors;
  for (const std::string& error : outcome.CaughtErrors) {
    if (const auto it = std::find(deviceless.begin(), deviceless.end(), error); it != deviceless.end()) {
      deviceless.erase(it);
      continue;
    }
    errors.push_back(Cp1252ToUtf8(error));
  }
  line.Texts("errors", errors);
  if (DroppedLines != 0) line.Number("dropped_lines", static_cast<std::int64_t>(DroppedLines));
  Write(line.Str());
  Written = true;
}
