#pragma once
// A flash session on the virtual clock with simulated COM ports, virtual modems where a test puts
// them, the product this build is for, and rows and a log that record what the steps wrote.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/loop/sim_event_loop.h"
#include "platform/serial/com_port.h"
#include "platform/serial/sim_serial.h"
#include "session/flash_session.h"
#include "tests/support/recorded_rows.h"
#include "virtual_modem/virtual_modem.h"

constexpr const char* Product = "Pelmora 56K Strata";

struct ModemRig {
  ModemRig() { Ctx.ProductName = Product; }

  VirtualModem& AddModem(int n, VirtualModemOptions options = {}) {
    Modems.at(static_cast<std::size_t>(n)) = std::make_unique<VirtualModem>(Loop, std::move(options));
    Devices.Attach(n, *Modems[static_cast<std::size_t>(n)]);
    return *Modems[static_cast<std::size_t>(n)];
  }
  VirtualModem& Modem(int n) { return *Modems.at(static_cast<std::size_t>(n)); }

  const std::vector<std::string>& Log() const { return Window.Lines; }
  std::vector<std::string> LogSince(std::size_t from) const {
    const auto& lines = Window.Lines;
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end()};
  }
  std::array<std::string, 4> Rows() const { return Window.Texts; }
  std::vector<int> CheckedBoxes() const { return Window.CheckedRows(); }

  SimEventLoop Loop;
  SimSerialDeviceFactory Devices{Loop};
  FlashContext Ctx;
  std::array<std::unique_ptr<VirtualModem>, 5> Modems;  // outlive the port
  ComPort Port{Loop, Devices};
  RecordedRows Window;
  FlashSession Session{Ctx, Loop, Port, Window, Window};
};
