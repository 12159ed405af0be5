#include "frontends/program_start.h"

#include <cstdio>
#include <iostream>

#include "app/run_report.h"
#include "frontends/console/json_run_writer.h"
#include "frontends/console/error_text.h"
#include "messages/locale_text.h"
#include "messages/text_encoding.h"
#include "platform/exceptions.h"
#include "trace/trace_format.h"
#include "trace/trace_timeline.h"

int ExplainTraceFile(const std::string& path) {
  try {
    std::cout << LocaleText::Current().FromUtf8(
        TraceTimeline(ReadTraceFile(path), [](const std::string& line) { return Cp1252ToUtf8(line); }));
    return 0;
  } catch (const TraceError& e) {
    std::cerr << "pelmora-flash: --explain: " << e.what() << "\n";
    return ExitNotFlashed;
  }
}

std::optional<int> ReadCommandLine(const std::vector<std::string>& args, ProgramOptions& options) {
  cli::Parser parser = ProgramOptionsParser(options, RunProgramName());
  if (const auto status = ReadProgramOptions(parser, args, options, std::cout, std::cerr)) {
    if (options.Json && !options.UsageProblem.empty()) WriteJsonUsageOutcome(std::cout, options.UsageProblem);
    return *status;
  }
  if (!options.ExplainFile.empty()) return ExplainTraceFile(options.ExplainFile);
  return std::nullopt;
}

int SetUpFailed(const std::exception& error) {
  // Only the set-up can get here; errors inside the run go to the error box.
  const bool fault = !IsRunTimeError(error);
  const std::string text = fault ? InternalErrorText(ErrorTextToUtf8(error.what())) : ErrorTextToUtf8(error.what());
  std::cerr << "pelmora-flash: " << LocaleText::Current().FromUtf8(text) << "\n";
  std::cerr.flush();
  return fault ? ExitInternalError : ExitRunTimeError;
}
