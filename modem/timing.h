#pragma once
// Every pause and time-out of the modem dialogue in one place. Pauses are milliseconds; answer
// waits count ticks of the old PC timer, 55 ms each. The two are types of their own, so a tick
// count can never be handed to a pause or the other way round.
#include <cstdint>
#include <type_traits>

constexpr std::int64_t TickMs = 55;

// A response wait's time-out, in ticks.
class Ticks {
 public:
  constexpr explicit Ticks(int count) : Number(count) {}
  constexpr int Count() const { return Number; }
  friend constexpr bool operator==(Ticks, Ticks) = default;

 private:
  int Number;
};

// A pause, in milliseconds.
class PauseMs {
 public:
  constexpr explicit PauseMs(std::uint16_t ms) : Number(ms) {}
  constexpr std::uint16_t Count() const { return Number; }
  friend constexpr bool operator==(PauseMs, PauseMs) = default;

 private:
  std::uint16_t Number;
};

static_assert(!std::is_convertible_v<Ticks, PauseMs> && !std::is_convertible_v<PauseMs, Ticks>);
static_assert(!std::is_convertible_v<int, Ticks> && !std::is_convertible_v<int, PauseMs>);
static_assert(!std::is_convertible_v<Ticks, int> && !std::is_convertible_v<PauseMs, int>);

// Answer time-outs.
constexpr Ticks CountryQueryTicks{12};  // each country-code query
constexpr Ticks ModelCheckTicks{27};    // "ATI0" model checks
constexpr Ticks AnswerTicks{36};        // "AT", "ATI3", "AT{A}", the end-of-upload report
constexpr Ticks StartCodeTicks{72};     // the answers to "ATGM"
constexpr Ticks BootEntryTicks{100};    // "ATGBOOT5"

// Pauses.
constexpr PauseMs ProbeSettleMs{300};       // after selecting a port to probe
constexpr PauseMs ProbeStepMs{100};         // between the probe's commands
constexpr PauseMs CodeStartMs{800};         // the modem's normal code needs this to start
constexpr PauseMs CountrySettleMs{200};     // after selecting the port for the country check
constexpr PauseMs CountryKeyMs{50};         // between the pieces of the country query
constexpr PauseMs FlashSettleMs{500};       // before opening and before each flash command
constexpr PauseMs LoneReturnMs{100};        // between "ATGBOOT5" and the lone carriage return
constexpr PauseMs ModelSettleMs{200};       // first pause before "ATI0"
constexpr PauseMs StartCodeSettleMs{1000};  // before "ATGM" after an upload
constexpr PauseMs ResetSettleMs{200};       // before the settings rewrite
constexpr PauseMs ResetTailMs{500};         // the modem resets after the rewrite command

// Pauses of the flash sequencer's own steps.
constexpr PauseMs StartUpSettleMs{500};      // start-up, between reading the payload and the search
constexpr PauseMs UploadSettleMs{300};       // before an upload starts
constexpr PauseMs BootRestartPauseMs{500};   // boot code refused: before "ATGM"
constexpr PauseMs BootRestartWaitMs{2000};   // boot code refused: the modem's code starts again
constexpr PauseMs BootVerdictPauseMs{1000};  // after the boot upload's report
constexpr PauseMs BootAfterStartMs{1000};    // after the boot loader has started the code
constexpr PauseMs MainVerdictPauseMs{5000};  // after the main upload's report
