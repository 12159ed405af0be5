#pragma once
// A trace as a timeline for a person: one line a record, with the time, the step it belongs to,
// the port and the direction, and the bytes with CR, LF and the other control bytes shown by name.
#include <cstdint>
#include <functional>
#include <string>

#include "trace/trace_record.h"

// The bytes as text: printable ASCII as itself, <CR>, <LF>, <ESC> and <xx> for the others.
std::string ShownBytes(const std::string& bytes);

// What the timeline knows of the program that wrote the trace, supplied by it.
struct TimelineWords {
  // A log line or row (Windows-1252) as the reader's terminal shows it.
  std::function<std::string(const std::string&)> LogText;
  // The step's name, as the JSON run names it ("enter boot flash mode"); empty for none.
  std::function<std::string(std::int64_t step)> StepName;
  // The English of a log line in another language (catalogue id and the line, Windows-1252), as
  // the terminal shows it; empty when the line is English already or the id is not known.
  std::function<std::string(std::int64_t id, const std::string& line)> EnglishText;
};

// The header's facts first (the command, the start, the system, the firmware), then one line a
// record, then what the run's report concluded.
std::string TraceTimeline(const Trace& trace, const TimelineWords& words);
// logText alone: no step names and no English beside the log.
std::string TraceTimeline(const Trace& trace, const std::function<std::string(const std::string&)>& logText);
