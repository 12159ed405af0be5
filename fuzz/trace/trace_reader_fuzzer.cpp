// Any bytes as a trace file: read or refused with a TraceError, never a fault; what was read
// writes back to lines that read as the same records; a cut anywhere reads as a prefix of them;
// the timeline shows every record.
#include <cstdint>
#include <string>
#include <string_view>

#include "trace/trace_format.h"
#include "trace/trace_timeline.h"

namespace {

bool SameRecord(const TraceRecord& a, const TraceRecord& b) { return TraceRecordLine(a) == TraceRecordLine(b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Trace trace;
  try {
    trace = ReadTrace(text);
  } catch (const TraceError&) {
    return 0;
  }
  if (trace.Version != TraceFormatVersion) __builtin_trap();

  std::string written = TraceHeaderLine(trace.Program) + "\n";
  for (const TraceRecord& r : trace.Records) written += TraceRecordLine(r) + "\n";
  const Trace again = ReadTrace(written);
  if (again.Cut || again.Records.size() != trace.Records.size() || again.Program != trace.Program) __builtin_trap();
  for (std::size_t i = 0; i < trace.Records.size(); ++i) {
    if (!SameRecord(trace.Records[i], again.Records[i])) __builtin_trap();
  }

  const std::size_t headerEnd = written.find('\n') + 1;
  const std::size_t cut = headerEnd + (size % (written.size() - headerEnd + 1));
  const Trace part = ReadTrace(std::string_view(written).substr(0, cut));
  if (part.Records.size() > trace.Records.size()) __builtin_trap();
  for (std::size_t i = 0; i < part.Records.size(); ++i) {
    if (!SameRecord(part.Records[i], trace.Records[i])) __builtin_trap();
  }

  const std::string timeline = TraceTimeline(trace, [](const std::string& line) { return line; });
  std::size_t lines = 0;
  for (char c : timeline) lines += c == '\n';
  if (lines < trace.Records.size() + 2) __builtin_trap();
  return 0;
}
