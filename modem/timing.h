#pragma once
// Every pause and time-out of the modem dialogue in one place. Pauses are milliseconds; answer
// waits count ticks of the old PC timer, 55 ms each.
#include <cstdint>

constexpr std::int64_t TickMs = 55;

// Answer time-outs, in ticks.
constexpr int CountryQueryTicks = 12;  // each country-code query
constexpr int ModelCheckTicks = 27;    // "ATI0" model checks
constexpr int AnswerTicks = 36;        // "AT", "ATI3", "AT{A}", the end-of-upload report
constexpr int StartCodeTicks = 72;     // the answers to "ATGM"
constexpr int BootEntryTicks = 100;    // "ATGBOOT5"

// Pauses, in milliseconds.
constexpr std::uint16_t ProbeSettleMs = 300;       // after selecting a port to probe
constexpr std::uint16_t ProbeStepMs = 100;         // between the probe's commands
constexpr std::uint16_t CodeStartMs = 800;         // the modem's normal code needs this to start
constexpr std::uint16_t CountrySettleMs = 200;     // after selecting the port for the country check
constexpr std::uint16_t CountryKeyMs = 50;         // between the pieces of the country query
constexpr std::uint16_t FlashSettleMs = 500;       // before opening and before each flash command
constexpr std::uint16_t LoneReturnMs = 100;        // between "ATGBOOT5" and the lone carriage return
constexpr std::uint16_t ModelSettleMs = 200;       // first pause before "ATI0"
constexpr std::uint16_t StartCodeSettleMs = 1000;  // before "ATGM" after an upload
constexpr std::uint16_t ResetSettleMs = 200;       // before the settings rewrite
constexpr std::uint16_t ResetTailMs = 500;         // the modem resets after the rewrite command

// Pauses of the flash sequencer's own steps, in milliseconds.
constexpr std::uint16_t StartUpSettleMs = 500;      // start-up, between reading the payload and the search
constexpr std::uint16_t UploadSettleMs = 300;       // before an upload starts
constexpr std::uint16_t BootRestartPauseMs = 500;   // boot code refused: before "ATGM"
constexpr std::uint16_t BootRestartWaitMs = 2000;   // boot code refused: the modem's code starts again
constexpr std::uint16_t BootVerdictPauseMs = 1000;  // after the boot upload's report
constexpr std::uint16_t BootAfterStartMs = 1000;    // after the boot loader has started the code
constexpr std::uint16_t MainVerdictPauseMs = 5000;  // after the main upload's report
