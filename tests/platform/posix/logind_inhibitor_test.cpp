// The logind inhibitor against a private bus with a fake logind on it: what it asks for, and that
// the lock lasts exactly as long as it is held, as logind itself sees it.
#include "platform/posix/linux/logind_inhibitor.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "tests/platform/posix/fake_logind.h"
#include "tests/platform/posix/private_bus.h"

namespace {

// Long enough for a lock closed by mistake to be seen gone; a lock that should go is waited for
// far longer, so a slow machine cannot fail the test.
constexpr int StillHeldMs = 300;
constexpr int ReleaseMs = 10'000;

// Points the system bus at an address for the life of the object.
class SystemBusAddress {
 public:
  explicit SystemBusAddress(const std::string& address) {
    if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) Saved = old;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }
  ~SystemBusAddress() {
    if (Saved) {
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", Saved->c_str(), 1);
    } else {
      ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
  }

 private:
  std::optional<std::string> Saved;
};

class LogindInhibitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (PrivateBus::DaemonProgram().empty()) GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_FALSE(Bus.Address().empty()) << "dbus-daemon did not start";
    Address.emplace(Bus.Address());
  }

  PrivateBus Bus;
  std::optional<SystemBusAddress> Address;
};

TEST_F(LogindInhibitorTest, HoldsABlockOnSleepAndShutdownUntilReleased) {
  FakeLogind logind(Bus.Address());
  ASSERT_EQ(logind.StartError(), "");
  LogindInhibitor inhibitor;
  std::string why;
  ASSERT_TRUE(inhibitor.Hold(why)) << why;
  EXPECT_TRUE(inhibitor.Held());

  const auto calls = logind.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].What, "sleep:shutdown");
  EXPECT_EQ(calls[0].Who, "pelmora-flash");
  EXPECT_EQ(calls[0].Why, "flashing a modem");
  EXPECT_EQ(calls[0].Mode, "block");
  EXPECT_FALSE(logind.LockReleased(0, StillHeldMs)) << "the lock went while it was held";

  inhibitor.Release();
  EXPECT_FALSE(inhibitor.Held());
  EXPECT_TRUE(logind.LockReleased(0, ReleaseMs));
}

TEST_F(LogindInhibitorTest, HoldingTwiceKeepsOneLockAndEachHoldAfterAReleaseTakesANewOne) {
  FakeLogind logind(Bus.Address());
  ASSERT_EQ(logind.StartError(), "");
  LogindInhibitor inhibitor;
  std::string why;
  ASSERT_TRUE(inhibitor.Hold(why)) << why;
  ASSERT_TRUE(inhibitor.Hold(why)) << why;
  EXPECT_EQ(logind.Calls().size(), 1u);

  inhibitor.Release();
  inhibitor.Release();
  EXPECT_TRUE(logind.LockReleased(0, ReleaseMs));
  ASSERT_TRUE(inhibitor.Hold(why)) << why;
  EXPECT_EQ(logind.Calls().size(), 2u);
  EXPECT_FALSE(logind.LockReleased(1, StillHeldMs));
}

TEST_F(LogindInhibitorTest, TheLockGoesWithTheInhibitor) {
  FakeLogind logind(Bus.Address());
  ASSERT_EQ(logind.StartError(), "");
  {
    LogindInhibitor inhibitor;
    std::string why;
    ASSERT_TRUE(inhibitor.Hold(why)) << why;
  }
  EXPECT_TRUE(logind.LockReleased(0, ReleaseMs));
}

struct RefusalCase {
  const char* Name;
  bool LogindRuns;
  std::optional<std::string> RefuseWith;
  std::string Reason;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.Name; }

class LogindRefusalTest : public LogindInhibitorTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LogindRefusalTest, HoldFailsWithTheReasonAndHoldsNothing) {
  const RefusalCase& c = GetParam();
  std::optional<FakeLogind> logind;
  if (c.LogindRuns) {
    logind.emplace(Bus.Address(), c.RefuseWith);
    ASSERT_EQ(logind->StartError(), "");
  }
  LogindInhibitor inhibitor;
  std::string why;
  EXPECT_FALSE(inhibitor.Hold(why));
  EXPECT_EQ(why, c.Reason);
  EXPECT_FALSE(inhibitor.Held());
  inhibitor.Release();
  if (logind) {
    EXPECT_EQ(logind->Calls().size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, LogindRefusalTest,
    ::testing::Values(RefusalCase{"NoLogindOnTheBus", false, std::nullopt, "no logind on the system bus"},
                      RefusalCase{"LogindRefuses", true, "org.freedesktop.DBus.Error.AccessDenied",
                                  "logind did not grant the lock (org.freedesktop.DBus.Error.AccessDenied: "
                                  "Inhibit refused by the test)"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.Name); });

// Needs no daemon: nothing listens at these addresses.
TEST(LogindInhibitorWithoutABus, HoldFailsWithTheReason) {
  const std::string missing = (std::filesystem::temp_directory_path() /
                               ("pelmora-no-bus-" + std::to_string(::getpid())) / "socket").string();
  // What sd-bus makes of an address it cannot parse is its own affair; that it is no bus is ours.
  struct Case {
    std::string Address;
    std::string Reason;
  } cases[] = {
      {"unix:path=" + missing, "no system bus (No such file or directory)"},
      {"unix:path=/dev/null", "no system bus (Connection refused)"},
      {"not-an-address", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Address);
    const SystemBusAddress address(c.Address);
    LogindInhibitor inhibitor;
    std::string why;
    EXPECT_FALSE(inhibitor.Hold(why));
    if (c.Reason.empty()) {
      EXPECT_EQ(why.rfind("no system bus (", 0), 0u) << why;
    } else {
      EXPECT_EQ(why, c.Reason);
    }
    EXPECT_FALSE(inhibitor.Held());
  }
}

}  // namespace
