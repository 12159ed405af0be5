// Every catalogue entry byte for byte, and the spacing that callers build lines from.
#include "messages/message_catalog.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <string>

#include "platform/exceptions.h"

namespace {

// The expected texts are written here as UTF-8 and turned into Windows-1252 on the test's own
// path (glibc's converter in the other direction), so a wrong escape in the table shows up.
std::string ToCp1252(const std::string& utf8) {
  // iconv_open takes the target set first and the source second. It reports failure as the value
  // -1 cast to iconv_t, not as a null pointer.
  iconv_t cd = iconv_open("WINDOWS-1252", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no converter");
  // The UTF-8 length is always enough room: a Windows-1252 character takes one byte, and the same
  // character in UTF-8 takes at least one.
  std::string out(utf8.size(), '\0');
  // iconv wants a pointer to non-const char for its input, though it only reads from it; the cast
  // is there for the signature.
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  // iconv moves both pointers forward and counts both lengths down as it goes. The pointers are
  // therefore copies, and outLeft afterwards tells how much of the buffer was not used.
  const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  // Closed before the result is looked at, so that the throw below does not leak the converter.
  iconv_close(cd);
  // Covers both a character with no Windows-1252 byte and malformed UTF-8 in the table. The text
  // is in the message because the exception alone would not tell which language of the row is
  // meant.
  if (rc == static_cast<std::size_t>(-1)) throw std::runtime_error("not representable: " + utf8);
  // Cuts off the unused tail, which would otherwise stay as NUL bytes and break the comparison.
  // "Terminé." is 9 bytes in UTF-8 and 8 when converted, so outLeft is 1 and the size becomes 9 -
  // 1 = 8.
  out.resize(out.size() - outLeft);
  return out;
}

// One message with its expected texts. The place in Texts is the catalogue's language number less
// one, so the order of the languages is part of the test. A row must give all of them: a place
// left out would be a null pointer, which ToCp1252 cannot turn into a string.
struct Row {
  MessageId Id;
  std::array<const char*, LanguageCount> Texts;  // English, German, French, Italian, Spanish
};

// The texts are compared exactly, so spelling, punctuation, doubled spaces and spaces at either
// end all count. A change to a text has to be made both here and in the catalogue, or the row
// fails. The file must stay saved as UTF-8, because ToCp1252 reads the literals as such.
const Row Rows[] = {
    {msgDebugActive,
     {"Debug mode is active.",
      "Debug-Modus aktiviert.",
      "Le mode DEBUG est actif.",
      "Il modulo per eliminazione errori (debug) e' attivo.",
      "Esta activo el modo de debug."}},
    {msgPressFlash,
     {"Press the FLASH! button to begin flashing the currently selected modem.",
      "Drücken Sie den FLASH! Button um das ausgewählte Modem zu flashen.",
      "Appuyez sur le bouton FLASH! pour commencer à flasher le modem sélectionné.",
      "Premere il pulsante FLASH! per far lampeggiare il modem correntemente selezionato.",
      "Apriete el boton de FLASH! para comensar a revelar la selecsion."}},
    {msgEnsureSelected,
     {"Ensure that the correct modem is selected, and press the FLASH! button.",
      "Stellen Sie sich sicher, dass das richtige Modem ausgewählt wurde und klicken Sie anschliessend auf den \"FLASH!\" Button.",
      "Vérifiez que le modem sélectionné est le bon, et appuyez sur FLASH!",
      "Assicurarsi che sia selezionato il modem corretto e premere FLASH!",
      "Este seguro que la selecsion de modem este corecto, entonse apriete el FLASH!"}},
    {msgNoModemsToFlash,
     {"No modems found to FLASH.",
      "Kein flashbares Modem gefunden.",
      "Aucun modem trouvé qui puisse être flashé.",
      "Nessun modem sta lampeggiando.",
      "No encuentro modem para FLASH."}},
    {msgEnsureInstalled,
     {"Ensure that you have your modem installed and press the \"Start Over\" button.",
      "Stellen Sie sicher, dass Ihr Modem eingeschalten ist und klicken Sie anschlieesend auf den Button \"Start Over\".",
      "Vérifiez que votre modem est installé et pressez le bouton \"Start Over\".",
      "Assicurarsi che il suo modem e' installato e premere il pulsante \"Start Over\".",
      "Aseguresé que el modem este ionstalado y apriete el boton de \"Start Over\"."}},
    {msgIntegrityPassed,
     {"Flash data integrity check passed.",
      "Keine Fehler beim überprüfen der Flash-Daten gefunden.",
      "Le test d'intégrité des données flashées a réussi.",
      "Controllo dei dati \"flash\" passato.",
      "Dato del \"flash\" paso el verificación del integridad."}},
    {msgIntegrityFailed,
     {"Flash data integrity check failed.  Failure code ",
      "Beim überprüfen der Flash-Daten ist ein Fehler aufgetreten.  Der Fehlercode lautet  ",
      "Le test d'intégrité des données flashées a échoué.  Code d'erreur ",
      "Controllo dei dati \"Flash\" fallito.  Codice di fallimento ",
      "Dato del \"flash\" falló el verificación del integridad.  Verificación Código "}},
    {msgFlashingBoot,
     {"Flashing boot code...",
      "Bootcode wird geflasht...",
      "Flash du code de boot...",
      "Lampeggiamento codice \"Boot\"...",
      "Flashing boot código..."}},
    {msgCheckingIntegrity,
     {"Checking modem integrity...",
      "Überprüfe die Flash-Daten...",
      "Test d'intégrité du modem...",
      "Controllo dell'integrita' del modem...",
      "Verificando integridad del modem..."}},
    {msgProgrammingFailed,
     {"Flash programming was not successful.",
      "Das flashen war nicht erfolgreich.",
      "La programmation par flash a échoué.",
      "Il programma del \"Flash\" non ha avuto successo.",
      "Programación del \"flash\" no comenso."}},
    {msgFlashingMain,
     {"Flashing main code...",
      "Der Hauptcode wird nun geflasht...",
      "Flash du code principal...",
      "Lampeggiamento codice principale...",
      "Código principal \"flashing\"..."}},
    {msgRewritingNvram,
     {"Rewriting NVRAM templates 0 and 1...",
      "NVRAM Speicher 0 und 1 werden geschrieben...",
      "Réécriture des réglages 0 et 1 du modem...",
      "Riscrivere maschera NVRAM 0 e 1...",
      "Escribiendo de nuero el templet del NVRAM 0 y 1..."}},
    {msgResettingModem,
     {"Resetting modem...",
      "Modem zurücksetzen...",
      "Redémarrage du modem...",
      "Reset automatico del modem...",
      "Recomponiendo el modem..."}},
    {msgFailure,
     {"Failure...",
      "Fehler...",
      "Echec...",
      "Fallimento...",
      "Fracasó..."}},
    {msgComplete,
     {"Complete.",
      "Fertig.",
      "Terminé.",
      "Completo.",
      "Completo."}},
    {msgUploadSent,
     {"Flash file upload sent successfully.",
      "Code wurde erfolgreich geflasht.",
      "L'envoi du fichier de flash a réussi.",
      "Il \"Flash file\" caricato inviato con successo.",
      "Fila del \"flash\" que mando trenes buen resultado."}},
    {msgUploadFailed,
     {"Flash file upload did not complete successfully.",
      "Beim flashen des Codes ist ein Fehler aufgetreten.",
      "L'envoi du fichier de flash a échoué.",
      "Il \"Flash file\" caricato non e' stato completato con successo.",
      "Fila del \"flash\" no completó."}},
    {msgUtilityInitialized,
     {" flash utility initialized...",
      " Flash-Utility wird initialisiert...",
      " utilitaire de flash démarré...",
      " utilita \"Flash\" inizializzata...",
      " comensando el utilidad de Flash..."}},
    {msgEnteringFlashMode,
     {"Entering FLASH mode on COM",
      "Starte die Flash-Phase an COM",
      "Passage en mode FLASH sur le port COM",
      "Accesso al modulo \"Flash\" su COM",
      "Poniendo FLASH modo en COM"}},
    {msgNoFlashCapability,
     {"Modem does not support FLASH capability.",
      "Das angeschlossene Modem ist kein FLASH-Modem.",
      "Ce modem n'accepte pas les commandes de flash.",
      "Il modem non sostiene la capacita' \"Flash\".",
      "Modem no sostiene el capabilidad de Flash."}},
    {msgCannotOpenPort,
     {"Could not open COM port -- aborting.",
      "COM-Port kann nicht geöffnet werden -- Abbruch.",
      "Impossible d'ouvrir le port de communication -- Fin du programme.",
      "Non si puo' aprire l'uscita COM -- abortire.",
      "Parando, no podia encontrar el porte de COM."}},
    {msgWrongProductCode,
     {"This application does not work with this modem product code.",
      "Das Modem benötigt nicht das Flash-Update #1 -- Abbruch.",
      "Flash du code n°1.",
      "Modem non necessita dell'aggiornamento Flash #1.",
      "Modem no necesita actualización de Flash #1."}},
    {msgNeedsUpdate1,
     {"Modem needs flash update #1.",
      "Das Modem benötigt das Flash-Update #1.",
      "Le modem nécessite le flash du code n°1.",
      "Modem necessita dell'aggiornamento Flash #1.",
      "Modem necesita actualzación de Flash #1."}},
    {msgNotRespondingAbort,
     {"Modem not responding -- aborting.",
      "Das angeschlossene Modem reagiert nicht -- Abbruch.",
      "Le modem ne répond pas -- Fin du programme.",
      "Modem non risponde -- abortire",
      "Modem no esta respondiendo -- finalizando."}},
    {msgProgrammingFlashrom,
     {"Programming FLASHROM on COM",
      "Programmiere FLASHROM...",
      "Programmation de la mémoire de flash sur COM",
      "Programmare FLASHROM su COM",
      "Programando FLASHROM en COM"}},
    {msgNotResponding,
     {"Modem is not responding...",
      "Das angeschlossene Modem reagiert nicht...",
      "Le modem ne répond pas...",
      "Modem non risponde...",
      "Modem no esta respondiendo..."}},
    {msgCommandMode,
     {"Modem is in command mode...",
      "Das Modem befindet sich im Befehlsmodus...",
      "Le modem est en mode commande...",
      "Modem in stato comando...",
      "Modem en el modo de mandar..."}},
    {msgStartingModemCode,
     {"Modem responded correctly -- starting modem code.",
      "Das Modem antwortet korrekt -- starte den Code.",
      "Le modem répond correctement.  Démarrage du modem.",
      "Il modem ha risposto correttamente -- inizia il codice del modem.",
      "Modem respondio correctamente -- comendando el codigo de modem."}},
    {msgCodeCorrupt,
     {"Modem code is corrupt.",
      "Der Flash-Code ist beschädigt.",
      "Le code du modem est endommagé.",
      "Il codice del modem e' rovinato.",
      "El código del modem esta corrompido."}},
    {msgNoDevice,
     {"No device present on COM",
      "Kein Gerät gefunden an COM",
      "Pas de périphérique détecté sur COM",
      "Nessun apparecchio e' presente su COM",
      "El artifacto no esta presente en el COM"}},
    {msgDevicePresent,
     {"Device present on COM",
      "Ein Gerät wurde gefunden an COM",
      "Périphérique détecté sur COM",
      "Apparecchio presente su COM",
      "El artifacto esta presente en el COM"}},
    {msgInFlashMode,
     {"Modem is in flash mode... resetting COM",
      "Das Modem an COMx befindet sich im Flash-Modus... zurücksetzen",
      "Le modem sur COMx est en mode flash... Redémarrage.",
      "Modem su COMx in stato \"flash\"... si riassetta.",
      "Modem en COMx esta en el modo recomponiendo de flash."}},
    {msgCodeCorruptOnPort,
     {"Modem code is corrupt on COM",
      "Der Flash-Code an COMx ist beschädigt",
      "Le code du modem sur COMx est endommagé.",
      "Codice del modem su COMx e' rovinato.",
      "El codigo del modem en COMx esta corrompido."}},
    {msgCodeMissingOnPort,
     {"Modem code is missing on COM",
      "Flash-Code an COMx nicht gefunden.",
      "Le code du modem sur COMx est absent.",
      "Il codice modem su COMx e' mancante.",
      "El codigo del modem no esta presente en COMx."}},
    {msgModemFound,
     {" modem found.",
      " modem found.",
      " modem found.",
      " modem found.",
      " modem found."}},
    {msgNoModemFound,
     {"No modem found.",
      "No modem found.",
      "No modem found.",
      "No modem found.",
      "No modem found."}},
    {msgModemIsNotA,
     {"Modem is not a ",
      "Modem is not a ",
      "Modem is not a ",
      "Modem is not a ",
      "Modem is not a "}},
};

// Stops the build when a message is added to the catalogue without a row here, or the other way
// round. It compares numbers only; a row entered twice in place of another shows up through the
// test names, which must be unique.
static_assert(std::size(Rows) == MessageCount);

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Row.
// Without it, a failure would print the raw bytes of the row, which are mostly pointers.
void PrintTo(const Row& row, std::ostream* os) { *os << "row " << int(row.Id); }

// Needs no members, as the row arrives through GetParam and the tests share no state.
class CatalogRow : public testing::TestWithParam<Row> {};

TEST_P(CatalogRow, EveryLanguageHasExactBytes) {
  const Row& row = GetParam();
  // Languages count from 1 and the array from 0: language 2, German, is compared with Texts[1].
  for (int language = 1; language <= LanguageCount; ++language) {
    // EXPECT rather than ASSERT, so one wrong language does not hide the others of the same row.
    // The message adds the numbers because the two strings may differ by a single byte that a
    // terminal does not show.
    EXPECT_EQ(LookupMessage(row.Id, language), ToCp1252(row.Texts[static_cast<std::size_t>(language - 1)]))
        << "row " << int(row.Id) << " language " << language;
  }
}

// Makes a separate test of each row, so a failure names its message and a single row can be run
// alone with a filter.
INSTANTIATE_TEST_SUITE_P(AllRows, CatalogRow, testing::ValuesIn(Rows),
                         [](const testing::TestParamInfo<Row>& info) {
                           // The name is built from the number, as in Row6. GoogleTest refuses
                           // duplicate names, so a repeated id is noticed when the tests are
                           // registered.
                           return "Row" + std::to_string(int(info.param.Id));
                         });

// Here the expected bytes are spelled out by hand, so these checks depend neither on iconv nor on
// how this source file is encoded.
TEST(MessageCatalog, AccentsAreSingleWindows1252Bytes) {
  EXPECT_EQ(LookupMessage(msgNoDevice, 2), "Kein Ger\xE4t gefunden an COM");
  // The literal is split because a hex escape takes in all hex digits that follow: unsplit, the
  // "be" after \xDC would be read as part of the number. The same goes for the 1 after \xB0 below,
  // while the t after \xE4 above is no hex digit and needs no split.
  EXPECT_EQ(LookupMessage(msgCheckingIntegrity, 2), "\xDC" "berpr\xFC" "fe die Flash-Daten...");
  EXPECT_EQ(LookupMessage(msgWrongProductCode, 3), "Flash du code n\xB0" "1.");
  EXPECT_EQ(LookupMessage(msgFailure, 5), "Fracas\xF3...");
}

// Some entries are only part of a line, and the caller adds a number or a name. These checks build
// such lines whole, because a space lost or added at the joint is easy to overlook in the table.
TEST(MessageCatalog, CompletedLinesKeepTheirSpacing) {
  // German row 6 ends in two spaces; the caller's " " makes three before the code.
  EXPECT_EQ(LookupMessage(msgIntegrityFailed, 2) + " " + std::to_string(-1),
            "Beim \xFC" "berpr\xFC" "fen der Flash-Daten ist ein Fehler aufgetreten.  Der Fehlercode lautet   -1");
  // The English entry ends in one space, so with the caller's there are two before the code, one
  // fewer than in German.
  EXPECT_EQ(LookupMessage(msgIntegrityFailed, 1) + " " + std::to_string(-1),
            "Flash data integrity check failed.  Failure code  -1");
  // The model name goes before one entry and after the other, so both joints are checked in all
  // languages.
  for (int language = 1; language <= LanguageCount; ++language) {
    const std::string line = "PM56K" + LookupMessage(msgUtilityInitialized, language);
    // "PM56K" fills places 0 to 4, so place 5 must be the space that the entry itself brings.
    EXPECT_EQ(line.substr(0, 6), "PM56K ") << language;
    // Place 6 is the first letter of the text, f in English and u in French. A space there would
    // mean that the entry starts with two.
    EXPECT_NE(line[6], ' ') << language;
    // The entry ends in its own space, so the name follows directly. The expected line is English
    // for all languages, as the catalogue holds the same text for each.
    EXPECT_EQ(LookupMessage(msgModemIsNotA, language) + "PM56K.", "Modem is not a PM56K.");
  }
  // Two spaces follow the first full stop, in the middle of the entry, where they are easily lost
  // when the text is edited.
  EXPECT_EQ(LookupMessage(msgStartingModemCode, 3), "Le modem r\xE9pond correctement.  D\xE9marrage du modem.");
}

// Covers messages whose text is the same in several languages. Italian and Spanish share one word
// for msgComplete, and three entries are English throughout.
TEST(MessageCatalog, SharedTexts) {
  EXPECT_EQ(LookupMessage(msgComplete, 5), "Completo.");
  EXPECT_EQ(LookupMessage(msgComplete, 4), LookupMessage(msgComplete, 5));
  for (MessageId id : {msgModemFound, msgNoModemFound, msgModemIsNotA}) {
    // Starts at 2 because language 1 is what the others are compared with.
    for (int language = 2; language <= LanguageCount; ++language) {
      EXPECT_EQ(LookupMessage(id, language), LookupMessage(id, 1)) << int(id) << " " << language;
    }
  }
}

// Numbers outside the catalogue must raise ERangeError, not return an empty text or read past the
// table.
TEST(MessageCatalog, OutOfRangeIsARangeError) {
  struct Case {
    // A plain int, not a MessageId, so that the cases can hold numbers that belong to no message.
    int Id;
    int Language;
  };
  // The valid languages are 1 to 5, so 0 and 6 are the nearest wrong values on either side; 256
  // and -1 lie further out. For the id, -1 and MessageCount do the same. Only one of the two
  // numbers is wrong in each case, so the error can't come from the other.
  const Case cases[] = {{msgComplete, 0}, {msgComplete, 6}, {msgComplete, 256}, {msgComplete, -1},
                        {-1, 1},          {MessageCount, 1}};
  for (const Case& c : cases) {
    // The pair is printed on failure because the loop runs all the cases through this one line.
    EXPECT_THROW(LookupMessage(c.Id, c.Language), ERangeError) << c.Id << " " << c.Language;
  }
}

}  // namespace
