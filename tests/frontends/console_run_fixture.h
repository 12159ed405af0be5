#pragma once
// Whole headless runs on the virtual clock: a packed utility on disk, virtual modems on simulated
// COM ports, the console front end writing into strings, and a scripted answer to its question.
#include <gtest/gtest.h>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/flash_application.h"
#include "frontends/console/console_front_end.h"
#include "payload/payload_builder.h"
#include "platform/loop/sim_event_loop.h"
#include "platform/serial/sim_serial.h"
#include "tests/support/sample_hex.h"
#include "tests/support/scratch_directory.h"
#include "virtual_modem/virtual_modem.h"

class ConsoleRunFixture {
 public:
  static constexpr const char* Product = "STRATA56";

  ConsoleRunFixture() {
    Dir = Scratch.Enter();
    Scratch.UsePrivateTempDirectory();

    const std::string boot = MakeIntelHex(2000, 1);
    const std::string main = MakeIntelHex(30000, 2);
    Pack.BaseBytes = std::vector<std::uint8_t>(256, 0x7F);
    Pack.Boot = PackedHex{{boot.begin(), boot.end()}, "BOOT.HEX", 0x2B08A000};
    Pack.Main = PackedHex{{main.begin(), main.end()}, "MAIN.HEX", 0x2B08A000};
    Pack.Trailer.Ati3Response = Product;
    Pack.Trailer.BootModel = "P56B";
    Pack.Trailer.MainModel = "P56M";
    Pack.Trailer.BuiltFor = "Test bench";
    Pack.Trailer.Countries[0] = true;  // every country

    Modem.ProductName = Product;
    Modem.BootModel = "P56B";
    Modem.MainModel = "P56M";
  }

  ~ConsoleRunFixture() {
    App.reset();
    Front.reset();
    Modems.clear();
  }

  VirtualModem& AddModem(int comNumber) {
    Modems.push_back(std::make_unique<VirtualModem>(Loop, Modem));
    Devices.Attach(comNumber, *Modems.back());
    return *Modems.back();
  }

  // Starts the program headless and runs it until the front end ends it (or the virtual hour is
  // up). Answer is what the user types at the question; nullopt is the end of the input.
  void Run(ConsoleOptions options, std::optional<std::string> answer = std::nullopt,
           std::vector<std::string> args = {}) {
    const std::string program = (Dir / "pelmora-flash-test").string();
    WritePackedUtility(program, Pack);
    Front = std::make_unique<ConsoleFrontEnd>(Loop, OutTo ? *OutTo : Out, Err, options, [this, answer](auto done) {
      ++Questions;
      Loop.Post([done, answer] { done(answer); });
    });
    if (Json) Front->WriteJson(PortPaths);
    App = std::make_unique<FlashApplication>(Loop, Devices, *Front, program, std::move(args));
    Front->Attach(*App);
    if (BeforeShow) BeforeShow();
    App->Show();
    Loop.RunUntil([this] { return Front->Finished(); });
  }

  std::vector<std::string> OutLines() const {
    std::vector<std::string> lines;
    std::istringstream in(Out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  ScratchDirectory Scratch{"pelmora-console"};
  std::filesystem::path Dir;
  PackOptions Pack;
  VirtualModemOptions Modem;
  SimEventLoop Loop;
  SimSerialDeviceFactory Devices{Loop};
  std::vector<std::unique_ptr<VirtualModem>> Modems;
  std::ostringstream Out;
  std::ostringstream Err;
  std::ostream* OutTo = nullptr;  // stdout elsewhere than Out
  int Questions = 0;
  bool Json = false;  // stdout as JSON objects
  std::array<std::string, 4> PortPaths = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};  // for the JSON
  std::function<void()> BeforeShow;
  std::unique_ptr<ConsoleFrontEnd> Front;
  std::unique_ptr<FlashApplication> App;
};
