#pragma once
// The 37 user messages in five languages, as Windows-1252 bytes.
#include <cstdint>
#include <string>

#include "messages/languages.h"

enum MessageId : std::uint8_t {
  msgDebugActive = 0,
  msgPressFlash,
  msgEnsureSelected,
  msgNoModemsToFlash,
  msgEnsureInstalled,
  msgIntegrityPassed,
  msgIntegrityFailed,
  msgFlashingBoot,
  msgCheckingIntegrity,
  msgProgrammingFailed,
  msgFlashingMain,
  msgRewritingNvram,
  msgResettingModem,
  msgFailure,
  msgComplete,
  msgUploadSent,
  msgUploadFailed,
  msgUtilityInitialized,
  msgEnteringFlashMode,
  msgNoFlashCapability,
  msgCannotOpenPort,
  msgWrongProductCode,
  msgNeedsUpdate1,
  msgNotRespondingAbort,
  msgProgrammingFlashrom,
  msgNotResponding,
  msgCommandMode,
  msgStartingModemCode,
  msgCodeCorrupt,
  msgNoDevice,
  msgDevicePresent,
  msgInFlashMode,
  msgCodeCorruptOnPort,
  msgCodeMissingOnPort,
  msgModemFound,
  msgNoModemFound,
  msgModemIsNotA,
};

constexpr int MessageCount = 37;

// The text of row id in the column of languageIndex (1 English, 2 German, 3 French, 4 Italian,
// 5 Spanish). An index outside 1..5, or a row outside 0..36, raises ERangeError; no other
// language is ever tried.
std::string LookupMessage(int id, int languageIndex);
