#include "trace/trace_format.h"

#include <map>
#include <variant>

#include "platform/exceptions.h"
#include "platform/file_system.h"

namespace {

constexpr struct {
  TraceKind Kind;
  const char* Name;
} KindNames[] = {
    {TraceKind::Open, "open"}, {TraceKind::OpenFailed, "open-failed"}, {TraceKind::Close, "close"},
    {TraceKind::Baud, "baud"}, {TraceKind::Purge, "purge"},            {TraceKind::Hold, "hold"},
    {TraceKind::Tx, "tx"},     {TraceKind::Rx, "rx"},                  {TraceKind::LineError, "line-error"},
    {TraceKind::Step, "step"}, {TraceKind::Log, "log"},                {TraceKind::Row, "row"},
    {TraceKind::Note, "note"}, {TraceKind::End, "end"},
};

// Bytes as a JSON string: every byte stands for itself, those JSON or a text editor would trip on
// as \u00XX, so the line stays ASCII and the bytes come back exactly.
std::string Quoted(std::string_view bytes) {
  std::string out = "\"";
  // Taken as unsigned so that c >> 4 below stays within 0 to 15; a negative char would index
  // outside the digits.
  for (unsigned char c : bytes) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          static const char* digits = "0123456789abcdef";
          out += "\\u00";
          out += digits[c >> 4];
          out += digits[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Builds one flat JSON object by chained calls, with the members in the order of the calls:
// Number("t", 5) then Text("k", "tx") gives {"t":5,"k":"tx"}. Str adds the closing brace to a
// copy, so Body stays open.
class Line {
 public:
  Line& Number(const char* name, std::int64_t value) { return Raw(name, std::to_string(value)); }
  Line& Text(const char* name, std::string_view bytes) { return Raw(name, Quoted(bytes)); }
  Line& Flag(const char* name, bool value) { return Raw(name, value ? "true" : "false"); }
  Line& Null(const char* name) { return Raw(name, "null"); }
  std::string Str() const { return Body + "}"; }

 private:
  // The value is pasted in as it is, so callers must pass finished JSON; only the name is quoted
  // here.
  Line& Raw(const char* name, const std::string& value) {
    // Body starts as the lone opening brace, so a size above 1 means a member is already there and
    // a comma is due.
    if (Body.size() > 1) Body += ',';
    Body += Quoted(name) + ":" + value;
    return *this;
  }
  std::string Body = "{";
};

// A parsed line: a flat object of strings, integers, flags and nulls.
struct Null {};
using Value = std::variant<Null, bool, std::int64_t, std::string>;
using Object = std::map<std::string, Value>;

// Reads one object in a single pass, with Pos as the cursor that the helpers move forward. It
// keeps only a view, so the text must outlive it, and as Pos is not rewound, a parser serves for
// one ParseObject call.
class Parser {
 public:
  explicit Parser(std::string_view text) : Text(text) {}

  // nullopt when the text is not one flat object.
  std::optional<Object> ParseObject() {
    Object object;
    Blank();
    if (!Take('{')) return std::nullopt;
    Blank();
    if (Take('}')) return End(object);
    for (;;) {
      Blank();
      auto name = String();
      if (!name) return std::nullopt;
      Blank();
      if (!Take(':')) return std::nullopt;
      Blank();
      auto value = ParseValue();
      if (!value) return std::nullopt;
      // A repeated name keeps its last value. Names nobody asks for are stored too and do no harm,
      // so extra fields do not make a line unreadable.
      object[*name] = *value;
      Blank();
      // After a comma the loop demands another name, so {"a":1,} is refused.
      if (Take(',')) continue;
      if (Take('}')) return End(object);
      return std::nullopt;
    }
  }

 private:
  // Called once the closing brace is taken: nothing but blanks may follow, so two objects on one
  // line are refused.
  std::optional<Object> End(Object& object) {
    Blank();
    if (Pos != Text.size()) return std::nullopt;
    return std::move(object);
  }
  // The carriage return counts as blank because ReadTrace cuts at the line feed alone; a file with
  // CRLF line ends therefore still parses.
  void Blank() {
    while (Pos < Text.size() && (Text[Pos] == ' ' || Text[Pos] == '\t' || Text[Pos] == '\r')) ++Pos;
  }
  bool Take(char c) {
    if (Pos < Text.size() && Text[Pos] == c) {
      ++Pos;
      return true;
    }
    return false;
  }
  // What follows the word is not looked at: in "truex" the word is taken, and the caller then
  // fails on the x, where it wants a comma or a brace.
  bool Word(std::string_view word) {
    if (Text.substr(Pos, word.size()) != word) return false;
    Pos += word.size();
    return true;
  }
  // An empty result means the text is no value, whereas a JSON null comes back as a Value holding
  // Null. Arrays and nested objects match none of the forms and end at the digit test.
  std::optional<Value> ParseValue() {
    if (Pos >= Text.size()) return std::nullopt;
    if (Text[Pos] == '"') {
      auto s = String();
      if (!s) return std::nullopt;
      return Value(*s);
    }
    if (Word("true")) return Value(true);
    if (Word("false")) return Value(false);
    if (Word("null")) return Value(Null{});
    bool negative = Take('-');
    if (Pos >= Text.size() || Text[Pos] < '0' || Text[Pos] > '9') return std::nullopt;
    std::int64_t n = 0;
    int digits = 0;
    while (Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9') {
      // Eighteen digits reach at most 999,999,999,999,999,999, which fits an int64 with room to
      // spare, so neither the sum nor the negation can overflow. Leading zeros count towards the
      // limit. For 1.5 the loop stops at the point, and the caller refuses the line.
      if (++digits > 18) return std::nullopt;
      n = n * 10 + (Text[Pos++] - '0');
    }
    return Value(negative ? -n : n);
  }
  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // A string's bytes. \u escapes above 00FF are not ours to read: each \u names one byte.
  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (Pos < Text.size()) {
      const char c = Text[Pos++];
      if (c == '"') return out;
      // Bytes other than the quote and the backslash are taken as they are, even those Quoted
      // would have escaped.
      if (c != '\\') {
        out += c;
        continue;
      }
      if (Pos >= Text.size()) return std::nullopt;
      const char e = Text[Pos++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (Pos + 4 > Text.size()) return std::nullopt;
          int code = 0;
          for (int i = 0; i < 4; ++i) {
            const int d = HexDigit(Text[Pos++]);
            if (d < 0) return std::nullopt;
            code = code * 16 + d;
          }
          if (code > 0xFF) return std::nullopt;
          out += static_cast<char>(code);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    // The text ran out before the closing quote.
    return std::nullopt;
  }

  std::string_view Text;
  std::size_t Pos = 0;
};

// Null when the field is absent or not a string. The pointer leads into the object, so it is good
// only while that object lives unchanged.
const std::string* TextOf(const Object& o, const char* name) {
  auto it = o.find(name);
  return it == o.end() ? nullptr : std::get_if<std::string>(&it->second);
}
// A field of another type counts as absent, JSON null included; that is how a log line written
// with "id":null comes back without a number.
std::optional<std::int64_t> NumberOf(const Object& o, const char* name) {
  auto it = o.find(name);
  if (it == o.end()) return std::nullopt;
  if (auto* n = std::get_if<std::int64_t>(&it->second)) return *n;
  return std::nullopt;
}
bool FlagOf(const Object& o, const char* name, bool otherwise) {
  auto it = o.find(name);
  if (it == o.end()) return otherwise;
  if (auto* b = std::get_if<bool>(&it->second)) return *b;
  return otherwise;
}

int SmallNumber(const Object& o, const char* name, int otherwise) {
  const auto n = NumberOf(o, name);
  // The bounds lie within a 32-bit int, so the cast loses nothing. A number outside them is
  // treated like a missing one and yields the default; it does not make the record bad.
  if (!n || *n < -1'000'000'000 || *n > 1'000'000'000) return otherwise;
  return static_cast<int>(*n);
}

// A record from its object; nullopt when a field its kind needs is missing.
std::optional<TraceRecord> RecordOf(const Object& o) {
  const std::string* kindName = TextOf(o, "k");
  const auto at = NumberOf(o, "t");
  if (!kindName || !at) return std::nullopt;
  const auto kind = TraceKindNamed(*kindName);
  if (!kind) return std::nullopt;
  TraceRecord r;
  r.AtMs = *at;
  r.Kind = *kind;
  r.Com = SmallNumber(o, "com", 0);
  switch (r.Kind) {
    case TraceKind::Open: {
      r.Baud = SmallNumber(o, "baud", 0);
      r.DataBits = SmallNumber(o, "bits", 8);
      const std::string* parity = TextOf(o, "parity");
      r.Parity = parity && parity->size() == 1 ? (*parity)[0] : 'N';
      r.StopBits = SmallNumber(o, "stop", 1);
      r.FlowControl = FlagOf(o, "rtscts", true);
      break;
    }
    case TraceKind::Baud:
      r.Baud = SmallNumber(o, "baud", 0);
      break;
    case TraceKind::Hold:
      r.On = FlagOf(o, "on", false);
      break;
    case TraceKind::Tx:
    case TraceKind::Rx: {
      if (const std::string* d = TextOf(o, "d")) {
        r.Bytes = *d;
      } else if (r.Kind == TraceKind::Tx) {
        const std::string* sha = TextOf(o, "sha256");
        const auto n = NumberOf(o, "n");
        if (!sha || sha->size() != 64 || !n || *n < 0) return std::nullopt;
        r.Sha256 = *sha;
        r.Length = static_cast<std::uint64_t>(*n);
      } else {
        return std::nullopt;
      }
      break;
    }
    case TraceKind::OpenFailed:
    case TraceKind::LineError:
      if (const std::string* why = TextOf(o, "why")) r.Text = *why;
      break;
    case TraceKind::Step: {
      r.Number = NumberOf(o, "step");
      if (!r.Number) return std::nullopt;
      break;
    }
    case TraceKind::Log:
    case TraceKind::Row:
    case TraceKind::Note: {
      const std::string* text = TextOf(o, "text");
      if (!text) return std::nullopt;
      r.Text = *text;
      r.Number = NumberOf(o, "id");
      break;
    }
    case TraceKind::End: {
      r.Number = NumberOf(o, "status");
      if (!r.Number) return std::nullopt;
      if (const std::string* verdict = TextOf(o, "verdict")) r.Text = *verdict;
      break;
    }
    case TraceKind::Close:
    case TraceKind::Purge:
      break;
  }
  return r;
}

}  // namespace

const char* TraceKindName(TraceKind kind) {
  for (const auto& entry : KindNames) {
    if (entry.Kind == kind) return entry.Name;
  }
  return "?";
}

std::optional<TraceKind> TraceKindNamed(const std::string& name) {
  for (const auto& entry : KindNames) {
    if (name == entry.Name) return entry.Kind;
  }
  return std::nullopt;
}

std::string TraceHeaderLine(const std::string& program, const std::vector<TraceFact>& facts) {
  Line line;
  line.Text("format", TraceFormatName).Number("version", TraceFormatVersion).Text("program", program);
  for (const auto& [name, text] : facts) line.Text(name.c_str(), text);
  return line.Str();
}

std::string TraceRecordLine(const TraceRecord& r) {
  Line line;
  line.Number("t", r.AtMs).Text("k", TraceKindName(r.Kind));
  switch (r.Kind) {
    case TraceKind::Open:
      line.Number("com", r.Com).Number("baud", r.Baud).Number("bits", r.DataBits);
      line.Text("parity", std::string(1, r.Parity)).Number("stop", r.StopBits).Flag("rtscts", r.FlowControl);
      break;
    case TraceKind::OpenFailed:
    case TraceKind::LineError:
      line.Number("com", r.Com).Text("why", r.Text);
      break;
    case TraceKind::Close:
    case TraceKind::Purge:
      line.Number("com", r.Com);
      break;
    case TraceKind::Baud:
      line.Number("com", r.Com).Number("baud", r.Baud);
      break;
    case TraceKind::Hold:
      line.Number("com", r.Com).Flag("on", r.On);
      break;
    case TraceKind::Tx:
    case TraceKind::Rx:
      line.Number("com", r.Com);
      if (r.Summarised()) {
        line.Number("n", static_cast<std::int64_t>(r.Length)).Text("sha256", r.Sha256);
      } else {
        line.Text("d", r.Bytes);
      }
      break;
    case TraceKind::Step:
      line.Number("step", r.Number.value_or(0));
      break;
    case TraceKind::Log:
      if (r.Number) {
        line.Number("id", *r.Number);
      } else {
        line.Null("id");
      }
      line.Text("text", r.Text);
      break;
    case TraceKind::Row:
      line.Number("com", r.Com).Text("text", r.Text);
      break;
    case TraceKind::Note:
      line.Text("text", r.Text);
      break;
    case TraceKind::End:
      line.Number("status", r.Number.value_or(0)).Text("verdict", r.Text);
      break;
  }
  return line.Str();
}

Trace ReadTrace(std::string_view text) {
  Trace trace;
  std::size_t pos = 0;
  int lineNumber = 0;
  bool header = true;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    const bool lastLine = end == std::string_view::npos || end + 1 == text.size();
    const std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    ++lineNumber;
    if (end == std::string_view::npos) {
      // The writer ends every record with its line end: a line without one was being written when
      // the run stopped.
      trace.Cut = true;
      break;
    }
    if (header) {
      const auto object = Parser(line).ParseObject();
      const std::string* format = object ? TextOf(*object, "format") : nullptr;
      if (!format || *format != TraceFormatName) throw TraceError("not a trace: its first line names no pelmora-trace format");
      const auto version = NumberOf(*object, "version");
      if (!version) throw TraceError("the trace names no format version");
      if (*version != TraceFormatVersion) {
        throw TraceError("the trace is in format version " + std::to_string(*version) + "; this program reads version " +
                         std::to_string(TraceFormatVersion));
      }
      trace.Version = static_cast<int>(*version);
      if (const std::string* program = TextOf(*object, "program")) trace.Program = *program;
      for (const auto& [name, value] : *object) {
        if (name == "format" || name == "version" || name == "program") continue;
        if (const auto* text = std::get_if<std::string>(&value)) trace.Facts.emplace_back(name, *text);
      }
      header = false;
      continue;
    }
    if (line.empty()) continue;
    const auto object = Parser(line).ParseObject();
    const auto record = object ? RecordOf(*object) : std::nullopt;
    if (!record) {
      if (lastLine) {
        trace.Cut = true;
        break;
      }
      throw TraceError("line " + std::to_string(lineNumber) + " of the trace is not a record");
    }
    trace.Records.push_back(*record);
  }
  if (header) throw TraceError(trace.Cut ? "the trace was cut inside its first line" : "the trace is empty");
  return trace;
}

Trace ReadTraceFile(const std::string& path) {
  std::string text;
  try {
    File file = File::OpenRead(path);
    std::size_t lineStart = 0;
    int lineNumber = 1;
    char chunk[65536];
    while (const std::size_t n = file.Read(chunk, sizeof chunk)) {
      const std::size_t from = text.size();
      text.append(chunk, n);
      for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        lineStart = i + 1;
        ++lineNumber;
      }
      if (text.size() - lineStart > MaxTraceRecordBytes) {
        throw TraceError(path + ": line " + std::to_string(lineNumber) + " of the trace is longer than " +
                         std::to_string(MaxTraceRecordBytes) + " bytes, more than any record");
      }
    }
  } catch (const EInOutError& e) {
    throw TraceError(e.what());
  }
  try {
    return ReadTrace(text);
  } catch (const TraceError& e) {
    throw TraceError(path + ": " + e.what());
  }
}
