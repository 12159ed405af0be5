#pragma once
// A flash session on the simulated loop, with rows and a log that record what the steps wrote,
// inside a private workspace.
#include <string>
#include <vector>

#include "platform/loop/sim_event_loop.h"
#include "platform/serial/com_port.h"
#include "platform/serial/sim_serial.h"
#include "session/flash_session.h"
#include "tests/payload/payload_test_support.h"
#include "tests/support/recorded_rows.h"

class SessionWorkspace : public Workspace {
 protected:
  const std::vector<std::string>& Log() const { return Window.Lines; }

  SimEventLoop Loop;
  SimSerialDeviceFactory Devices{Loop};
  FlashContext Ctx;
  ComPort Port{Loop, Devices};
  RecordedRows Window;
  FlashSession Session{Ctx, Loop, Port, Window, Window};
};
