// A real modem on a real serial port, when there is one: PELMORA_TEST_PORT names its device. The
// probe, the identification and the country query talk to it; nothing is flashed unless
// PELMORA_TEST_FLASH=1 is set too, and then by the packed utility PELMORA_TEST_UTILITY names.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "modem/port_probe.h"
#include "platform/posix/poll_event_loop.h"
#include "platform/posix/tty_devices.h"
#include "platform/serial/com_port.h"
#include "session/flash_session.h"
#include "tests/support/recorded_rows.h"

namespace {

// An empty variable counts as unset, so PELMORA_TEST_PORT= skips the tests just as leaving it out
// does.
std::string Env(const char* name, const char* otherwise = "") {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : otherwise;
}

std::string RealPort() { return Env("PELMORA_TEST_PORT"); }

constexpr const char* NoPortText =
    "PELMORA_TEST_PORT is not set: no real modem to talk to (set it to the modem's device, e.g. "
    "PELMORA_TEST_PORT=/dev/ttyUSB0)";

TEST(RealModem, AnswersTheProbeTheIdentificationAndTheCountryQuery) {
  const std::string port = RealPort();
  if (port.empty()) GTEST_SKIP() << NoPortText;
  PollEventLoop loop;
  // Only COM1 is ever opened.
  TtyDevices devices(loop, loop, {port, "", "", ""});
  FlashContext ctx;
  ctx.ProductName = Env("PELMORA_TEST_PRODUCT", "Pelmora 56K Strata");
  // Flags entries 0 to 24 as the candidates for the country query; the text printed after it
  // counts the same 25.
  for (int i = 0; i < 25; ++i) ctx.Trailer.Countries[static_cast<std::size_t>(i)] = true;
  ComPort com(loop, devices);
  RecordedRows rows;
  FlashSession session(ctx, loop, com, rows, rows);

  const ProbeOutcome outcome = ProbeComPort(session, 1);
  // The text after an assertion is evaluated on failure alone, so the optional is read only when
  // it holds a value.
  ASSERT_FALSE(outcome.OpenFailure.has_value()) << outcome.OpenFailure->Text;
  EXPECT_TRUE(outcome.Port.Responded) << outcome.CaughtError;
  EXPECT_TRUE(outcome.Identified) << "row: " << rows.Text(1) << "; PELMORA_TEST_PRODUCT names what ATI3 answers";
  for (const std::string& line : rows.Lines) std::printf("log: %s\n", line.c_str());

  // CheckCountry gets no port number, unlike ProbeComPort, so the port is chosen in the context
  // the session was built on.
  ctx.SelectedPort = 1;
  EXPECT_NO_THROW(CheckCountry(session));
  // A mismatch is printed rather than failed, since the test cannot know which country the
  // attached modem is set to.
  std::printf("country query: %s\n", ctx.CountryMismatch ? "no country among the first 25 confirmed" : "confirmed");
  com.SetOpen(false);
}

TEST(RealModem, FlashesOnlyWhenAskedTo) {
  const std::string port = RealPort();
  if (port.empty()) GTEST_SKIP() << NoPortText;
  if (Env("PELMORA_TEST_FLASH") != "1") GTEST_SKIP() << "PELMORA_TEST_FLASH=1 is not set: the modem is not flashed";
  const std::string utility = Env("PELMORA_TEST_UTILITY");
  ASSERT_FALSE(utility.empty()) << "PELMORA_TEST_UTILITY must name the packed utility for this modem";
  // Standard input comes from /dev/null, so a question from the utility meets end of file instead
  // of hanging the test.
  const std::string command = "'" + utility + "' --headless --yes --port '" + port + "' </dev/null";
  const int status = std::system(command.c_str());
  // std::system gives a wait status, not an exit code: exit code 1 arrives as 256 on Linux.
  // WEXITSTATUS has a meaning only once WIFEXITED holds, hence this assertion first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << command;
}

}  // namespace
