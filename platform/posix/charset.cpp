#include "platform/charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>

#include "platform/exceptions.h"

namespace {

class Converter {
 public:
  explicit Converter(const std::string& to) : Handle(iconv_open((to + "//TRANSLIT").c_str(), "UTF-8")) {
    if (Handle == reinterpret_cast<iconv_t>(-1)) {
      throw Exception("no conversion from UTF-8 to " + to + ": " + std::strerror(errno));
    }
  }
  ~Converter() { iconv_close(Handle); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  iconv_t Get() const { return Handle; }

 private:
  iconv_t Handle;
};

}  // namespace

std::string LocaleCharset() { return nl_langinfo(CODESET); }

void CheckCharsetConversion(const std::string& charset) { Converter check(charset); }

std::string ConvertFromUtf8(std::string_view text, const std::string& charset) {
  Converter cd(charset);
  std::string out;
  // A transliteration can be longer than its character ("EUR" for the euro sign).
  char buffer[1024];
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  while (true) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    // The final call with no input writes out any shift state the target keeps.
    const std::size_t rc = inLeft > 0 ? iconv(cd.Get(), &in, &inLeft, &outPtr, &outLeft)
                                      : iconv(cd.Get(), nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (rc != static_cast<std::size_t>(-1)) {
      if (inLeft == 0 && outPtr == buffer) break;
      continue;
    }
    if (errno == E2BIG) continue;
    if (errno != EILSEQ && errno != EINVAL) throw Exception(std::string("text conversion failed: ") + std::strerror(errno));
    // A character the target cannot even transliterate, a byte that is not UTF-8, or a character
    // cut short: one question mark for it, and the rest goes on.
    out += '?';
    do {
      ++in;
      --inLeft;
    } while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
  }
  return out;
}
