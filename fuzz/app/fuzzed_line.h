#pragma once
// The modem's end of the line, played by the fuzzer: a virtual modem gives the answers a real one
// would, and before each of them the input says what becomes of it (passed on, swallowed,
// replaced by garbage, cut, sent late or twice) or what else happens on the line then (a hang-up,
// a CTS hold, either one armed for a later point of the host's output, which reaches the upload).
// A dry input passes everything on: an empty input is a good dialogue.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/app/fuzz_input.h"
#include "platform/loop/event_loop.h"
#include "platform/serial/serial_peer.h"
#include "virtual_modem/virtual_modem.h"

class FuzzedLine : public SerialPeer {
 public:
  // What the input can make of one answer; values beyond the last pass it on.
  enum Op : std::uint8_t {
    Swallow = 0x10,
    Replace,
    Garbage,
    Late,
    HangUpNow,
    HoldCtsNow,
    Cut,
    Twice,
    Error,
    HangUpLater,
    HoldCtsLater,
  };

  FuzzedLine(EventLoop& loop, FuzzInput& input, const VirtualModemOptions& options);

  void FromHost(std::string_view bytes) override;
  void LineOpened() override;
  void LineClosed() override;

  VirtualModem& Modem() { return Inner; }

 private:
  void Answer(std::string_view bytes);
  void Send(const std::string& bytes);
  void SendAt(std::int64_t dueMs, std::string bytes);
  void HoldCts(std::int64_t ms);
  void HangUp();

  EventLoop& Loop;
  FuzzInput& Input;
  VirtualModem Inner;
  // Host bytes still to come before an armed hang-up or CTS hold; -1 when none is armed.
  long long HangUpIn = -1;
  long long HoldIn = -1;
  std::int64_t HoldMs = 0;
  // Each open of the line is a generation: what was scheduled for an earlier one is dropped.
  unsigned Generation = 0;
};
