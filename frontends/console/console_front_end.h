#pragma once
// The headless front end. The event log goes to stdout line by line as it grows, with the port
// rows' findings as "COMn: <text>" and nothing else; the upload progress and the message and error
// boxes go to stderr. Stdout is written through a LineOutlet: a reader that stalls never holds up
// the run, and the lines it cost are counted on stderr and in the JSON outcome.
// After the search it asks on stdin before pressing "&FLASH!" (or presses it at once when told to),
// and it ends the program when the run is over, with an exit status that says how it went. With
// JSON asked for, stdout carries one object a line instead; stderr stays the same. What goes on
// stdout is a RunWriter's (TextRunWriter or JsonRunWriter); what happens in the run is decided here.
#include <array>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "app/run_report.h"
#include "frontends/console/line_outlet.h"
#include "frontends/console/progress_report.h"
#include "frontends/console/run_writer.h"
#include "messages/locale_text.h"
#include "platform/process_signals.h"
#include "platform/loop/event_loop.h"
#include "ui/front_end.h"

class FlashApplication;
class JsonRunWriter;
struct ProbeOutcome;

struct ConsoleOptions {
  bool AssumeYes = false;         // flash without asking
  bool InputIsTerminal = false;   // someone can answer the question
  bool ProgressIsTerminal = false;  // stderr is a terminal: the progress line is redrawn in place
  std::string Charset = "UTF-8";  // what the terminal shows: the locale's, in the program
  int Select = 0;                 // the port whose modem is flashed (--select); 0: the ticked one
  // Rows whose device was named on the command line: one that does not exist is worth a line.
  std::array<bool, 4> NamedPorts{};
  // The devices COM1..COM4 stand for, named in the verdict of a failed run ("" when unknown).
  std::array<std::string, 4> PortPaths{};
  // The width of stderr's terminal now, in columns (0: not known); the progress line fits it.
  std::function<int()> ProgressColumns{};
  // Said after the verdict of a run that found no modem: where else to look ("" for nothing).
  std::string NoModemHint{};
  // The name the user ran the program by, which the verdict's advice repeats.
  std::string Program = "pelmora-flash";
  // Drops the keys typed on the terminal before the question was on the screen.
  std::function<void()> DiscardTypedAhead{};
  // What stdout holds for a reader that does not keep up, in bytes; lines past it are dropped.
  std::size_t StdoutBuffer = LineOutlet::DefaultCapacity;
};

class ConsoleFrontEnd : public FrontEnd {
 public:
  // Starts reading one answer; the callback runs on the loop's thread with the line, or with
  // nullopt when the input has ended.
  using LineReader = std::function<void(std::function<void(std::optional<std::string>)>)>;

  ConsoleFrontEnd(EventLoop& loop, std::ostream& out, std::ostream& err, ConsoleOptions options, LineReader readLine);
  ~ConsoleFrontEnd() override;
  ConsoleFrontEnd(const ConsoleFrontEnd&) = delete;
  ConsoleFrontEnd& operator=(const ConsoleFrontEnd&) = delete;

  // Writes the run as JSON objects instead of text; portPaths are the devices COM1..COM4 stand
  // for. Call before Attach.
  void WriteJson(std::array<std::string, 4> portPaths);
  // Follows the application's window and run; call once, before the window is shown.
  void Attach(FlashApplication& app);

  // A stop signal (or on Windows the console's Ctrl-C, close or shutdown) arrived, as a message on
  // the loop. The run ends at once with exit status 2, except that at a terminal the first Ctrl-C
  // of a flash run only warns.
  void StopRequested(const StopRequest& request);

  bool Finished() const { return IsFinished; }
  // What the run came to, as reported; meaningful once Finished.
  const RunReport& Report() const { return LastReport; }
  // Meaningful once Finished.
  int Status() const { return ExitCode; }

  void ShowMessageBox(const std::string& text, MessageIcon icon) override;
  bool AskYesNo(const std::string& question) override;
  void ShowAboutBox(TAboutBox& box) override;
  std::unique_ptr<MediaPlayer> CreateMediaPlayer() override;
  void PopupShown(TForm2& popup) override;
  void PopupDestroyed(TForm2& popup) override;
  void MainWindowClosed() override;
  std::string PortDevice(int n) const override;

 private:
  void WriteLine(std::ostream& stream, const std::string& text);
  void LogLine(const std::string& line, std::optional<MessageId> catalogueId);
  void PortRowChanged(int port);
  void GaugeChanged();
  // Looks at where the run stands once the current message has finished.
  void ReviewLater();
  void Review();
  void PortProbed(const ProbeOutcome& outcome);
  void AskToFlash();
  // Ticks the box of --select as a click would; false (and the reason on stderr) when that port has
  // no modem to flash.
  bool TickSelectedPort();
  void SayWhichOfSeveral();
  void Answered(const std::optional<std::string>& answer);
  void Finish(int status, RunEnding ending = RunEnding::Normal, const std::string& errorText = {});

  EventLoop& Loop;
  std::unique_ptr<LineOutlet> Outlet;
  std::ostream& Out;
  std::ostream& Err;
  ConsoleOptions Options;
  LocaleText Text;
  LineReader ReadLine;
  FlashApplication* App = nullptr;
  ProgressReport Progress;
  std::unique_ptr<RunWriter> Writer;
  JsonRunWriter* Json = nullptr;  // Writer, when it writes JSON
  std::array<std::string, 4> PortTexts;
  bool Asked = false;
  bool WarnedOfInterrupt = false;
  bool IsFinished = false;
  std::string StopCause;  // what stopped the run, for its verdict; empty unless a signal did
  int ExitCode = ExitNotFlashed;
  RunReport LastReport;
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};
