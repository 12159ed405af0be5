#pragma once
// The trace file format: JSON lines, a header line first. The format and its version are described
// in doc/trace.md; a reader refuses any other version.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "trace/trace_record.h"

constexpr const char* TraceFormatName = "pelmora-trace";
constexpr int TraceFormatVersion = 1;

class TraceError : public std::runtime_error {
 public:
  explicit TraceError(const std::string& why) : std::runtime_error(why) {}
};

// The header line and a record's line, without the line end.
std::string TraceHeaderLine(const std::string& program, const std::vector<TraceFact>& facts = {});
std::string TraceRecordLine(const TraceRecord& record);

// Reads a whole trace. A last line without its end, or one that does not parse, is a cut end:
// what came before is kept and Cut is set. Raises TraceError for a file that is no trace, a
// version other than ours (named), or a bad line before the last one (its number named).
Trace ReadTrace(std::string_view text);
// The same for a file; raises TraceError naming the file when it cannot be read.
Trace ReadTraceFile(const std::string& path);
