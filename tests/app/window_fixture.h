#pragma once
// A main window on the simulated loop, with a front end that records what the user would see
// and hear, inside a private workspace.
#include <memory>
#include <string>
#include <vector>

#include "platform/loop/sim_event_loop.h"
#include "platform/serial/sim_serial.h"
#include "ui/flash1.h"
#include "tests/payload/payload_test_support.h"
#include "tests/support/fake_front_end.h"

class WindowWorkspace : public Workspace {
 protected:
  void SetUp() override {
    Workspace::SetUp();
    Form = std::make_unique<TForm1>(Ctx, Loop, Devices, Front);
  }
  void TearDown() override {
    Form.reset();
    Workspace::TearDown();
  }
  const std::vector<std::string>& Log() const { return Form->Memo1.Lines(); }

  SimEventLoop Loop;
  SimSerialDeviceFactory Devices{Loop};
  FakeFrontEnd Front{Loop};
  FlashContext Ctx;
  std::unique_ptr<TForm1> Form;
};
