/*
 * Renders a trace as plain text: a title, the header facts, column headings, one line for each
 * record and a closing report. The overload with logText alone wraps it in a TimelineWords and
 * calls the other, which does the work in one pass over the records. That pass carries the current
 * step forward, so a record shows the number of the latest step before it, and remembers the last
 * end record for the report.
 */
#include "trace/trace_timeline.h"

#include <cstdio>
#include <vector>

// A literal '<' is written as hex too, so it cannot be mistaken for the start of a named byte:
// "AT<" and a carriage return come out as AT<3c><CR>. The loop variable is unsigned so that bytes
// from 0x80 up print as two hex digits.
std::string ShownBytes(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "<CR>";
    } else if (c == '\n') {
      out += "<LF>";
    } else if (c == 0x1B) {
      out += "<ESC>";
    } else if (c >= 0x20 && c < 0x7F && c != '<') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02x>", c);
      out += hex;
    }
  }
  return out;
}

namespace {

// For example 57600, 8, 'N', 1 with flow control gives "57600 8N1 RTS/CTS".
std::string Settings(const TraceRecord& r) {
  return std::to_string(r.Baud) + " " + std::to_string(r.DataBits) + r.Parity + std::to_string(r.StopBits) +
         (r.FlowControl ? " RTS/CTS" : "");
}

// The words of the conclusion, in one place.
constexpr const char* ReportHead = "report: ";
constexpr const char* ReportFlashed = "the modem was flashed";
constexpr const char* ReportNoEnd = "the trace holds no end of the run: the program was stopped before it ended";

}  // namespace

std::string TraceTimeline(const Trace& trace, const std::function<std::string(const std::string&)>& logText) {
  return TraceTimeline(trace, TimelineWords{logText, {}, {}});
}

std::string TraceTimeline(const Trace& trace, const TimelineWords& words) {
  // LogText is called unchecked, so it must be set if the trace holds log or row records; the
  // other two may be left empty.
  const auto& logText = words.LogText;
  std::string out = "trace of " + (trace.Program.empty() ? std::string("an unnamed program") : trace.Program) +
                    ", format version " + std::to_string(trace.Version) + "\n";
  // The facts a support engineer asks for first, in the order they are asked for.
  static const char* const order[] = {"command", "started",  "system",    "firmware", "firmware_error",
                                      "product", "boot_model", "main_model", "ignore_model", "built_for",
                                      "language", "countries", "boot",      "main"};
  std::vector<bool> shown(trace.Facts.size());
  const auto fact = [&](std::size_t i) {
    out += "  " + trace.Facts[i].first + ": " + trace.Facts[i].second + "\n";
    shown[i] = true;
  };
  // Facts that share a listed name are all shown, in header order. Names not in the list follow
  // afterwards, so no fact is dropped.
  for (const char* name : order) {
    for (std::size_t i = 0; i < trace.Facts.size(); ++i) {
      if (trace.Facts[i].first == name) fact(i);
    }
  }
  for (std::size_t i = 0; i < trace.Facts.size(); ++i) {
    if (!shown[i]) fact(i);
  }
  // The headings line up with the widths of 8, 4 and 4 used for each record below.
  out += "    time  step  port  what\n";
  const TraceRecord* end = nullptr;
  std::int64_t step = 0;
  for (const TraceRecord& r : trace.Records) {
    // Updated before the line is built, so a step record shows its own number; records before the
    // first step show 0.
    if (r.Kind == TraceKind::Step) step = r.Number.value_or(0);
    const std::string port = r.Com > 0 ? "COM" + std::to_string(r.Com) : "";
    std::string what;
    switch (r.Kind) {
      case TraceKind::Open: what = "open " + Settings(r); break;
      case TraceKind::OpenFailed: what = "cannot open: " + r.Text; break;
      case TraceKind::Close: what = "close"; break;
      case TraceKind::Baud: what = "baud " + std::to_string(r.Baud); break;
      case TraceKind::Purge: what = "output purged"; break;
      case TraceKind::Hold: what = r.On ? "input held" : "input let go"; break;
      case TraceKind::Tx:
        what = r.Summarised() ? "->  upload, " + std::to_string(r.Length) + " bytes, SHA-256 " + r.Sha256
                              : "->  " + ShownBytes(r.Bytes);
        break;
      case TraceKind::Rx: what = "<-  " + ShownBytes(r.Bytes); break;
      case TraceKind::LineError: what = "line failed: " + r.Text; break;
      case TraceKind::Step: {
        what = "== step " + std::to_string(step);
        const std::string name = words.StepName ? words.StepName(step) : std::string();
        if (!name.empty()) what += " " + name;
        break;
      }
      case TraceKind::Log: {
        what = "log" + (r.Number ? " #" + std::to_string(*r.Number) : std::string()) + ": " + logText(r.Text);
        // English is asked for only when the record has an id, since the lookup needs one.
        const std::string english = r.Number && words.EnglishText ? words.EnglishText(*r.Number, r.Text) : "";
        if (!english.empty()) what += "  [en: " + english + "]";
        break;
      }
      case TraceKind::Row: what = "row: " + logText(r.Text); break;
      case TraceKind::Note: what = "note: " + r.Text; break;
      case TraceKind::End:
        what = "end, exit status " + std::to_string(r.Number.value_or(0)) + (r.Text.empty() ? "" : ": " + r.Text);
        end = &r;
        break;
    }
    // The widths are minimums: 1250 ms in step 3 on COM2 fills 22 characters, and larger values
    // push the text right. snprintf cuts the head at 47 characters.
    char head[48];
    std::snprintf(head, sizeof head, "%8lld  %4lld  %-4s  ", static_cast<long long>(r.AtMs), static_cast<long long>(step),
                  port.c_str());
    out += head + what + "\n";
  }
  if (trace.Cut) out += "(the trace ends inside a record: the run was cut off here)\n";
  // Tested apart from Cut, because a trace can stop after a whole record and still have no end.
  if (end == nullptr) {
    out += std::string(ReportHead) + ReportNoEnd + "\n";
  } else {
    // An empty verdict stands for success: status 0 without text reads "report: exit status 0, the
    // modem was flashed".
    out += ReportHead + std::string("exit status ") + std::to_string(end->Number.value_or(0)) + ", " +
           (end->Text.empty() ? std::string(ReportFlashed) : end->Text) + "\n";
  }
  return out;
}
