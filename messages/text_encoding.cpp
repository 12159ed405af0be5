#include "messages/text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/exceptions.h"

namespace {

class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : Handle(iconv_open(to, from)) {
    if (Handle == reinterpret_cast<iconv_t>(-1)) {
      throw Exception(std::string("Windows-1252 conversion unavailable: ") + std::strerror(errno));
    }
  }
  ~IconvHandle() { iconv_close(Handle); }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  iconv_t Get() const { return Handle; }

 private:
  iconv_t Handle;
};

}  // namespace

std::string Cp1252ToUtf8(std::string_view text) {
  IconvHandle cd("UTF-8", "WINDOWS-1252");
  std::string out;
  // Every Windows-1252 byte needs at most three UTF-8 bytes.
  char buffer[3 * 256];
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t chunk = std::min<std::size_t>(256, text.size() - pos);
    char* in = const_cast<char*>(text.data() + pos);
    std::size_t inLeft = chunk;
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t rc = iconv(cd.Get(), &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    pos += chunk - inLeft;
    if (rc == static_cast<std::size_t>(-1)) {
      if (errno != EILSEQ) throw Exception(std::string("Windows-1252 conversion failed: ") + std::strerror(errno));
      // An undefined byte: glibc refuses it; show it as the replacement character.
      out += "\xEF\xBF\xBD";
      ++pos;
    }
  }
  return out;
}

std::optional<std::string> Utf8ToCp1252(std::string_view text) {
  IconvHandle cd("WINDOWS-1252", "UTF-8");
  // Never longer than the input: every character takes one byte here and at least one there.
  std::string out(text.size(), '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  if (iconv(cd.Get(), &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}
