// The virtual modem's command parser and HEX receiver from arbitrary host bytes: the first byte
// picks the start state, echo and pacing, the rest arrives in pieces cut at NUL bytes with the
// loop run between them. The modem is a test peer, but a fault in it would hide faults of the
// program it tests: nothing may crash, and a command line never keeps its carriage return.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/loop/sim_event_loop.h"
#include "virtual_modem/virtual_modem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  SimEventLoop loop;
  VirtualModemOptions options;
  const std::uint8_t setup = data[0];
  options.Start = (setup & 3) == 1 ? ModemStart::CodeCorrupt : (setup & 3) == 2 ? ModemStart::CodeMissing : ModemStart::CommandMode;
  options.Echo = (setup & 4) == 0;
  options.Pace = (setup & 8) != 0;
  options.RxTimeoutMs = 200;
  if (setup & 16) {
    options.CtsHoldEvery = 40;
    options.CtsHoldMs = 30;
  }
  if (setup & 32) options.ProgressEveryRecords = 1;
  if (setup & 64) options.Faults.DropAfterBytes = 64;
  VirtualModem modem(loop, options);
  std::string received;
  bool open = true;
  modem.ToHost = [&](std::string_view bytes) {
    if (!open) std::abort();  // the line was dropped: nothing may come after
    received += bytes;
  };
  modem.SetClearToSend = [](bool) {};
  modem.DropLine = [&](const std::string&) { open = false; };
  modem.LineOpened();
  std::string piece;
  for (std::size_t i = 1; i <= size; ++i) {
    if (i < size && data[i] != 0) {
      piece += static_cast<char>(data[i]);
      continue;
    }
    if (open) modem.FromHost(piece);
    piece.clear();
    loop.RunFor(50);
  }
  loop.RunFor(5000);
  for (const std::string& command : modem.Commands()) {
    if (command.find('\r') != std::string::npos) std::abort();
  }
  if (open) modem.LineClosed();
  return 0;
}
