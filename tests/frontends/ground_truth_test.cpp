// Every fault the virtual modem can make, at every stage of a run, with and without debug mode, and
// a stop at each step: what the headless run reports (exit status, verdict, JSON stages, "sent
// successfully") is held against what the modem itself ended up holding.
//
// Some rows are marked: where the modem's words contradict what it holds (it reports a failure of
// good code, or a start without it) or where the run ended before the modem said anything about
// code that did arrive, the report may claim less than the modem holds, never more; and it never
// says "flashed" unless both codes arrived whole and the reset was carried out. Every line on
// stdout is UTF-8 whatever the device paths hold.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/signal_pipe.h"
#include "tests/frontends/console_run_fixture.h"
#include "virtual_modem/modem_account.h"

namespace {

// Runs the headless program against a virtual modem once for each table row and compares its
// report with the modem's own account. A clean run is measured first, giving the bytes received at
// the start of each step, and rows use those counts to cut the line at a chosen point. A row's
// Arrange function alters the fixture before the modem is built from its options, and a stop is
// scheduled from the step observer. Mark sets how strict the comparison is: None demands an exact
// match, while the other two also accept an unsure claim and fewer stages.
enum class Mark { None, Contradicts, Unheard };

// How the line treats what the utility writes: delivered at once and counted, or buffered as a
// pty buffers it (it goes out at the line rate and the port's output queue always reads empty).
enum class Line { Counted, Buffered };

// Bytes the modem had received when each step of a clean run began.
using Profile = std::map<FlashStep, long long>;

// A stop half way through the upload at the line's rate.
constexpr int HalfTheUpload = -1;

struct TruthCase {
  std::string Name;
  std::function<void(ConsoleRunFixture&, const Profile&)> Arrange;
  ExitStatus Status = ExitFlashed;
  Mark Marked = Mark::None;
  const char* Words = "";  // the verdict line holds these
  std::optional<FlashStep> StopAt;
  int StopAfterMs = 1;
  bool Debug = false;
  // For a marked row: the JSON stages, the ones its verdict says the modem holds.
  std::optional<std::vector<std::string>> Listed;
  Line Wire = Line::Counted;
  bool Json = true;  // --json; the event log's text lines otherwise
  // The loader restarts under the upload: the records on their way then reach its prompt.
  bool RestartsMidUpload = false;
  // The fault needs the modem's flow control, which a pty does not carry.
  bool HoldsClearToSend = false;
};

using Arrangement = std::function<void(ConsoleRunFixture&, const Profile&)>;

TruthCase Row(std::string name, Arrangement arrange, ExitStatus status, Mark marked = Mark::None, const char* words = "",
              std::optional<FlashStep> stopAt = std::nullopt, bool holdsClearToSend = false) {
  TruthCase row;
  row.HoldsClearToSend = holdsClearToSend;
  row.Name = std::move(name);
  row.Arrange = std::move(arrange);
  row.Status = status;
  row.Marked = marked;
  row.Words = words;
  row.StopAt = stopAt;
  return row;
}

TruthCase Listing(TruthCase row, std::vector<std::string> stages) {
  row.Listed = std::move(stages);
  return row;
}

// Byte count of a packed file, with 0 for one that is absent, so callers need not test for it.
long long Size(const std::optional<PackedHex>& hex) { return hex ? static_cast<long long>(hex->Text.size()) : 0; }

std::string Text(const std::optional<PackedHex>& hex) {
  return hex ? std::string(hex->Text.begin(), hex->Text.end()) : std::string();
}

// Wraps the step observer the front end set, so the JSON step objects still go out.
void OnEachStep(ConsoleRunFixture& f, std::function<void(FlashStep)> seen) {
  // The application is created inside Run, so its observer can be wrapped only from BeforeShow,
  // which runs after the front end is attached and before the first step. A fixture holds one
  // BeforeShow, so a second call to this helper would replace the first.
  f.BeforeShow = [&f, seen] {
    // The old observer is copied before the member is overwritten; reading the member later would
    // make the wrapper call itself.
    auto inner = f.App->OnStepEntered;
    f.App->OnStepEntered = [inner, seen](FlashStep step) {
      if (inner) inner(step);
      seen(step);
    };
  };
}

const Profile& CleanProfile() {
  // Measured on first use and kept for the rest of the process, so all rows share a single clean
  // run.
  static const Profile profile = [] {
    Profile p;
    ConsoleRunFixture f;
    VirtualModem& modem = f.AddModem(2);
    // emplace keeps the first count when a step is entered again, so each entry marks the earliest
    // start of its step.
    OnEachStep(f, [&p, &modem](FlashStep step) { p.emplace(step, modem.BytesReceived()); });
    ConsoleOptions options;
    options.AssumeYes = true;
    f.Run(options);
    return p;
  }();
  return profile;
}

// The upload goes out at the line rate, so the modem's answers can come while it runs.
Arrangement Paced(Arrangement then) {
  return [then](ConsoleRunFixture& f, const Profile& p) {
    f.Devices.Pacing = true;
    then(f, p);
  };
}

// Turns a function that sets modem faults into an Arrangement; the profile is not needed for that.
auto Faults(std::function<void(ModemFaults&)> set) {
  return [set](ConsoleRunFixture& f, const Profile&) { set(f.Modem.Faults); };
}

// A build for the modem's own country alone: one that takes every country asks nothing it needs.
Arrangement ForCountry22(Arrangement then) {
  return [then](ConsoleRunFixture& f, const Profile& p) {
    // Entry 0 stands for every country and is switched on by the fixture. It has to go off, or the
    // faults placed on the country query would not decide the outcome.
    f.Pack.Trailer.Countries[0] = false;
    f.Pack.Trailer.Countries[22] = true;
    then(f, p);
  };
}

// Hangs up once the modem has received offset bytes past the start of step.
auto DropAt(FlashStep step, std::function<long long(const ConsoleRunFixture&)> offset) {
  // The drop point is counted from the start of the whole run. If a step began at 400 bytes and
  // the offset is 2, the line goes after 402. This holds only while the run sends the same bytes
  // as the clean one up to that step, and at() throws if the clean run never entered it.
  return [step, offset](ConsoleRunFixture& f, const Profile& p) { f.Modem.Faults.DropAfterBytes = p.at(step) + offset(f); };
}
auto DropAt(FlashStep step, long long offset) {
  // A fixed offset, for cuts inside a short command. The function form above is for offsets that
  // depend on the size of the packed files.
  return DropAt(step, [offset](const ConsoleRunFixture&) { return offset; });
}

std::vector<TruthCase> FaultRows() {
  const auto none = [](ConsoleRunFixture&, const Profile&) {};
  return {
      Row("Clean", none, ExitFlashed),
      Row("ProbeSilent", Faults([](ModemFaults& m) { m.SilentOn = {"AT"}; }), ExitNoModem, Mark::None, "none answered"),
      Row("ProbeForeignModem", Faults([](ModemFaults& m) { m.ErrorOn = {"ATI3"}; }), ExitNoModem, Mark::None,
       "the modem on COM2 answered, but not as the modem this utility is for"),
      Row("ProbeLineDropped", Faults([](ModemFaults& m) { m.DropAfterBytes = 2; }), ExitNoModem),
      Row("CountrySilent", ForCountry22(Faults([](ModemFaults& m) { m.SilentOn = {"ATY14"}; })), ExitNotFlashed, Mark::None,
       "did not answer the country query"),
      Row("CountryError", ForCountry22(Faults([](ModemFaults& m) { m.ErrorOn = {"ATY14"}; })), ExitNotFlashed, Mark::None,
       "did not answer the country query"),
      Row("CountryLate", ForCountry22(Faults([](ModemFaults& m) { m.LateOn = {{"ATY14", 3000}}; })), ExitNotFlashed, Mark::None,
       "did not answer the country query"),
      Row("CountryNoneToAsk",
       [](ConsoleRunFixture& f, const Profile&) {
         f.Pack.Trailer.Countries[0] = false;
         f.Pack.Trailer.Countries[30] = true;
       },
       ExitRefused, Mark::None, "built for no country the modem can be asked about"),
      Row("CountryRefused",
       [](ConsoleRunFixture& f, const Profile&) {
         f.Pack.Trailer.Countries[0] = false;
         f.Pack.Trailer.Countries[5] = true;
       },
       ExitRefused, Mark::None, "not meant for that modem"),
      Row("CountryLineDropped", DropAt(FlashStep::StartFlashRun, 2), ExitRunTimeError, Mark::None, "the line was lost"),
      Row("FlashModeSilent", Faults([](ModemFaults& m) { m.SilentOn = {"ATGBOOT5"}; }), ExitNotFlashed),
      Row("FlashModeError", Faults([](ModemFaults& m) { m.ErrorOn = {"ATGBOOT5"}; }), ExitNotFlashed),
      Row("FlashModeLate", Faults([](ModemFaults& m) { m.LateOn = {{"ATGBOOT5", 6000}}; }), ExitNotFlashed),
      Row("FlashModeLineDropped", DropAt(FlashStep::EnterBootFlashMode, 4), ExitRunTimeError, Mark::None, "the line was lost"),
      Row("ModelRefusedByBothStages", Faults([](ModemFaults& m) { m.ErrorOn = {"ATI0"}; }), ExitNotFlashed, Mark::None,
       "not meant for"),
      Row("ProgrammingRefused", Faults([](ModemFaults& m) { m.ErrorOn = {"AT{A}"}; }), ExitNotFlashed, Mark::None,
       "did not take a HEX upload"),
      Row("ProgrammingUnanswered", Faults([](ModemFaults& m) { m.SilentOn = {"AT{A}"}; }), ExitNotFlashed, Mark::Unheard),
      Row("ProgrammingLate", Faults([](ModemFaults& m) { m.LateOn = {{"AT{A}", 3000}}; }), ExitNotFlashed, Mark::Unheard),
      Row("BootUploadLineDropped", DropAt(FlashStep::UploadBoot, [](const auto& f) { return Size(f.Pack.Boot) / 2; }),
       ExitRunTimeError, Mark::None, "the boot code did not arrive whole"),
      Row("BootUploadHeldUntilTheLoaderGivesUp",
       [](ConsoleRunFixture& f, const Profile&) {
         f.Devices.Pacing = true;
         f.Modem.CtsHoldEvery = 1000;
         f.Modem.CtsHoldMs = 3000;
         f.Modem.RxTimeoutMs = 2000;
       },
       ExitNotFlashed, Mark::None, "gave up on the boot code upload", std::nullopt, true),
      Row("LoaderGivesUpBeforeTheUpload", [](ConsoleRunFixture& f, const Profile&) { f.Modem.RxTimeoutMs = 150; },
       ExitNotFlashed, Mark::None, "gave up on the boot code upload"),
      Row("NoVerdict", Faults([](ModemFaults& m) { m.NoVerdict = true; }), ExitFlashed),
      Row("BootVerdictLies", Faults([](ModemFaults& m) { m.FailVerdict = true; m.FaultyUpload = 1; }), ExitNotFlashed,
       Mark::Contradicts, "reported a programming failure"),
      Row("MainVerdictLies", Faults([](ModemFaults& m) { m.FailVerdict = true; m.FaultyUpload = 2; }), ExitNotFlashed,
       Mark::Contradicts, "reported a programming failure"),
      Row("EveryVerdictLies", Faults([](ModemFaults& m) { m.FailVerdict = true; }), ExitNotFlashed, Mark::Contradicts,
       "the boot code and the main code were each sent whole, but the boot loader reported a programming failure on "
       "each"),
      Listing(Row("CommandModeAfterTheBootUpload",
                  Faults([](ModemFaults& m) { m.CommandModeAfterUpload = true; m.FaultyUpload = 1; }), ExitNotFlashed,
                  Mark::Contradicts),
              {}),
      Row("SilentAfterTheBootUpload", Faults([](ModemFaults& m) { m.SilentAfterUpload = true; m.FaultyUpload = 1; }),
       ExitNotFlashed, Mark::Contradicts),
      Row("MissingAfterTheBootUpload",
       Faults([](ModemFaults& m) { m.CodeAfterUpload = ModemCode::Missing; m.FaultyUpload = 1; }), ExitFlashed),
      Listing(Row("CorruptAfterTheMainUpload",
                  Faults([](ModemFaults& m) { m.CodeAfterUpload = ModemCode::Corrupt; m.FaultyUpload = 2; }),
                  ExitNotFlashed, Mark::Contradicts, "reported the main code corrupt"),
              {"boot"}),
      Listing(Row("MissingAfterTheMainUpload",
                  Faults([](ModemFaults& m) { m.CodeAfterUpload = ModemCode::Missing; m.FaultyUpload = 2; }),
                  ExitNotFlashed, Mark::Contradicts, "reported the main code missing"),
              {"boot"}),
      Listing(Row("CommandModeAfterTheMainUpload",
                  Faults([](ModemFaults& m) { m.CommandModeAfterUpload = true; m.FaultyUpload = 2; }), ExitNotFlashed,
                  Mark::Contradicts, "so the new code did not take"),
              {"boot"}),
      Row("SilentAfterTheMainUpload", Faults([](ModemFaults& m) { m.SilentAfterUpload = true; m.FaultyUpload = 2; }),
       ExitNotFlashed, Mark::Contradicts),
      Row("StartCommandCutAfterTheBootUpload", DropAt(FlashStep::BootVerdict, 2), ExitRunTimeError, Mark::Unheard,
       "the line was lost"),
      Row("MainFlashModeLineDropped", DropAt(FlashStep::EnterMainFlashMode, 4), ExitRunTimeError, Mark::None,
       "but the main code was not"),
      Row("MainUploadLineDropped", DropAt(FlashStep::UploadMain, [](const auto& f) { return Size(f.Pack.Main) / 2; }),
       ExitRunTimeError, Mark::None, "the main code did not arrive whole"),
      Row("StartCommandCutAfterTheMainUpload", DropAt(FlashStep::MainVerdict, 2), ExitRunTimeError, Mark::Unheard,
       "the line was lost"),
      // The run cannot tell these two apart: either way the whole command had been handed to the port.
      Row("ResetCutAtItsTwelfthByte", DropAt(FlashStep::Finish, 12), ExitRunTimeError, Mark::None,
       "before it was known to have reached the modem"),
      Row("HangUpJustAfterTheReset",
       DropAt(FlashStep::Finish, static_cast<long long>(std::string_view(VirtualModem::ResetCommand).size()) + 1),
       ExitRunTimeError, Mark::None, "before it was known to have reached the modem"),
      // The report that comes after the verdict wait, anywhere before "ATGM" goes out.
      Row("BootReportLateBy2400", Faults([](ModemFaults& m) { m.FailVerdict = true; m.FaultyUpload = 1; m.ReportDelayMs = 2400; }),
       ExitNotFlashed, Mark::Contradicts, "reported a programming failure"),
      Row("BootReportLateBy3200", Faults([](ModemFaults& m) { m.FailVerdict = true; m.FaultyUpload = 1; m.ReportDelayMs = 3200; }),
       ExitNotFlashed, Mark::Contradicts, "reported a programming failure"),
      Row("BootReportLateBy3900", Faults([](ModemFaults& m) { m.FailVerdict = true; m.FaultyUpload = 1; m.ReportDelayMs = 3900; }),
       ExitNotFlashed, Mark::Contradicts, "reported a programming failure"),
      Row("MainReportLateBy2400", Faults([](ModemFaults& m) { m.FailVerdict = true; m.FaultyUpload = 2; m.ReportDelayMs = 2400; }),
       ExitNotFlashed, Mark::Contradicts, "reported a programming failure"),
      Row("MainReportLateBy5000", Faults([](ModemFaults& m) { m.FailVerdict = true; m.FaultyUpload = 2; m.ReportDelayMs = 5000; }),
       ExitNotFlashed, Mark::Contradicts, "reported a programming failure"),
      Row("MainReportLateBy7900", Faults([](ModemFaults& m) { m.FailVerdict = true; m.FaultyUpload = 2; m.ReportDelayMs = 7900; }),
       ExitNotFlashed, Mark::Contradicts, "reported a programming failure"),
      Row("LoaderRestartsMidBootUpload",
       Paced([](ConsoleRunFixture& f, const Profile&) {
         f.Modem.Faults.RestartAfterBytes = Size(f.Pack.Boot) / 2;
         f.Modem.Faults.FaultyUpload = 1;
       }),
       ExitNotFlashed, Mark::None, "restarted during the boot code upload"),
      Row("LoaderRestartsMidMainUpload",
       Paced([](ConsoleRunFixture& f, const Profile&) {
         f.Modem.Faults.RestartAfterBytes = Size(f.Pack.Main) / 2;
         f.Modem.Faults.FaultyUpload = 2;
       }),
       ExitNotFlashed, Mark::None, "restarted during the main code upload"),
      Row("BootUploadCutEarly", DropAt(FlashStep::UploadBoot, 300), ExitRunTimeError, Mark::None,
       "the boot code did not arrive whole"),
      Row("BootUploadCutNearItsEnd", DropAt(FlashStep::UploadBoot, [](const auto& f) { return Size(f.Pack.Boot) - 40; }),
       ExitRunTimeError, Mark::None, "the boot code did not arrive whole"),
      Row("MainUploadCutEarly", DropAt(FlashStep::UploadMain, 300), ExitRunTimeError, Mark::None,
       "the main code did not arrive whole"),
      Row("MainUploadCutNearItsEnd", DropAt(FlashStep::UploadMain, [](const auto& f) { return Size(f.Pack.Main) - 40; }),
       ExitRunTimeError, Mark::None, "the main code did not arrive whole"),
      Row("GarbageBeforeEveryAnswer", Faults([](ModemFaults& m) { m.Garbage = "\x7f#?"; }), ExitFlashed),
      Row("NoPromptOnTheLoneReturn", Faults([](ModemFaults& m) { m.NoPromptOnLoneReturn = true; }), ExitFlashed),
      Row("DevicePathNotUtf8", [](ConsoleRunFixture& f, const Profile&) { f.PortPaths[1] = "/dev/tty\xFF\xC3S1"; },
       ExitFlashed),
  };
}

std::vector<TruthCase> StopRows() {
  const auto none = [](ConsoleRunFixture&, const Profile&) {};
  std::vector<TruthCase> rows;
  const std::pair<FlashStep, const char*> steps[] = {
      {FlashStep::ProbeCom2, "Probe"},           {FlashStep::StartFlashRun, "Country"},
      {FlashStep::CutOutBoot, "CutOutBoot"},     {FlashStep::ExpandBoot, "ExpandBoot"},
      {FlashStep::EnterBootFlashMode, "BootFlashMode"}, {FlashStep::UploadBoot, "BootUpload"},
      {FlashStep::BootVerdict, "BootVerdict"},   {FlashStep::BetweenStages, "BetweenStages"},
      {FlashStep::CutOutMain, "CutOutMain"},     {FlashStep::ExpandMain, "ExpandMain"},
      {FlashStep::EnterMainFlashMode, "MainFlashMode"}, {FlashStep::UploadMain, "MainUpload"},
      {FlashStep::MainVerdict, "MainVerdict"},   {FlashStep::Finish, "Reset"},
  };
  for (const auto& [step, name] : steps) {
    // At a verdict step the upload is over but the modem has not yet spoken, so the code may be
    // there without the program knowing. Stops at the other steps must give an exact claim.
    const bool verdict = step == FlashStep::BootVerdict || step == FlashStep::MainVerdict;
    // A stop counts as not flashed even in the last step, because the signal comes 1 ms after the
    // step begins.
    TruthCase row = Row(std::string("StopAt") + name, none, ExitNotFlashed, verdict ? Mark::Unheard : Mark::None,
                        "stopped by a signal (SIGTERM)", step);
    rows.push_back(row);
  }
  // Half way through each upload as well.
  for (const auto& [step, name] : {std::pair{FlashStep::UploadBoot, "MidBootUpload"}, std::pair{FlashStep::UploadMain, "MidMainUpload"}}) {
    // Pacing makes the upload take virtual time at the line's rate, which gives the signal a
    // middle to land in.
    const auto paced = [](ConsoleRunFixture& f, const Profile&) { f.Devices.Pacing = true; };
    TruthCase row = Row(std::string("StopAt") + name, paced, ExitNotFlashed, Mark::None, "did not arrive whole", step);
    row.StopAfterMs = HalfTheUpload;
    rows.push_back(row);
  }
  return rows;
}

// Every row on both lines, with and without debug mode, as JSON and as text.
std::vector<TruthCase> AllRows() {
  std::vector<TruthCase> rows;
  for (std::vector<TruthCase> part : {FaultRows(), StopRows()}) {
    for (const TruthCase& row : part) {
      for (const Line wire : {Line::Counted, Line::Buffered}) {
        if (wire == Line::Buffered && row.HoldsClearToSend) continue;
        for (const bool debug : {false, true}) {
          for (const bool json : {true, false}) {
            TruthCase variant = row;
            variant.Wire = wire;
            variant.Debug = debug;
            variant.Json = json;
            variant.RestartsMidUpload = row.Name.starts_with("LoaderRestarts");
            if (wire == Line::Buffered) variant.Name += "Buffered";
            if (debug) variant.Name += "Debug";
            if (!json) variant.Name += "Text";
            rows.push_back(std::move(variant));
          }
        }
      }
    }
  }
  return rows;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TruthCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const TruthCase& c, std::ostream* out) { *out << c.Name; }

// Translates what the modem holds into the claim that would be exactly right. None of the listed
// values gives Unsure, so an unmarked row fails when the report hedges. The switch has no default,
// which lets compilers warn about a value added later.
ModemClaim ClaimOf(HeldCode held) {
  switch (held) {
    case HeldCode::Old: return ModemClaim::Old;
    case HeldCode::BootOnly: return ModemClaim::BootOnly;
    case HeldCode::New: return ModemClaim::New;
    case HeldCode::Incomplete: return ModemClaim::Incomplete;
  }
  return ModemClaim::Unsure;
}

// Well-formed UTF-8 (RFC 3629): no stray or missing continuation byte, no overlong form, no
// surrogate, nothing past U+10FFFF.
bool IsUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// Splits at line feeds. A final line feed adds no empty entry, so back() is the last line written,
// and empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The "stages" list of the outcome object.
std::vector<std::string> JsonStages(const std::string& outcome) {
  std::vector<std::string> stages;
  const auto at = outcome.find("\"stages\":[");
  // The placeholder matches no real stage, so a missing field fails the comparison instead of
  // passing for an empty list.
  if (at == std::string::npos) return {"(no stages field)"};
  const auto end = outcome.find(']', at);
  // The searched key is 10 characters long, so the list starts at + 10. For "stages":["boot"]
  // found at 0 the bracket closes at 16, and the 6 characters between are the quoted name.
  const std::string list = outcome.substr(at + 10, end - at - 10);
  // Names are collected as boot, then main, whatever their order in the JSON, so that the result
  // can be compared directly with the list the test builds.
  for (const char* name : {"boot", "main"}) {
    if (list.find(std::string("\"") + name + "\"") != std::string::npos) stages.emplace_back(name);
  }
  return stages;
}

class GroundTruth : public ::testing::TestWithParam<TruthCase> {};

TEST_P(GroundTruth, TheReportClaimsNoMoreThanTheModemHolds) {
  const TruthCase& c = GetParam();
  const Profile& profile = CleanProfile();
  ConsoleRunFixture f;
  f.Json = c.Json;
  if (c.Wire == Line::Buffered) {
    f.Devices.Pacing = true;
    f.Devices.HidesOutput = true;
  }
  c.Arrange(f, profile);
  VirtualModem& modem = f.AddModem(2);
  if (c.StopAt) {
    const long long file = Size(*c.StopAt == FlashStep::UploadBoot ? f.Pack.Boot : f.Pack.Main);
    const long long after = c.StopAfterMs != HalfTheUpload ? c.StopAfterMs
                                                           : 300 + file * 1000 / VirtualModem::BytesPerSecond / 2;
    OnEachStep(f, [&f, &c, after, stopped = false](FlashStep step) mutable {
      if (stopped || step != *c.StopAt) return;
      stopped = true;
      f.Loop.ScheduleAt(f.Loop.NowMs() + after, [&f] { f.Front->StopRequested(StopRequestOfSignal(SIGTERM)); });
    });
  }
  ConsoleOptions options;
  options.AssumeYes = true;
  options.PortPaths = f.PortPaths;
  f.Run(options, std::nullopt, c.Debug ? std::vector<std::string>{"/kx"} : std::vector<std::string>{});
  ASSERT_TRUE(f.Front->Finished()) << f.Err.str();

  const ModemAccount account = modem.Account();
  const RunReport& report = f.Front->Report();
  const std::string context = "account " + ModemAccountJson(account) + "\nverdict: " + report.Verdict + "\nstderr:\n" +
                              f.Err.str();
  EXPECT_EQ(f.Front->Status(), c.Status) << context;
  EXPECT_EQ(report.Status, f.Front->Status());

  // The claim against what the modem holds.
  if (c.Marked == Mark::None) {
    EXPECT_EQ(report.Claim, ClaimOf(account.Held())) << context;
  } else {
    EXPECT_TRUE(report.Claim == ModemClaim::Unsure || report.Claim == ClaimOf(account.Held())) << context;
  }
  if (report.Flashed) {
    EXPECT_EQ(account.Held(), HeldCode::New) << context;
    EXPECT_EQ(account.Boot, StageCode::Whole) << context;
    EXPECT_TRUE(account.ResetWhole) << context;
  }
  EXPECT_TRUE(!report.ClaimsReset || account.ResetWhole) << context;
  EXPECT_TRUE(!report.DeniesReset || !account.ResetWhole) << context;
  if (report.Verdict.find("waits in its boot loader") != std::string::npos ||
      report.Verdict.find("left in its boot loader") != std::string::npos) {
    EXPECT_TRUE(account.InBootLoader) << context;
  }
  if (c.RestartsMidUpload) {
    EXPECT_LE(account.RecordsAtPrompt, 3u) << context;
  } else {
    EXPECT_EQ(account.RecordsAtPrompt, 0u) << context;
  }

  // The stages claimed (the JSON outcome's) against the stages the modem holds whole.
  const auto out = Lines(f.Out.str());
  ASSERT_FALSE(out.empty());
  for (const std::string& line : out) {
    EXPECT_TRUE(IsUtf8(line)) << line;
    // The reset step's answer, like the verdict, denies no reset the modem carried out.
    if (line.find("\"question\":\"reset\",\"answer\":\"not sent\"") != std::string::npos) {
      EXPECT_FALSE(account.ResetWhole) << context;
    }
  }
  if (c.Json) {
    ASSERT_EQ(out.back().rfind("{\"type\":\"outcome\"", 0), 0u) << out.back();
    EXPECT_NE(out.back().find("\"status\":" + std::to_string(c.Status) + ","), std::string::npos) << out.back();
    EXPECT_EQ(JsonStages(out.back()), report.Stages) << out.back();
  }
  std::vector<std::string> whole;
  if (account.Boot == StageCode::Whole) whole.emplace_back("boot");
  if (account.Main == StageCode::Whole) whole.emplace_back("main");
  const std::vector<std::string>& stages = report.Stages;
  if (c.Marked == Mark::None) {
    EXPECT_EQ(stages, whole) << context;
  } else {
    for (const std::string& stage : stages) EXPECT_NE(std::find(whole.begin(), whole.end(), stage), whole.end()) << context;
    if (c.Listed) {
      EXPECT_EQ(stages, *c.Listed) << context;
    }
  }

  // "sent successfully" only for a file that reached the modem whole.
  std::size_t sentLines = 0;
  for (const std::string& line : out) sentLines += line.find("Flash file upload sent successfully.") != std::string::npos;
  std::size_t arrived = 0;
  for (const ModemUpload& upload : modem.Uploads()) {
    arrived += upload.Text == Text(f.Pack.Boot) || upload.Text == Text(f.Pack.Main);
  }
  EXPECT_LE(sentLines, arrived) << context;
  EXPECT_TRUE(c.Status != ExitFlashed || sentLines == 2u) << context;

  // Every run that did not flash, and every stopped one, ends stderr with its verdict.
  const auto err = Lines(f.Err.str());
  if (c.Status != ExitFlashed || c.StopAt) {
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), "pelmora-flash: " + report.Verdict + ".");
    EXPECT_NE(report.Verdict.find(c.Words), std::string::npos) << context;
  }
  EXPECT_TRUE(std::filesystem::is_empty(f.Dir / "private")) << context;
}

// The rows are built when the tests are registered, so AllRows only describes the runs; the clean
// run waits until a test asks for its profile.
INSTANTIATE_TEST_SUITE_P(Faults, GroundTruth, ::testing::ValuesIn(AllRows()),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
