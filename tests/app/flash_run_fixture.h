#pragma once
// Whole runs of the program on the virtual clock: a packed utility on disk, a virtual modem on a
// simulated COM port, the application with a recording front end. Each test runs in a directory
// of its own, its temporary files in a private directory inside it, so a test sees that nothing
// lands in the current directory and no run's files reach another test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/flash_application.h"
#include "payload/payload_builder.h"
#include "platform/loop/sim_event_loop.h"
#include "platform/serial/sim_serial.h"
#include "tests/support/fake_front_end.h"
#include "tests/support/sample_hex.h"
#include "tests/support/scratch_directory.h"
#include "virtual_modem/virtual_modem.h"

class FlashRunTest : public ::testing::Test {
 protected:
  static constexpr const char* Product = "STRATA56";

  void SetUp() override {
    Scratch.emplace("pelmora-run");
    Dir = Scratch->Enter();
    Scratch->UsePrivateTempDirectory();

    BootHex = MakeIntelHex(3000, 1);
    MainHex = MakeIntelHex(9000, 2);
    Pack.BaseBytes = std::vector<std::uint8_t>(512, 0x7F);
    Pack.Boot = PackedHex{Bytes(BootHex), "BOOT.HEX", 0x2B08A000};
    Pack.Main = PackedHex{Bytes(MainHex), "MAIN.HEX", 0x2B08A000};
    Pack.Trailer.Ati3Response = Product;
    Pack.Trailer.BootModel = "P56B";
    Pack.Trailer.MainModel = "P56M";
    Pack.Trailer.BuiltFor = "Test bench";
    Pack.Trailer.Countries[0] = true;

    ModemOptions.ProductName = Product;
    ModemOptions.BootModel = "P56B";
    ModemOptions.MainModel = "P56M";
  }

  void TearDown() override {
    App.reset();
    Modems.clear();
    Scratch.reset();
  }

  static std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

  // A modem on COMn with the fixture's options (changed first by the test if it likes).
  VirtualModem& AddModem(int comNumber, std::optional<VirtualModemOptions> options = std::nullopt) {
    Modems.push_back(std::make_unique<VirtualModem>(Loop, options.value_or(ModemOptions)));
    Devices.Attach(comNumber, *Modems.back());
    return *Modems.back();
  }

  // Packs the utility and starts the program; runs the detection phase to its rest.
  void Start(std::vector<std::string> args = {}) {
    const std::string program = (Dir / "pelmora-flash-test").string();
    WritePackedUtility(program, Pack);
    App = std::make_unique<FlashApplication>(Loop, Devices, Front, program, std::move(args));
    App->Show();
    RunToRest();
  }

  // Runs until the sequencer rests (timer off at step 20 or 99), the program ends or an error box
  // stops it.
  void RunToRest() {
    Loop.RunUntil([this] {
      const auto step = Ctx().Step;
      return Front.WindowClosed || !Front.ErrorBoxes.empty() ||
             (!Form().Timer1.Enabled() && (step == FlashStep::WaitForUser || step == FlashStep::EndOfRun) && !Form().ApdProtocol1.InProgress());
    });
  }

  void PressFlash() {
    ASSERT_TRUE(Form().Button2.Enabled());
    Form().Button2.Click();
    RunToRest();
  }

  FlashContext& Ctx() { return App->Context(); }
  TForm1& Form() { return App->Form(); }
  const std::vector<std::string>& Log() { return Form().Memo1.Lines(); }
  // The log from the first line that equals first.
  std::vector<std::string> LogFrom(const std::string& first) {
    const auto& lines = Log();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == first) return {lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end()};
    }
    return {};
  }
  // The run keeps its files in the private directory alone; empty once a run has ended.
  bool PrivateDirectoryEmpty() { return std::filesystem::is_empty(Dir / "private"); }
  bool TempFilesLeft() {
    for (auto& entry : std::filesystem::recursive_directory_iterator(Dir)) {
      const auto name = entry.path().filename().string();
      if (name.find("~") != std::string::npos) return true;
    }
    return false;
  }

  std::optional<ScratchDirectory> Scratch;
  std::filesystem::path Dir;
  std::string BootHex;
  std::string MainHex;
  PackOptions Pack;
  VirtualModemOptions ModemOptions;
  SimEventLoop Loop;
  SimSerialDeviceFactory Devices{Loop};
  FakeFrontEnd Front{Loop};
  std::vector<std::unique_ptr<VirtualModem>> Modems;
  std::unique_ptr<FlashApplication> App;
};
