#pragma once
// The trace file format: JSON lines, a header line first. The format and its version are described
// in doc/trace.md; a reader refuses any other version.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "trace/trace_record.h"

constexpr const char* TraceFormatName = "pelmora-trace";
constexpr int TraceFormatVersion = 1;
// No record the program writes comes near this (a whole firmware file carried in one write is a
// few MB); a longer line is no trace, and reading stops there rather than filling the memory.
constexpr std::size_t MaxTraceRecordBytes = std::size_t{16} << 20;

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
// The same for a file; raises TraceError naming the file when it cannot be read. Only a regular
// file is read, without waiting (a FIFO or a device is refused with what it is), and a line
// longer than MaxTraceRecordBytes ends the reading with an error.
Trace ReadTraceFile(const std::string& path);
