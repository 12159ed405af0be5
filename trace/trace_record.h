#pragma once
// One record of a trace, as written and as read back. Which fields mean something depends on the
// kind; the others stay at their defaults.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class TraceKind {
  Open,        // Com, Baud, DataBits, Parity, StopBits, FlowControl
  OpenFailed,  // Com, Text: why
  Close,       // Com
  Baud,        // Com, Baud
  Purge,       // Com: what the host had written and not sent was dropped
  Hold,        // Com, On: the host held (or let go) the bytes coming in
  Tx,          // Com, Bytes; or Length and Sha256 alone for an upload not carried
  Rx,          // Com, Bytes
  LineError,   // Com, Text
  Step,        // Number: the step the run entered
  Log,         // Text: the event-log line (Windows-1252), Number: its catalogue id when it has one
  Row,         // Com, Text: the port row's text (Windows-1252)
  Note,        // Text: a word of the program's own about the run, never part of the event log
  End,         // Number: the exit status, Text: the verdict
};

struct TraceRecord {
  std::int64_t AtMs = 0;
  TraceKind Kind = TraceKind::Step;
  int Com = 0;
  std::string Bytes;
  // An upload recorded by its size and digest: Bytes stays empty.
  std::uint64_t Length = 0;
  std::string Sha256;
  std::string Text;
  std::optional<std::int64_t> Number;
  bool On = false;
  int Baud = 0;
  int DataBits = 8;
  char Parity = 'N';
  int StopBits = 1;
  bool FlowControl = true;

  bool Summarised() const { return Kind == TraceKind::Tx && !Sha256.empty(); }
  // Bytes on the line, carried or not.
  std::uint64_t LineBytes() const { return Summarised() ? Length : Bytes.size(); }
};

// A fact the run started with, as the header carries it: ("command", "pelmora-flash --yes"),
// ("started", "2027-01-04T15:40:00Z"). The texts are UTF-8.
using TraceFact = std::pair<std::string, std::string>;

struct Trace {
  int Version = 0;
  std::string Program;  // the program and version that wrote it
  // What the header says beyond the format, the version and the program, by name; none in a
  // trace of an earlier program.
  std::vector<TraceFact> Facts;
  std::vector<TraceRecord> Records;
  // The file ended inside a record (a run killed mid-way): Records hold what came before.
  bool Cut = false;
};

// The names the format gives the kinds ("tx", "step", ...); nullopt for an unknown name.
const char* TraceKindName(TraceKind kind);
std::optional<TraceKind> TraceKindNamed(const std::string& name);
