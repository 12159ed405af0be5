#include "frontends/record_target.h"

#include <cstring>

#include "messages/file_kinds.h"
#include "messages/own_text.h"
#include "messages/text_encoding.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"
#include "trace/trace_format.h"

namespace {

constexpr const char* TracingProgram = "pelmora-flash";

// Whether the file's first line is the header of a trace this program wrote.
bool IsOurTrace(const std::string& path) {
  std::string head;
  try {
    File file = File::OpenRead(path);
    char chunk[4096];
    while (head.find('\n') == std::string::npos && head.size() < sizeof chunk) {
      const std::size_t n = file.Read(chunk, sizeof chunk - head.size());
      if (n == 0) break;
      head.append(chunk, n);
    }
  } catch (const EInOutError&) {
    return false;
  }
  const std::size_t end = head.find('\n');
  if (end == std::string::npos) return false;
  try {
    const Trace trace = ReadTrace(head.substr(0, end + 1));
    return trace.Program == TracingProgram || trace.Program.rfind(std::string(TracingProgram) + " ", 0) == 0;
  } catch (const TraceError&) {
    return false;
  }
}

std::string ReasonOf(const EInOutError& e) { return e.Code != 0 ? std::strerror(e.Code) : e.what(); }

}  // namespace

std::string RecordTargetRefusal(const std::string& path, const std::string& firmware, const std::string& program) {
  if (IsNullDevice(path)) return {};
  const auto say = [](const char* english) { return Cp1252ToUtf8(Tr(english)); };
  if (const std::string kind = NonRegularFileKind(path); !kind.empty()) {
    return Fill(say(TrLater("it is {1}, not a file")), {SpokenFileKind(kind)});
  }
  if (!firmware.empty() && SameFile(path, firmware)) return say(TrLater("it is the firmware file"));
  if (!program.empty() && SameFile(path, program)) return say(TrLater("it is this program's own file"));
  try {
    if (FileExists(path) || IsSymbolicLink(path)) {
      if (FileSizeOf(path) != 0 && !IsOurTrace(path)) {
        return say(TrLater("it is not a trace of pelmora-flash (only a trace or an empty file is replaced)"));
      }
      File::OpenReadWrite(path).Close();
    } else {
      File::Create(path).Close();
    }
  } catch (const EInOutError& e) {
    return ReasonOf(e);
  }
  return {};
}
