#include "payload/trailer_dump.h"

#include <string>

#include "messages/languages.h"
#include "payload/country_names.h"

std::string TrailerLanguageName(std::uint8_t language) {
  if (language < Languages.size()) return std::string(Languages[language].Name);
  // No build carries such a byte (the first message lookup refuses it); the dump of a foreign
  // file still says what is there.
  return std::to_string(language);
}

std::vector<std::string> TrailerDumpLines(const PayloadTrailer& t) {
  std::string countries;
  for (std::size_t i = 0; i < t.Countries.size(); ++i) {
    if (t.Countries[i]) countries += CountryNames[i];
  }
  return {
      "Boot Length  = " + std::to_string(t.BootLength),
      "Main Length  = " + std::to_string(t.MainLength),
      "Boot Model   = " + t.BootModel,
      "Main Model   = " + t.MainModel,
      std::string("Ignore Model = ") + (t.IgnoreModel ? "True" : "False"),
      "Built For    = " + t.BuiltFor,
      "ATI3 Response= " + t.Ati3Response,
      "Language     = " + TrailerLanguageName(t.Language),
      "Countries    = " + countries,
  };
}
