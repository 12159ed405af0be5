#pragma once
// A trace as a timeline for a person: one line a record, with the time, the step it belongs to,
// the port and the direction, and the bytes with CR, LF and the other control bytes shown by name.
#include <functional>
#include <string>

#include "trace/trace_record.h"

// The bytes as text: printable ASCII as itself, <CR>, <LF>, <ESC> and <xx> for the others.
std::string ShownBytes(const std::string& bytes);

// logText turns a log line or row (Windows-1252) into what the reader's terminal shows.
std::string TraceTimeline(const Trace& trace, const std::function<std::string(const std::string&)>& logText);
