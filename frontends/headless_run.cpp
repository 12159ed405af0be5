#include "frontends/headless_run.h"

#include <functional>
#include <iostream>
#include <memory>
#include <utility>

#include "app/flash_application.h"
#include "app/run_report.h"
#include "frontends/console/console_front_end.h"
#include "frontends/run_trace.h"
#include "frontends/sleep_guard.h"
#include "messages/locale_text.h"
#include "platform/posix/poll_event_loop.h"
#include "platform/posix/signal_pipe.h"
#include "platform/posix/tty_devices.h"
#include "platform/stdin_line_reader.h"
#include "platform/terminal.h"

int RunHeadless(const ProgramOptions& options, const ComMapping& mapping) {
  PollEventLoop loop;
  TtyDevices devices(loop, loop, ComPaths(mapping));
  std::unique_ptr<RunTrace> trace;
  if (!options.RecordFile.empty()) {
    trace = std::make_unique<RunTrace>(loop, devices, options.RecordFile, options.RecordUploads);
    trace->OnFailure([](const std::string& why) { std::cerr << "pelmora-flash: " << why << "\n"; });
  }
  // The answer comes from a helper thread; the loop's cross-thread post is the one safe from there.
  const std::unique_ptr<StdinLineReader> reader =
      MakeStdinLineReader([&loop](std::function<void()> message) { loop.PostFromAnyThread(std::move(message)); });
  ConsoleOptions console;
  console.AssumeYes = options.AssumeYes;
  console.Select = options.Select;
  for (std::size_t n = 0; n < mapping.size(); ++n) {
    console.NamedPorts[n] = mapping[n].Given;
    console.PortPaths[n] = mapping[n].Path;
  }
  console.InputIsTerminal = IsTerminal(StandardStream::Input);
  console.ProgressIsTerminal = IsTerminal(StandardStream::Error);
  console.Charset = LocaleText::Current().Charset();
  console.ProgressColumns = [] { return TerminalColumns(StandardStream::Error); };
  console.DiscardTypedAhead = [] { DiscardTypedAhead(); };
  ConsoleFrontEnd front(loop, std::cout, std::cerr, console,
                        [&reader](StdinLineReader::Answer done) { reader->ReadLine(std::move(done)); });
  if (options.Json) front.WriteJson(ComPaths(mapping));
  FlashApplication app(loop, trace ? trace->Devices() : devices, front, FirmwareSource(options), options.AppArgs);
  app.Context().FirmwareGiven = !options.FirmwareFile.empty();
  front.Attach(app);
  if (trace) trace->Attach(app);
  SleepGuard sleepGuard(app);
  SignalPipe signalPipe(loop, [&front](int number) { front.StopRequested(StopRequestOfSignal(number)); });
  app.Show();
  loop.Run();
  const int status = front.Finished() ? front.Status() : ExitStatusOf(app.Outcome());
  if (trace) trace->End(status, front.Finished() ? front.Report().Verdict : ReportRun(app.Outcome(), {}).Verdict);
  return status;
}
