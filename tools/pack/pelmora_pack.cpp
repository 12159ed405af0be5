// pelmora-pack: makes a flash utility from the program, the firmware HEX files and the build
// settings, and shows the settings of any utility.
#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command_line_parser.h"
#include "tools/pack/pack_command_line.h"

#include "messages/locale_text.h"
#include "messages/text_encoding.h"
#include "payload/integrity_check.h"
#include "payload/payload_builder.h"
#include "payload/payload_layout.h"
#include "payload/payload_presence.h"
#include "payload/program_mark.h"
#include "payload/trailer_codec.h"
#include "payload/trailer_dump.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"
#include "platform/program_arguments.h"
#include "platform/program_file.h"

namespace {

// These two statuses are the ones the epilogue in the help promises; keep them in step with it.
constexpr int ExitRefused = 2;
constexpr int ExitFailed = 1;

using Refused = PackRefused;

std::string Cp1252(const std::string& utf8, const char* what) { return PackCp1252(utf8, what); }

// The dump goes to a terminal: control characters are shown, not obeyed, and the texts leave in
// the locale's character set.
std::string Printable(const std::string& cp1252) {
  std::string out;
  for (const char c : cp1252) {
    // Without the cast a byte such as 0xE9 could be negative and would pass the test for control
    // characters. Escaping comes before the conversion to the locale, so it works on single
    // Windows-1252 bytes: 0x1B becomes the four characters \x1B.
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

// The size is checked before the buffer is allocated, so an oversized file is refused without
// taking memory for it.
std::vector<std::uint8_t> ReadWhole(const std::string& path) {
  File file = File::OpenRead(path);
  const std::int64_t size = file.Size();
  if (size > INT32_MAX) throw Refused(path + " is larger than a utility can carry");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // Read may deliver less than the size asked for earlier; cutting the vector to what arrived
  // keeps a tail of zero bytes out of the result.
  bytes.resize(file.Read(bytes.data(), bytes.size()));
  file.Close();
  return bytes;
}

// Only the last TrailerLength bytes are read, however large the utility is. The size test must
// come before the seek, which would otherwise aim before the start of a shorter file.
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
    // Turned into a refusal so that main ends with status 2 and names the file; left alone, it
    // would not reach the handler for refused input.
    throw Refused(path + " carries no payload: its trailer's lengths do not fit 31 bits");
  }
  for (const std::string& line : TrailerDumpLines(trailer)) std::cout << Printable(line) << '\n';
  return 0;
}

PackedHex ReadHex(const std::string& path, const char* what) {
  PackedHex hex;
  hex.Text = ReadWhole(path);
  hex.StoredName = Cp1252(std::filesystem::path(path).filename().string(), "The file name");
  hex.DosDate = FileDosDate(path);
  IntelHexChecker checker;
  checker.Feed(std::string_view(reinterpret_cast<const char*>(hex.Text.data()), hex.Text.size()));
  if (!checker.Finish()) {
    if (checker.HoldsNoData()) {
      throw Refused(std::string("The ") + what + " file " + path +
                    " holds no data records: it is an empty firmware, and the utility would refuse to flash it");
    }
    const std::string where = checker.FaultFound() == IntelHexChecker::Fault::NoEnd
                                  ? std::string()
                                  : " at line " + std::to_string(checker.FaultLine());
    throw Refused(std::string("The ") + what + " file " + path + " is not well-formed Intel HEX" + where + ": " +
                  IntelHexFaultText(checker.FaultFound()) + "; the utility would refuse to flash it");
  }
  return hex;
}

std::vector<std::uint8_t> ReadSound(const std::string& path) {
  std::vector<std::uint8_t> sound = ReadWhole(path);
  const auto tag = [&](std::size_t at, const char* text) {
    // The size test guards the memcmp: the tag at 8 needs 12 bytes, and a shorter or empty file
    // simply does not match.
    return sound.size() >= at + 4 && std::memcmp(sound.data() + at, text, 4) == 0;
  };
  if (!tag(0, "RIFF") || !tag(8, "WAVE")) {
    // The utility tells its payload by the sound's header: it would say it carries no firmware.
    throw Refused("The sound " + path + " is not a RIFF WAVE file; a utility made with it would report that it "
                  "carries no firmware");
  }
  // Tested after the header, so a file of the wrong kind is told so and not merely that its length
  // is off.
  if (sound.size() != static_cast<std::size_t>(SoundLength)) {
    throw Refused("The sound " + path + " has " + std::to_string(sound.size()) + " bytes; a utility carries exactly " +
                  std::to_string(SoundLength));
  }
  return sound;
}

// The bare program: a build of pelmora-flash that carries nothing yet. Anything else would make a
// file that runs nowhere, or one with a second payload stacked on the first.
std::vector<std::uint8_t> ReadBase(const std::string& path) {
  std::vector<std::uint8_t> base = ReadWhole(path);
  switch (ProgramImageKind(base)) {
    case ImageKind::NotAProgram:
      throw Refused("The base " + path + " is not a program for Linux or Windows; give a build of pelmora-flash");
    case ImageKind::OtherProgram:
      throw Refused("The base " + path + " is a program, but not a build of pelmora-flash");
    case ImageKind::PelmoraFlash: break;
  }
  if (CarriesPayload(path)) {
    throw Refused("The base " + path + " already carries a firmware; pack from the bare program (pelmora-flash as "
                  "installed)");
  }
  return base;
}

std::string DefaultBase() {
  const std::string self = ProgramFile();
  if (self.empty()) throw Refused("Cannot find this program's own directory; give --base");
  // pelmora-flash.exe beside pelmora-pack.exe on Windows, pelmora-flash beside pelmora-pack on Linux.
  const std::filesystem::path program(self);
  return (program.parent_path() / ("pelmora-flash" + program.extension().string())).string();
}

int Run(const std::vector<std::string>& args) {
  PackCommand command;
  cli::Parser parser = PackCommandParser(command);
  const auto& [out, base, sound, boot, main, product, dump, listCountries, noCountry, givenTrailer] = command;
  if (const auto status = parser.ParseOrAnswer(args, std::cout, std::cerr)) return *status;
  if (listCountries) {
    std::cout << CountryList();
    return 0;
  }
  if (dump) return Dump(*dump);
  if (!out) return parser.Refuse("no output given (-o OUT)", std::cerr);
  if (!product) return parser.Refuse("no product name given (--product TEXT: what the modem answers to ATI3)", std::cerr);
  if (!boot && !main) throw Refused("Nothing to flash: give --boot HEX, --main HEX or both");
  const bool anyCountry = std::find(givenTrailer.Countries.begin(), givenTrailer.Countries.end(), true) !=
                          givenTrailer.Countries.end();
  if (anyCountry && noCountry) throw Refused("--country and --no-country contradict each other");
  if (!anyCountry && !noCountry) {
    throw Refused("No --country given: the utility would refuse every modem that answers its country query. Give "
                  "the countries the build is for, or --no-country for a build meant only for modems stuck in their "
                  "boot loader");
  }
  PayloadTrailer trailer = givenTrailer;
  trailer.Ati3Response = Cp1252(*product, "The product name");

  PackOptions options;
  options.BaseBytes = ReadBase(base ? *base : DefaultBase());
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
  // A C program starts in the "C" locale; this call adopts the user's, and it has to precede any
  // text put into the locale's character set.
  std::setlocale(LC_ALL, "");
  try {
    return Run(ProgramArguments(argc, argv));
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
