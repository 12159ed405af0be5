#pragma once
// The main window over a bare form: the models and their widgets, on a simulated loop that never
// runs by itself, so a test moves the models and looks at what Qt draws.
#include <QWidget>

#include "state/flash_context.h"
#include "frontends/qt/main_window.h"
#include "frontends/qt/qt_front_end.h"
#include "platform/loop/sim_event_loop.h"
#include "platform/serial/sim_serial.h"
#include "tests/frontends/qt_test_application.h"
#include "ui/flash1.h"

struct WindowFixture {
  WindowFixture() : Front(Loop), Form(Ctx, Loop, Devices, Front) {
    TestApplication();
    Front.Attach(Form);
    Front.ShowMainWindow();
  }

  MainWindow& Window() { return *Front.Window(); }
  template <typename W = QWidget>
  W* Widget(const char* name) {
    return qobject_cast<W*>(Window().ControlWidget(name));
  }

  SimEventLoop Loop;
  SimSerialDeviceFactory Devices{Loop};
  FlashContext Ctx;
  QtFrontEnd Front;
  TForm1 Form;
};
