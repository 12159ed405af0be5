// The tty line under the window's loop: the suite every loop passes, on socket notifiers.
#include <QCoreApplication>

#include "platform/qt/qt_event_loop.h"
#include "tests/platform/posix/tty_device_test.h"

namespace {

struct QtLoop {
  using Loop = QtEventLoop;
  static std::unique_ptr<QtEventLoop> Make() {
    static int argc = 1;
    static char name[] = "tty_device_qt_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: torn down among the exit handlers it would outlive Qt's own globals.
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
    return std::make_unique<QtEventLoop>();
  }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(TtyDeviceTestOnQt, TtyDeviceTest, QtLoop);
