#include "frontends/run_trace.h"

#include <iostream>
#include <optional>
#include <utility>

#include "app/flash_application.h"
#include "cli/command_line_parser.h"
#include "ui/flash1.h"

RunTrace::RunTrace(EventLoop& loop, SerialDeviceFactory& devices, const std::string& path, bool carryUploads)
    : Recorder(loop, path, std::string("pelmora-flash ") + cli::ProjectVersion(), carryUploads),
      Observed(devices, Recorder) {}

void RunTrace::Attach(FlashApplication& app) {
  TForm1& form = app.Form();
  Recorder.Uploading = [&form] { return form.ApdProtocol1.InProgress(); };
  // The front end's slot stays as it was and runs first: the trace only listens.
  auto stepEntered = std::move(app.OnStepEntered);
  app.OnStepEntered = [this, stepEntered = std::move(stepEntered)](FlashStep step) {
    Recorder.Step(static_cast<int>(step));
    if (stepEntered) stepEntered(step);
  };
  form.Memo1.ObserveLinesWithIds([this](const std::string& line, std::optional<MessageId> catalogueId) {
    Recorder.Log(line, catalogueId ? std::optional<int>(static_cast<int>(*catalogueId)) : std::nullopt);
  });
  for (int n = 1; n <= 4; ++n) {
    auto shown = std::make_shared<std::string>();
    form.EditOf(n).Observe([this, &form, n, shown] {
      const std::string& text = form.EditOf(n).Text();
      if (text == *shown) return;
      *shown = text;
      Recorder.Row(n, text);
    });
  }
}

std::unique_ptr<RunTrace> MakeRunTrace(EventLoop& loop, SerialDeviceFactory& devices, const ProgramOptions& options,
                                       std::function<void(const std::string&)> alsoTold) {
  if (options.RecordFile.empty()) return nullptr;
  auto trace = std::make_unique<RunTrace>(loop, devices, options.RecordFile, options.RecordUploads);
  trace->OnFailure([alsoTold = std::move(alsoTold)](const std::string& why) {
    std::cerr << "pelmora-flash: " << why << "\n";
    if (alsoTold) alsoTold(why);
  });
  return trace;
}
