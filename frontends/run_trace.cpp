#include "frontends/run_trace.h"

#include <chrono>
#include <ctime>
#include <iostream>
#include <optional>
#include <utility>

#include "app/flash_application.h"
#include "cli/command_line_parser.h"
#include "frontends/carried_firmware.h"
#include "platform/system_name.h"
#include "ui/flash1.h"

RunTrace::RunTrace(EventLoop& loop, SerialDeviceFactory& devices, const std::string& path, bool carryUploads,
                   const std::vector<TraceFact>& facts)
    : Recorder(loop, path, std::string("pelmora-flash ") + cli::ProjectVersion(), carryUploads, facts),
      Observed(devices, Recorder) {}

void RunTrace::Attach(FlashApplication& app) {
  TForm1& form = app.Form();
  Recorder.Uploading = [&form] { return form.ApdProtocol1.InProgress(); };
  // The front end's slot stays as it was and runs first: the trace only listens.
  auto stepEntered = std::move(app.OnStepEntered);
  app.OnStepEntered = [this, stepEntered = std::move(stepEntered)](FlashStep step) {
    // Recorded before the earlier handler runs, so whatever that handler logs follows its step.
    Recorder.Step(static_cast<int>(step));
    if (stepEntered) stepEntered(step);
  };
  form.Memo1.ObserveLinesWithIds([this](const std::string& line, std::optional<MessageId> catalogueId) {
    Recorder.Log(line, catalogueId ? std::optional<int>(static_cast<int>(*catalogueId)) : std::nullopt);
  });
  for (int n = 1; n <= 4; ++n) {
    // Holds the row's last text, starting empty, so a notification without a new text adds
    // nothing: "COM3" seen twice gives one entry.
    auto shown = std::make_shared<std::string>();
    form.EditOf(n).Observe([this, &form, n, shown] {
      const std::string& text = form.EditOf(n).Text();
      if (text == *shown) return;
      *shown = text;
      Recorder.Row(n, text);
    });
  }
}

namespace {

// An argument as a shell takes it back: bare when it is plain, else in single quotes.
std::string ShellWord(const std::string& arg) {
  const bool plain = !arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                            "0123456789-_=./:,+@%") == std::string::npos;
  if (plain) return arg;
  std::string quoted = "'";
  for (const char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string UtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  char text[32] = "";
  // std::gmtime: the trace is made on the loop's thread alone, before the run starts.
  if (const std::tm* utc = std::gmtime(&now)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc);
  return text;
}

}  // namespace

std::vector<TraceFact> RunStartFacts(const ProgramOptions& options) {
  std::string command = "pelmora-flash";
  for (const std::string& arg : options.AppArgs) command += " " + ShellWord(arg);
  std::vector<TraceFact> facts = {{"command", command}, {"started", UtcNow()}, {"system", SystemName()}};
  for (auto& fact : CarriedFirmwareFacts(ReadCarriedFirmware(FirmwareSource(options), !options.FirmwareFile.empty()))) {
    facts.push_back(std::move(fact));
  }
  return facts;
}

std::unique_ptr<RunTrace> MakeRunTrace(EventLoop& loop, SerialDeviceFactory& devices, const ProgramOptions& options,
                                       std::function<void(const std::string&)> alsoTold) {
  if (options.RecordFile.empty()) return nullptr;
  auto trace = std::make_unique<RunTrace>(loop, devices, options.RecordFile, options.RecordUploads,
                                          RunStartFacts(options));
  trace->OnFailure([alsoTold = std::move(alsoTold)](const std::string& why) {
    std::cerr << "pelmora-flash: " << why << "\n";
    if (alsoTold) alsoTold(why);
  });
  return trace;
}
