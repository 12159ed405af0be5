/*
 * Looks up a program text by message number and language in a table fixed at compile time. Each
 * row is one message and each column one language, so two array indexes find the text, with no
 * search and no fallback to another language; a row without translations repeats its text in all
 * columns, as rows 34 to 36 do. Gaps in the table are found while compiling and bad indexes at
 * each call, but the order of rows and columns has to be kept by hand. The result is Windows-1252,
 * which LocaleText::FromCp1252 converts for output.
 */
#include "messages/message_catalog.h"

#include <array>

#include "platform/exceptions.h"

namespace {

// Rows in MessageId order; columns English, German, French, Italian, Spanish. Windows-1252 bytes;
// a literal is split behind an escape so that the next letter is not read as a hex digit.
// Spaces at the edges belong to the texts: callers append numbers and names directly.
constexpr std::array<std::array<const char*, LanguageCount>, MessageCount> MessageCatalog = {{
    // 0 msgDebugActive
    {"Debug mode is active.",
     "Debug-Modus aktiviert.",
     "Le mode DEBUG est actif.",
     "Il modulo per eliminazione errori (debug) e' attivo.",
     "Esta activo el modo de debug."},
    // 1 msgPressFlash
    {"Press the FLASH! button to begin flashing the currently selected modem.",
     "Dr\xFC" "cken Sie den FLASH! Button um das ausgew\xE4hlte Modem zu flashen.",
     "Appuyez sur le bouton FLASH! pour commencer \xE0 flasher le modem s\xE9lectionn\xE9.",
     "Premere il pulsante FLASH! per far lampeggiare il modem correntemente selezionato.",
     "Apriete el boton de FLASH! para comensar a revelar la selecsion."},
    // 2 msgEnsureSelected
    {"Ensure that the correct modem is selected, and press the FLASH! button.",
     "Stellen Sie sich sicher, dass das richtige Modem ausgew\xE4hlt wurde und klicken Sie anschliessend auf den \"FLASH!\" Button.",
     "V\xE9rifiez que le modem s\xE9lectionn\xE9 est le bon, et appuyez sur FLASH!",
     "Assicurarsi che sia selezionato il modem corretto e premere FLASH!",
     "Este seguro que la selecsion de modem este corecto, entonse apriete el FLASH!"},
    // 3 msgNoModemsToFlash
    {"No modems found to FLASH.",
     "Kein flashbares Modem gefunden.",
     "Aucun modem trouv\xE9 qui puisse \xEAtre flash\xE9.",
     "Nessun modem sta lampeggiando.",
     "No encuentro modem para FLASH."},
    // 4 msgEnsureInstalled
    {"Ensure that you have your modem installed and press the \"Start Over\" button.",
     "Stellen Sie sicher, dass Ihr Modem eingeschalten ist und klicken Sie anschlieesend auf den Button \"Start Over\".",
     "V\xE9rifiez que votre modem est install\xE9 et pressez le bouton \"Start Over\".",
     "Assicurarsi che il suo modem e' installato e premere il pulsante \"Start Over\".",
     "Asegures\xE9 que el modem este ionstalado y apriete el boton de \"Start Over\"."},
    // 5 msgIntegrityPassed
    {"Flash data integrity check passed.",
     "Keine Fehler beim \xFC" "berpr\xFC" "fen der Flash-Daten gefunden.",
     "Le test d'int\xE9grit\xE9 des donn\xE9" "es flash\xE9" "es a r\xE9ussi.",
     "Controllo dei dati \"flash\" passato.",
     "Dato del \"flash\" paso el verificaci\xF3n del integridad."},
    // 6 msgIntegrityFailed
    {"Flash data integrity check failed.  Failure code ",
     "Beim \xFC" "berpr\xFC" "fen der Flash-Daten ist ein Fehler aufgetreten.  Der Fehlercode lautet  ",
     "Le test d'int\xE9grit\xE9 des donn\xE9" "es flash\xE9" "es a \xE9" "chou\xE9.  Code d'erreur ",
     "Controllo dei dati \"Flash\" fallito.  Codice di fallimento ",
     "Dato del \"flash\" fall\xF3 el verificaci\xF3n del integridad.  Verificaci\xF3n C\xF3" "digo "},
    // 7 msgFlashingBoot
    {"Flashing boot code...",
     "Bootcode wird geflasht...",
     "Flash du code de boot...",
     "Lampeggiamento codice \"Boot\"...",
     "Flashing boot c\xF3" "digo..."},
    // 8 msgCheckingIntegrity
    {"Checking modem integrity...",
     "\xDC" "berpr\xFC" "fe die Flash-Daten...",
     "Test d'int\xE9grit\xE9 du modem...",
     "Controllo dell'integrita' del modem...",
     "Verificando integridad del modem..."},
    // 9 msgProgrammingFailed
    {"Flash programming was not successful.",
     "Das flashen war nicht erfolgreich.",
     "La programmation par flash a \xE9" "chou\xE9.",
     "Il programma del \"Flash\" non ha avuto successo.",
     "Programaci\xF3n del \"flash\" no comenso."},
    // 10 msgFlashingMain
    {"Flashing main code...",
     "Der Hauptcode wird nun geflasht...",
     "Flash du code principal...",
     "Lampeggiamento codice principale...",
     "C\xF3" "digo principal \"flashing\"..."},
    // 11 msgRewritingNvram
    {"Rewriting NVRAM templates 0 and 1...",
     "NVRAM Speicher 0 und 1 werden geschrieben...",
     "R\xE9\xE9" "criture des r\xE9glages 0 et 1 du modem...",
     "Riscrivere maschera NVRAM 0 e 1...",
     "Escribiendo de nuero el templet del NVRAM 0 y 1..."},
    // 12 msgResettingModem
    {"Resetting modem...",
     "Modem zur\xFC" "cksetzen...",
     "Red\xE9marrage du modem...",
     "Reset automatico del modem...",
     "Recomponiendo el modem..."},
    // 13 msgFailure
    {"Failure...",
     "Fehler...",
     "Echec...",
     "Fallimento...",
     "Fracas\xF3..."},
    // 14 msgComplete
    {"Complete.",
     "Fertig.",
     "Termin\xE9.",
     "Completo.",
     "Completo."},
    // 15 msgUploadSent
    {"Flash file upload sent successfully.",
     "Code wurde erfolgreich geflasht.",
     "L'envoi du fichier de flash a r\xE9ussi.",
     "Il \"Flash file\" caricato inviato con successo.",
     "Fila del \"flash\" que mando trenes buen resultado."},
    // 16 msgUploadFailed
    {"Flash file upload did not complete successfully.",
     "Beim flashen des Codes ist ein Fehler aufgetreten.",
     "L'envoi du fichier de flash a \xE9" "chou\xE9.",
     "Il \"Flash file\" caricato non e' stato completato con successo.",
     "Fila del \"flash\" no complet\xF3."},
    // 17 msgUtilityInitialized
    {" flash utility initialized...",
     " Flash-Utility wird initialisiert...",
     " utilitaire de flash d\xE9marr\xE9...",
     " utilita \"Flash\" inizializzata...",
     " comensando el utilidad de Flash..."},
    // 18 msgEnteringFlashMode
    {"Entering FLASH mode on COM",
     "Starte die Flash-Phase an COM",
     "Passage en mode FLASH sur le port COM",
     "Accesso al modulo \"Flash\" su COM",
     "Poniendo FLASH modo en COM"},
    // 19 msgNoFlashCapability
    {"Modem does not support FLASH capability.",
     "Das angeschlossene Modem ist kein FLASH-Modem.",
     "Ce modem n'accepte pas les commandes de flash.",
     "Il modem non sostiene la capacita' \"Flash\".",
     "Modem no sostiene el capabilidad de Flash."},
    // 20 msgCannotOpenPort
    {"Could not open COM port -- aborting.",
     "COM-Port kann nicht ge\xF6" "ffnet werden -- Abbruch.",
     "Impossible d'ouvrir le port de communication -- Fin du programme.",
     "Non si puo' aprire l'uscita COM -- abortire.",
     "Parando, no podia encontrar el porte de COM."},
    // 21 msgWrongProductCode
    {"This application does not work with this modem product code.",
     "Das Modem ben\xF6tigt nicht das Flash-Update #1 -- Abbruch.",
     "Flash du code n\xB0" "1.",
     "Modem non necessita dell'aggiornamento Flash #1.",
     "Modem no necesita actualizaci\xF3n de Flash #1."},
    // 22 msgNeedsUpdate1
    {"Modem needs flash update #1.",
     "Das Modem ben\xF6tigt das Flash-Update #1.",
     "Le modem n\xE9" "cessite le flash du code n\xB0" "1.",
     "Modem necessita dell'aggiornamento Flash #1.",
     "Modem necesita actualzaci\xF3n de Flash #1."},
    // 23 msgNotRespondingAbort
    {"Modem not responding -- aborting.",
     "Das angeschlossene Modem reagiert nicht -- Abbruch.",
     "Le modem ne r\xE9pond pas -- Fin du programme.",
     "Modem non risponde -- abortire",
     "Modem no esta respondiendo -- finalizando."},
    // 24 msgProgrammingFlashrom
    {"Programming FLASHROM on COM",
     "Programmiere FLASHROM...",
     "Programmation de la m\xE9moire de flash sur COM",
     "Programmare FLASHROM su COM",
     "Programando FLASHROM en COM"},
    // 25 msgNotResponding
    {"Modem is not responding...",
     "Das angeschlossene Modem reagiert nicht...",
     "Le modem ne r\xE9pond pas...",
     "Modem non risponde...",
     "Modem no esta respondiendo..."},
    // 26 msgCommandMode
    {"Modem is in command mode...",
     "Das Modem befindet sich im Befehlsmodus...",
     "Le modem est en mode commande...",
     "Modem in stato comando...",
     "Modem en el modo de mandar..."},
    // 27 msgStartingModemCode
    {"Modem responded correctly -- starting modem code.",
     "Das Modem antwortet korrekt -- starte den Code.",
     "Le modem r\xE9pond correctement.  D\xE9marrage du modem.",
     "Il modem ha risposto correttamente -- inizia il codice del modem.",
     "Modem respondio correctamente -- comendando el codigo de modem."},
    // 28 msgCodeCorrupt
    {"Modem code is corrupt.",
     "Der Flash-Code ist besch\xE4" "digt.",
     "Le code du modem est endommag\xE9.",
     "Il codice del modem e' rovinato.",
     "El c\xF3" "digo del modem esta corrompido."},
    // 29 msgNoDevice
    {"No device present on COM",
     "Kein Ger\xE4t gefunden an COM",
     "Pas de p\xE9riph\xE9rique d\xE9tect\xE9 sur COM",
     "Nessun apparecchio e' presente su COM",
     "El artifacto no esta presente en el COM"},
    // 30 msgDevicePresent
    {"Device present on COM",
     "Ein Ger\xE4t wurde gefunden an COM",
     "P\xE9riph\xE9rique d\xE9tect\xE9 sur COM",
     "Apparecchio presente su COM",
     "El artifacto esta presente en el COM"},
    // 31 msgInFlashMode
    {"Modem is in flash mode... resetting COM",
     "Das Modem an COMx befindet sich im Flash-Modus... zur\xFC" "cksetzen",
     "Le modem sur COMx est en mode flash... Red\xE9marrage.",
     "Modem su COMx in stato \"flash\"... si riassetta.",
     "Modem en COMx esta en el modo recomponiendo de flash."},
    // 32 msgCodeCorruptOnPort
    {"Modem code is corrupt on COM",
     "Der Flash-Code an COMx ist besch\xE4" "digt",
     "Le code du modem sur COMx est endommag\xE9.",
     "Codice del modem su COMx e' rovinato.",
     "El codigo del modem en COMx esta corrompido."},
    // 33 msgCodeMissingOnPort
    {"Modem code is missing on COM",
     "Flash-Code an COMx nicht gefunden.",
     "Le code du modem sur COMx est absent.",
     "Il codice modem su COMx e' mancante.",
     "El codigo del modem no esta presente en COMx."},
    // 34 msgModemFound
    {" modem found.",
     " modem found.",
     " modem found.",
     " modem found.",
     " modem found."},
    // 35 msgNoModemFound
    {"No modem found.",
     "No modem found.",
     "No modem found.",
     "No modem found.",
     "No modem found."},
    // 36 msgModemIsNotA
    {"Modem is not a ",
     "Modem is not a ",
     "Modem is not a ",
     "Modem is not a ",
     "Modem is not a "},
}};

// A language added to Languages needs its column in every row.
constexpr bool EveryRowHasEveryLanguage() {
  // Walks 37 rows of 5 texts, 185 cells in all. The number of rows comes from MessageCount and not
  // from the rows written out, so raising MessageCount without adding a row leaves a last row of
  // null pointers, which this loop reaches too. A row too many does not compile in the first
  // place.
  for (const auto& row : MessageCatalog) {
    // LanguageCount fixes the width of a row, and cells that a row does not fill are initialized
    // to null. With a sixth entry in Languages and rows still of five texts, row[5] would be null
    // throughout, and the first row would already end the check.
    for (const char* text : row) {
      // A forgotten comma between two texts is caught here as well: neighbouring literals join
      // into one, the texts behind them move a column to the left, and the last cell stays null.
      // Without the comma after the English text of row 14, column 0 would read "Complete.Fertig."
      // and column 4 would be null. An empty text is not null and passes.
      if (text == nullptr) return false;
    }
  }
  // True means that each cell points at some text, not that it is the right one. If rows 13 and 14
  // changed places, the check would still pass and message 13 would read "Complete." in English;
  // two languages swapped within a row go unnoticed in the same way.
  return true;
}
// Evaluated by the compiler, so a gap stops the build and the check costs nothing at run time.
// LookupMessage depends on it: it makes a std::string straight from the cell, and a std::string
// must not be constructed from a null pointer.
static_assert(EveryRowHasEveryLanguage(), "a row of the catalogue lacks a language of Languages");

}  // namespace

