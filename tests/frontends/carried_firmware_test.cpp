// --info for a person: the labels line up in the language of the texts, the values as carried.
#include "frontends/carried_firmware.h"

#include <gtest/gtest.h>

#include "messages/languages.h"
#include "messages/own_text.h"

namespace {

// Checks the two renderings of carried firmware: CarriedFirmwareText for a person, in the current
// text language, and CarriedFirmwareFacts for the trace, in English. Firmware() makes one sample
// with a damaged main code and no boot code, so the lines for missing and failed parts show too.
CarriedFirmware Firmware() {
  CarriedFirmware f;
  f.Path = "utility";
  f.Trailer.Ati3Response = "STRATA56";
  f.Trailer.MainModel = "P56M";
  f.Trailer.BuiltFor = "Shop 7";
  f.Trailer.Language = 1;  // German
  f.Members.push_back({"main", "P56M", 1000, "ab12", IntegrityFailure::NotAnArchive});
  return f;
}

TEST(CarriedFirmwareText, LinesUpItsLabelsInTheLanguageOfTheTexts) {
  EXPECT_EQ(CarriedFirmwareText(Firmware()),
            "Product:     STRATA56\n"
            "Boot code:   not carried\n"
            "Main code:   for model P56M, 1000 bytes, SHA-256 ab12, damaged, failure code -3\n"
            "Model check: yes\n"
            "Language:    German\n"
            "Countries:   none (only for modems stuck in their boot loader)\n"
            "Built for:   Shop 7\n");
  // The text language is shared state. It is set only around the call and put back to English at
  // once, so later tests are not affected.
  SetTextLanguage(LanguageIndexOf("de"));
  const std::string german = CarriedFirmwareText(Firmware());
  SetTextLanguage(EnglishIndex);
  EXPECT_EQ(german,
            "Produkt:       STRATA56\n"
            "Bootcode:      nicht enthalten\n"
            "Hauptcode:     für Modell P56M, 1000 Bytes, SHA-256 ab12, beschädigt, Fehlercode -3\n"
            "Modellprüfung: ja\n"
            "Sprache:       German\n"
            "Länder:        keine (nur für Modems, die in ihrem Bootloader festhängen)\n"
            "Gebaut für:    Shop 7\n");
  // The trace's facts stay English whatever the language.
  SetTextLanguage(LanguageIndexOf("de"));
  const auto facts = CarriedFirmwareFacts(Firmware());
  SetTextLanguage(EnglishIndex);
  // The last fact is the damaged main code; its words match the English text although German is
  // set.
  EXPECT_EQ(facts.back().second, "1000 bytes, SHA-256 ab12, damaged, failure code -3");
}

}  // namespace
