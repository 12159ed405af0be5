#include "frontends/headless_run.h"

#include <functional>
#include <iostream>
#include <utility>

#include "app/flash_application.h"
#include "app/run_report.h"
#include "frontends/console/console_front_end.h"
#include "frontends/run_trace.h"
#include "frontends/sleep_guard.h"
#include "messages/locale_text.h"
#include "platform/program_file.h"
#include "platform/stdin_line_reader.h"
#include "platform/terminal.h"

namespace {

ConsoleOptions ConsoleOptionsOf(const ProgramOptions& options, const HeadlessPorts& ports) {
  ConsoleOptions console;
  // A dry run writes nothing to the modem: there is nothing to ask.
  console.AssumeYes = options.AssumeYes || options.DryRun;
  console.Select = options.Select;
  console.NamedPorts = ports.Given;
  console.PortPaths = ports.Names;
  console.NoModemHint = ports.NoModemHint;
  // A vendor's copy is run by its own name ("strata-upgrade.exe"); the advice repeats that name.
  if (const std::string file = ProgramFileName(); !file.empty()) console.Program = file;
  console.InputIsTerminal = IsTerminal(StandardStream::Input);
  console.ProgressIsTerminal = IsTerminal(StandardStream::Error);
  console.Charset = LocaleText::Current().Charset();
  console.ProgressColumns = [] { return TerminalColumns(StandardStream::Error); };
  console.DiscardTypedAhead = [] { DiscardTypedAhead(); };
  return console;
}

}  // namespace

// In the order they are made; they go in the reverse order, the application before the front end
// it reports to.
struct HeadlessRun::Parts {
  Parts(RealTimeLoop& loop, SerialDeviceFactory& devices, const ProgramOptions& options, const HeadlessPorts& ports)
      : Loop(loop),
        Trace(MakeRunTrace(loop, devices, options)),
        // The answer comes from a helper thread; the loop's cross-thread post is the one safe from there.
        Reader(MakeStdinLineReader(
            [&loop](std::function<void()> message) { loop.PostFromAnyThread(std::move(message)); })),
        Front(loop, std::cout, std::cerr, ConsoleOptionsOf(options, ports),
              [this](StdinLineReader::Answer done) { Reader->ReadLine(std::move(done)); }),
        App(loop, Trace ? Trace->Devices() : devices, Front, FirmwareSource(options), options.AppArgs) {
    App.Context().FirmwareGiven = !options.FirmwareFile.empty();
    App.Context().DryRun = options.DryRun;
    if (options.Json) Front.WriteJson(ports.Names);
    Front.Attach(App);
    if (Trace) Trace->Attach(App);
    Guard = std::make_unique<SleepGuard>(App);
    Guard->OnNoInhibitor = [this](const std::string& why) {
      if (Trace) Trace->Note(why);
      if (App.Context().DebugMode) std::cerr << "pelmora-flash: " << why << "\n";
    };
  }

  RealTimeLoop& Loop;
  std::unique_ptr<RunTrace> Trace;
  std::unique_ptr<StdinLineReader> Reader;
  ConsoleFrontEnd Front;
  FlashApplication App;
  std::unique_ptr<SleepGuard> Guard;
};

HeadlessRun::HeadlessRun(RealTimeLoop& loop, SerialDeviceFactory& devices, const ProgramOptions& options,
                         const HeadlessPorts& ports)
    : The(std::make_unique<Parts>(loop, devices, options, ports)) {}

HeadlessRun::~HeadlessRun() = default;

void HeadlessRun::StopRequested(const StopRequest& request) { The->Front.StopRequested(request); }

int HeadlessRun::Run() {
  The->App.Show();
  The->Loop.Run();
  ConsoleFrontEnd& front = The->Front;
  const int status = front.Finished() ? front.Status() : ExitStatusOf(The->App.Outcome());
  if (The->Trace) {
    The->Trace->End(status, front.Finished() ? front.Report().Verdict : ReportRun(The->App.Outcome(), {}).Verdict);
  }
  return status;
}