// The two numbers count differently: id starts at 0 like the rows, languageIndex at 1 like the
// result of LanguageIndexOf. The 0 that LanguageIndexOf gives for an unknown code is thus out of
// range here and does not mean English, and a trailer's language byte, where English is 0, needs 1
// added first. Callers get a string of their own and can append to it without touching the table.
std::string LookupMessage(int id, int languageIndex) {
  // Both checks have to stand before the lookup, because operator[] of std::array does not promise
  // any check of its own. A languageIndex of 0 would otherwise become column -1, which the cast to
  // std::size_t turns into a huge index.
  RangeChecked(languageIndex, 1, LanguageCount, "LanguageIndex");
  // The upper bound is itself a valid id, hence the - 1: with 37 rows, ids 0 to 36 pass and 37 is
  // already past the table.
  RangeChecked(id, 0, MessageCount - 1, "message id");
  // For id 18 and languageIndex 2 this reads row 18, column 1, "Starte die Flash-Phase an COM",
  // ready for a port number behind it. The highest pair, 36 and 5, reads the last cell, row 36,
  // column 4. The string takes the bytes up to the terminating zero, so a space at the edge of a
  // text, such as the one that ends the English text 6, is kept.
  return MessageCatalog[static_cast<std::size_t>(id)][static_cast<std::size_t>(languageIndex - 1)];
}
