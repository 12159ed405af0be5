// pelmora-pack: makes a flash utility from the program, the firmware HEX files and the build
// settings, and shows the settings of any utility.
#include <array>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line_parser.h"

#include "messages/locale_text.h"
#include "messages/text_encoding.h"
#include "payload/country_names.h"
#include "payload/integrity_check.h"
#include "payload/payload_format.h"
#include "payload/payload_builder.h"
#include "payload/payload_layout.h"
#include "payload/trailer_codec.h"
#include "payload/trailer_dump.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"

namespace {

constexpr int ExitRefused = 2;
constexpr int ExitFailed = 1;

constexpr const char* Description =
    "Makes a flash utility OUT: a copy of the program (default: pelmora-flash beside\n"
    "this tool) with the sound, the boot and main firmware as LZ archives, and the\n"
    "build settings behind it.\n";

constexpr const char* Epilogue = "Exit status: 0 done, 1 a file could not be read or written, 2 refused input.\n";

class Refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string Cp1252(const std::string& utf8, const char* what) {
  auto text = Utf8ToCp1252(utf8);
  if (!text) throw Refused(std::string(what) + " \"" + utf8 + "\" has characters Windows-1252 cannot hold");
  return *text;
}

// The dump goes to a terminal: control characters are shown, not obeyed, and the texts leave in
// the locale's character set.
std::string Printable(const std::string& cp1252) {
  std::string out;
  for (const char c : cp1252) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
      out += escaped;
    } else {
      out += c;
    }
  }
  return LocaleText::Current().FromCp1252(out);
}

std::vector<std::uint8_t> ReadWhole(const std::string& path) {
  File file = File::OpenRead(path);
  const std::int64_t size = file.Size();
  if (size > INT32_MAX) throw Refused(path + " is larger than a utility can carry");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  bytes.resize(file.Read(bytes.data(), bytes.size()));
  file.Close();
  return bytes;
}

int Dump(const std::string& path) {
  File file = File::OpenRead(path);
  if (file.Size() < static_cast<std::int64_t>(TrailerLength)) {
    throw Refused(path + " is shorter than a trailer (" + std::to_string(TrailerLength) + " bytes)");
  }
  std::array<std::uint8_t, TrailerLength> raw{};
  file.SeekFromEnd(TrailerLength);
  if (file.Read(raw.data(), raw.size()) != raw.size()) throw Refused(path + " ended while reading its trailer");
  PayloadTrailer trailer;
  try {
    trailer = DecodePayloadTrailer(raw);
  } catch (const EIntOverflow&) {
    throw Refused(path + " carries no payload: its trailer's lengths do not fit 31 bits");
  }
  for (const std::string& line : TrailerDumpLines(trailer)) std::cout << Printable(line) << '\n';
  return 0;
}

std::uint8_t LanguageByte(const std::string& code) {
  static const char* const codes[] = {"en", "de", "fr", "it", "es"};
  for (std::uint8_t i = 0; i < std::size(codes); ++i) {
    if (code == codes[i]) return i;
  }
  throw cli::UsageError("unknown language \"" + code + "\"; use en, de, fr, it or es");
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Index and name, one a line, as --list-countries shows them and an unknown name is answered.
std::string CountryList() {
  std::string list;
  for (std::size_t i = 0; i < CountryNames.size(); ++i) {
    char index[8];
    std::snprintf(index, sizeof index, "%3zu  ", i);
    list += index + Cp1252ToUtf8(std::string(CountryNames[i])) + '\n';
  }
  return list;
}

std::size_t CountryIndex(const std::string& given) {
  if (!given.empty() && given.find_first_not_of("0123456789") == std::string::npos) {
    if (given.size() <= 2 && std::stoi(given) < CountryCount) return static_cast<std::size_t>(std::stoi(given));
    throw cli::UsageError("country index " + given + " is outside 0-" + std::to_string(CountryCount - 1));
  }
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < CountryNames.size(); ++i) {
    if (!SameIgnoringCase(CountryNames[i], given)) continue;
    if (found) throw cli::UsageError("country \"" + given + "\" names several entries; give its index");
    found = i;
  }
  if (!found) throw cli::UsageError("unknown country \"" + given + "\"; the countries are\n" + CountryList());
  return *found;
}

PackedHex ReadHex(const std::string& path, const char* what) {
  PackedHex hex;
  hex.Text = ReadWhole(path);
  hex.StoredName = Cp1252(std::filesystem::path(path).filename().string(), "The file name");
  hex.DosDate = FileDosDate(path);
  if (!IntelHexCheck(std::string_view(reinterpret_cast<const char*>(hex.Text.data()), hex.Text.size()))) {
    throw Refused(std::string("The ") + what + " file " + path +
                  " is not well-formed Intel HEX; the utility would refuse to flash it");
  }
  return hex;
}

