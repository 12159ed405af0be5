/*
 * Settles what a command line asks for before a run starts. ReadCommandLine fixes the text
 * language, parses the words and carries out the requests that need no run, giving an exit status,
 * or nothing when a run should follow. Trace timelines and firmware listings are built as whole
 * texts and passed through the current locale on their way to stdout. SetUpFailed turns an
 * exception from the set-up into a run report, so its status and verdict are worded like those of
 * a run.
 */
#include "frontends/program_start.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "app/run_report.h"
#include "frontends/carried_firmware.h"
#include "frontends/console/json_run_writer.h"
#include "frontends/console/error_text.h"
#include "frontends/record_target.h"
#include "messages/locale_text.h"
#include "messages/message_catalog.h"
#include "messages/own_text.h"
#include "messages/text_encoding.h"
#include "platform/exceptions.h"
#include "platform/program_file.h"
#include "platform/user_language.h"
#include "trace/trace_format.h"
#include "trace/trace_timeline.h"

namespace {

// The number comes from the trace, so it is checked before the cast: 100 or -1 gives an empty name
// without asking StepName. The placeholder "unnamed" becomes empty too.
std::string TimelineStepName(std::int64_t step) {
  if (step < 0 || step > 99) return "";
  const std::string name = StepName(static_cast<FlashStep>(step));
  return name == "unnamed" ? "" : name;
}

// A line logged in another language, with its message put back into English and the rest (a
// product name, a port) kept as it is.
std::string EnglishOfLine(std::int64_t id, const std::string& line) {
  if (id < 0 || id >= MessageCount) return "";
  // Language 1 is the English text, which is why the search below starts at 2.
  const std::string english = LookupMessage(static_cast<int>(id), 1);
  if (english.empty() || line.find(english) != std::string::npos) return "";
  for (int language = 2; language <= LanguageCount; ++language) {
    const std::string own = LookupMessage(static_cast<int>(id), language);
    // An empty text would be found at position 0 of any line and put the English in front of it,
    // so it counts as not found.
    const std::size_t at = own.empty() ? std::string::npos : line.find(own);
    // Positions belong to the Windows-1252 line, so the conversion comes last. A text of 5
    // characters found at 3 keeps characters 0 to 2 and those from 8 on.
    if (at != std::string::npos) return Cp1252ToUtf8(line.substr(0, at) + english + line.substr(at + own.size()));
  }
  return Cp1252ToUtf8(english);
}

}  // namespace

int ExplainTraceFile(const std::string& path) {
  try {
    TimelineWords words;
    words.LogText = [](const std::string& line) { return Cp1252ToUtf8(line); };
    words.StepName = TimelineStepName;
    words.EnglishText = EnglishOfLine;
    // The timeline is complete before anything is written, so a TraceError leaves stdout empty.
    std::cout << LocaleText::Current().FromUtf8(TraceTimeline(ReadTraceFile(path), words));
    return 0;
  } catch (const TraceError& e) {
    std::cerr << "pelmora-flash: --explain: " << e.what() << "\n";
    return ExitNotFlashed;
  }
}

std::optional<int> ReadCommandLine(const std::vector<std::string>& args, ProgramOptions& options) {
  // Until a firmware's trailer says otherwise, the program speaks the user's language.
  SetTextLanguage(LanguageIndexOfLocales(UserLanguages()));
  // Whether --json was given is known once the words are read; its refusal is English already.
  const bool json = std::find(args.begin(), std::find(args.begin(), args.end(), "--"), "--json") != args.end();
  if (json) KeepTextsEnglish();
  cli::Parser parser = ProgramOptionsParser(options, RunProgramName());
  if (const auto status = ReadProgramOptions(parser, args, options, std::cout, std::cerr)) {
    if (options.Json && !options.UsageProblem.empty()) WriteJsonUsageOutcome(std::cout, options.UsageProblem);
    return *status;
  }
  if (!options.ExplainFile.empty()) return ExplainTraceFile(options.ExplainFile);
  if (options.Info) return PrintCarriedFirmware(options);
  if (!options.RecordFile.empty()) {
    // The reason is kept as UTF-8 for the JSON outcome; the copy for stderr goes through the
    // locale.
    const std::string why = RecordTargetRefusal(options.RecordFile, options.FirmwareFile, ProgramFile());
    if (!why.empty()) {
      const std::string problem = "--record " + options.RecordFile + ": " + why;
      std::cerr << "pelmora-flash: " << LocaleText::Current().FromUtf8(problem) << "\n";
      if (options.Json) WriteJsonUsageOutcome(std::cout, problem);
      return ExitNotFlashed;
    }
  }
  return std::nullopt;
}

int PrintCarriedFirmware(const ProgramOptions& options) {
  const CarriedFirmware firmware = ReadCarriedFirmware(FirmwareSource(options), !options.FirmwareFile.empty());
  if (options.Json) {
    std::cout << CarriedFirmwareJson(firmware) << "\n";
  } else {
    std::cout << LocaleText::Current().FromUtf8(CarriedFirmwareText(firmware));
  }
  return CarriedFirmwareStatus(firmware);
}

int SetUpFailed(const std::exception& error, bool json) {
  // Only the set-up can get here; errors inside the run go to the error box.
  const bool fault = !IsRunTimeError(error);
  const std::string text = fault ? InternalErrorText(ErrorTextToUtf8(error.what())) : ErrorTextToUtf8(error.what());
  RunEnd end;
  end.Ending = fault ? RunEnding::InternalError : RunEnding::RunTimeError;
  // No run took place, so the outcome is a default one and the ending alone tells the two cases
  // apart.
  const RunReport report = ReportRun(RunOutcome{}, end);
  if (json) WriteJsonSetUpOutcome(std::cout, report.Status, report.Verdict + ".", text);
  const LocaleText& locale = LocaleText::Current();
  std::cerr << "pelmora-flash: " << locale.FromOwnUtf8(text) << "\n";
  std::cerr << "pelmora-flash: " << locale.FromOwnUtf8(report.Verdict) << ".\n";
  std::cerr.flush();
  return report.Status;
}
