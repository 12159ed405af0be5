/*
 * Defines the command line of pelmora-pack and the conversions its values need. PackCommandParser
 * fills the caller's PackCommand: paths and the product text are kept as typed, while build
 * settings go straight into its trailer in stored form, as Windows-1252 text, a language byte and
 * country flags. Values that cannot be converted are refused during parsing, as a UsageError for
 * an unknown language or country and as PackRefused for text outside the character set. Reading
 * files and writing the utility are left to the caller.
 */
#include "tools/pack/pack_command_line.h"

#include <cctype>
#include <cstdio>
#include <string_view>

#include "messages/languages.h"
#include "messages/text_encoding.h"
#include "payload/country_names.h"
#include "payload/payload_format.h"

namespace {

constexpr const char* Description =
    "Makes a flash utility OUT: a copy of the program (default: pelmora-flash beside\n"
    "this tool) with the sound, the boot and main firmware as LZ archives, and the\n"
    "build settings behind it.\n";

constexpr const char* Epilogue =
    "At least one of --boot and --main is needed, and --country (or --no-country).\n"
    "The base is the bare program: a build of pelmora-flash for Linux or Windows\n"
    "that carries no firmware yet.\n\n"
    "Exit status: 0 done, 1 a file could not be read or written, 2 refused input.\n";

// The codes of Languages: "en, de, fr, it or es" with the default separators, "en|de|fr|it|es" with "|".
std::string LanguageChoices(const char* between = ", ", const char* beforeLast = " or ") {
  std::string choices;
  for (std::size_t i = 0; i < Languages.size(); ++i) {
    // The first entry is tested before the last, so a list of one language would get no separator
    // at all.
    choices += (i == 0 ? "" : i + 1 == Languages.size() ? beforeLast : between) + std::string(Languages[i].Code);
  }
  return choices;
}

std::uint8_t LanguageByte(const std::string& code) {
  // LanguageIndexOf counts from 1 and keeps 0 for an unknown code, while the stored byte counts
  // from 0: index 1 is stored as 0, index 3 as 2.
  if (const int index = LanguageIndexOf(code); index != 0) return static_cast<std::uint8_t>(index - 1);
  throw cli::UsageError("unknown language \"" + code + "\"; use " + LanguageChoices());
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // Equal sizes are settled first, so the loop can index both texts with one counter.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The cast matters for letters above 127: tolower is undefined for a negative char other than
    // EOF.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::size_t CountryIndex(const std::string& given) {
  // Text made of digits alone is an index, anything else a name. The empty test is needed because
  // find_first_not_of finds nothing in an empty string either, and stoi would then throw an
  // exception of its own.
  if (!given.empty() && given.find_first_not_of("0123456789") == std::string::npos) {
    // The length is tested before stoi, so a long row of digits cannot overflow it. With 50
    // countries, "7" and "49" pass, while "50" and "100" are refused.
    if (given.size() <= 2 && std::stoi(given) < CountryCount) return static_cast<std::size_t>(std::stoi(given));
    throw cli::UsageError("country index " + given + " is outside 0-" + std::to_string(CountryCount - 1));
  }
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < CountryNames.size(); ++i) {
    if (!SameIgnoringCase(CountryNames[i], given)) continue;
    // The search runs on after a match to notice a second entry of the same name; picking the
    // first silently could allow the wrong country.
    if (found) throw cli::UsageError("country \"" + given + "\" names several entries; give its index");
    found = i;
  }
  if (!found) throw cli::UsageError("unknown country \"" + given + "\"; the countries are\n" + CountryList());
  return *found;
}

}  // namespace

// Refuses the whole text rather than replacing a character, so nothing is stored that differs from
// what was typed. what opens the message and names the setting.
std::string PackCp1252(const std::string& utf8, const char* what) {
  auto text = Utf8ToCp1252(utf8);
  if (!text) throw PackRefused(std::string(what) + " \"" + utf8 + "\" has characters Windows-1252 cannot hold");
  return *text;
}

std::string CountryList() {
  std::string list;
  for (std::size_t i = 0; i < CountryNames.size(); ++i) {
    char index[8];
    // Index 7 becomes "  7  ", so the names line up. The numbers are the positions CountryIndex
    // accepts, and its error for an unknown name prints this same list.
    std::snprintf(index, sizeof index, "%3zu  ", i);
    list += index + Cp1252ToUtf8(std::string(CountryNames[i])) + '\n';
  }
  return list;
}

cli::Parser PackCommandParser(PackCommand& c) {
  cli::Parser parser("pelmora-pack",
                     {"pelmora-pack -o OUT [--base EXE] [--sound WAV] [--boot HEX] [--main HEX]",
                      "       --product TEXT [--boot-model M] [--main-model M] [--ignore-model]",
                      "       [--built-for TEXT] [--language " + LanguageChoices("|", "|") + "]",
                      "       (--country C... | --no-country)",
                      "pelmora-pack --dump FILE", "pelmora-pack --list-countries"});
  parser.Description = Description;
  parser.Epilogue = Epilogue;
  parser.VersionLines = {PayloadFormatLine()};
  const auto into = [](std::optional<std::string>& target) {
    // target is a member of c, not a copy, so c must outlive the parser. A setting that was not
    // given stays an empty optional, which the caller can tell from one given as empty text.
    return [&target](const std::string& value) { target = value; };
  };
  PayloadTrailer& trailer = c.Trailer;
  parser.Value("-o", "OUT", "the utility to write (replaced only once complete; made executable)", into(c.Out));
  parser.Value("--base", "EXE", "the program to copy", into(c.Base));
  parser.Value("--sound", "WAV",
               "the sound of the incorrect-utility exit, a WAVE file of exactly 27958 bytes (default: a "
               "built-in tone)",
               into(c.Sound));
  parser.Value("--boot", "HEX", "the boot code, an Intel HEX file with a name of at most 12 characters", into(c.Boot));
  parser.Value("--main", "HEX", "the main code, likewise", into(c.Main));
  parser.Value("--product", "TEXT", "what the modem answers to ATI3 (at most 49 characters)", into(c.Product));
  parser.Value("--boot-model", "M", "the model the boot code is for (at most 8 characters)",
               [&trailer](const std::string& v) { trailer.BootModel = PackCp1252(v, "The boot model"); });
  parser.Value("--main-model", "M", "the model the main code is for (at most 8 characters)",
               [&trailer](const std::string& v) { trailer.MainModel = PackCp1252(v, "The main model"); });
  parser.Switch("--ignore-model", "flash without comparing the modem's model",
                [&trailer] { trailer.IgnoreModel = true; });
  parser.Value("--built-for", "TEXT", "who the build is for, shown in the debug dump (at most 50 characters)",
               [&trailer](const std::string& v) { trailer.BuiltFor = PackCp1252(v, "The built-for text"); });
  parser.Value("--language", "L", "the language of the messages: " + LanguageChoices() + " (default: en)",
               [&trailer](const std::string& v) { trailer.Language = LanguageByte(v); });
  parser.Value("--country", "C",
               "a country the build is allowed for, by name or index 0-49 (see --list-countries); repeatable",
               [&trailer](const std::string& v) { trailer.Countries[CountryIndex(v)] = true; });
  parser.Switch("--no-country",
                "build for modems stuck in their boot loader alone, which skip the country check (no --country)",
                [&c] { c.NoCountry = true; });
  // This and --list-countries only record the request; the parser does not act on them.
  parser.Value("--dump", "FILE", "print the build settings of a utility", into(c.Dump));
  parser.Switch("--list-countries", "print the countries --country takes, with their indexes",
                [&c] { c.ListCountries = true; });
  return parser;
}