std::vector<std::uint8_t> ReadSound(const std::string& path) {
  std::vector<std::uint8_t> sound = ReadWhole(path);
  const auto tag = [&](std::size_t at, const char* text) {
    return sound.size() >= at + 4 && std::memcmp(sound.data() + at, text, 4) == 0;
  };
  if (!tag(0, "RIFF") || !tag(8, "WAVE")) throw Refused("The sound " + path + " is not a RIFF WAVE file");
  if (sound.size() != static_cast<std::size_t>(SoundLength)) {
    throw Refused("The sound " + path + " has " + std::to_string(sound.size()) + " bytes; a utility carries exactly " +
                  std::to_string(SoundLength));
  }
  return sound;
}

std::string DefaultBase() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw Refused("Cannot find this program's own directory; give --base");
  return (self.parent_path() / "pelmora-flash").string();
}

int Run(const std::vector<std::string>& args) {
  std::optional<std::string> out, base, sound, boot, main, product, dump;
  bool listCountries = false;
  PayloadTrailer trailer;
  cli::Parser parser("pelmora-pack",
                     {"pelmora-pack -o OUT [--base EXE] [--sound WAV] [--boot HEX] [--main HEX]",
                      "       --product TEXT [--boot-model M] [--main-model M] [--ignore-model]",
                      "       [--built-for TEXT] [--language en|de|fr|it|es] [--country C]...",
                      "pelmora-pack --dump FILE", "pelmora-pack --list-countries"});
  parser.Description = Description;
  parser.Epilogue = Epilogue;
  parser.VersionLines = {PayloadFormatLine()};
  const auto into = [](std::optional<std::string>& target) {
    return [&target](const std::string& value) { target = value; };
  };
  parser.Value("-o", "OUT", "the utility to write (replaced only once complete; made executable)", into(out));
  parser.Value("--base", "EXE", "the program to copy", into(base));
  parser.Value("--sound", "WAV",
               "the sound of the incorrect-utility exit, a WAVE file of exactly 27958 bytes (default: a "
               "built-in tone)",
               into(sound));
  parser.Value("--boot", "HEX", "the boot code, an Intel HEX file with a name of at most 12 characters", into(boot));
  parser.Value("--main", "HEX", "the main code, likewise", into(main));
  parser.Value("--product", "TEXT", "what the modem answers to ATI3 (at most 49 characters)", into(product));
  parser.Value("--boot-model", "M", "the model the boot code is for (at most 8 characters)",
               [&trailer](const std::string& v) { trailer.BootModel = Cp1252(v, "The boot model"); });
  parser.Value("--main-model", "M", "the model the main code is for (at most 8 characters)",
               [&trailer](const std::string& v) { trailer.MainModel = Cp1252(v, "The main model"); });
  parser.Switch("--ignore-model", "flash without comparing the modem's model",
                [&trailer] { trailer.IgnoreModel = true; });
  parser.Value("--built-for", "TEXT", "who the build is for, shown in the debug dump (at most 50 characters)",
               [&trailer](const std::string& v) { trailer.BuiltFor = Cp1252(v, "The built-for text"); });
  parser.Value("--language", "L", "the language of the messages: en, de, fr, it or es (default: en)",
               [&trailer](const std::string& v) { trailer.Language = LanguageByte(v); });
  parser.Value("--country", "C",
               "a country the build is allowed for, by name or index 0-49 (see --list-countries); repeatable",
               [&trailer](const std::string& v) { trailer.Countries[CountryIndex(v)] = true; });
  parser.Value("--dump", "FILE", "print the build settings of a utility", into(dump));
  parser.Switch("--list-countries", "print the countries --country takes, with their indexes",
                [&listCountries] { listCountries = true; });
  if (const auto status = parser.ParseOrAnswer(args, std::cout, std::cerr)) return *status;
  if (listCountries) {
    std::cout << CountryList();
    return 0;
  }
  if (dump) return Dump(*dump);
  if (!out) return parser.Refuse("no output given (-o OUT)", std::cerr);
  if (!product) return parser.Refuse("no product name given (--product TEXT: what the modem answers to ATI3)", std::cerr);
  trailer.Ati3Response = Cp1252(*product, "The product name");

  PackOptions options;
  options.BasePath = base ? *base : DefaultBase();
  if (sound) options.Sound = ReadSound(*sound);
  if (boot) options.Boot = ReadHex(*boot, "boot");
  if (main) options.Main = ReadHex(*main, "main");
  options.Trailer = trailer;
  if (boot && trailer.BootModel.empty() && !trailer.IgnoreModel) {
    std::cerr << "pelmora-pack: warning: without --boot-model or --ignore-model the boot code is never flashed\n";
  }
  WritePackedUtility(*out, options);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const Refused& e) {
    std::cerr << "pelmora-pack: " << LocaleText::Current().FromUtf8(e.what()) << '\n';
    return ExitRefused;
  } catch (const EPackError& e) {
    // The builder speaks of the texts as the trailer holds them.
    std::cerr << "pelmora-pack: " << LocaleText::Current().FromCp1252(e.what()) << '\n';
    return ExitRefused;
  } catch (const std::exception& e) {
    std::cerr << "pelmora-pack: " << LocaleText::Current().FromUtf8(e.what()) << '\n';
    return ExitFailed;
  }
}
