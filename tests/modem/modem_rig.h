#pragma once
// The main window on the virtual clock with simulated COM ports, virtual modems where a test puts
// them, and the product this build is for.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim_event_loop.h"
#include "platform/sim_serial.h"
#include "tests/support/fake_front_end.h"
#include "tools/virtual_modem/virtual_modem.h"
#include "ui/flash1.h"

constexpr const char* Product = "Pelmora 56K Strata";

struct ModemRig {
  ModemRig() {
    Ctx.ProductName = Product;
    Form.Timer1.SetEnabled(false);
  }

  VirtualModem& AddModem(int n, VirtualModemOptions options = {}) {
    Modems.at(static_cast<std::size_t>(n)) = std::make_unique<VirtualModem>(Loop, std::move(options));
    Devices.Attach(n, *Modems[static_cast<std::size_t>(n)]);
    return *Modems[static_cast<std::size_t>(n)];
  }
  VirtualModem& Modem(int n) { return *Modems.at(static_cast<std::size_t>(n)); }

  std::vector<std::string> LogSince(std::size_t from) const {
    const auto& lines = Form.Memo1.Lines();
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end()};
  }
  std::array<std::string, 4> Rows() {
    return {Form.Edit1.Text(), Form.Edit2.Text(), Form.Edit3.Text(), Form.Edit4.Text()};
  }
  std::vector<int> CheckedBoxes() {
    std::vector<int> checked;
    for (int n = 1; n <= 4; ++n) {
      if (Form.CheckBoxOf(n).Checked()) checked.push_back(n);
    }
    return checked;
  }

  SimEventLoop Loop;
  SimSerialDeviceFactory Devices{Loop};
  FakeFrontEnd Front{Loop};
  FlashContext Ctx;
  std::array<std::unique_ptr<VirtualModem>, 5> Modems;  // outlive the window's port
  TForm1 Form{Ctx, Loop, Devices, Front};
};
