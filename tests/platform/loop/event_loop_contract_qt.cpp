// The contracts on the Qt loop, under one application object for the whole program.
#include <QCoreApplication>

#include "platform/qt/qt_event_loop.h"
#include "tests/platform/loop/event_loop_contract.h"
#include "tests/platform/loop/fd_watcher_contract.h"

namespace {

struct QtLoop {
  using Loop = QtEventLoop;
  static std::unique_ptr<QtEventLoop> Make() {
    static int argc = 1;
    static char name[] = "event_loop_contract_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: torn down among the exit handlers it would outlive Qt's own globals.
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
    return std::make_unique<QtEventLoop>();
  }
  static constexpr bool RealTime = true;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(EventLoopContractOnQt, EventLoopContract, QtLoop);
INSTANTIATE_TYPED_TEST_SUITE_P(FdWatcherContractOnQt, FdWatcherContract, QtLoop);
