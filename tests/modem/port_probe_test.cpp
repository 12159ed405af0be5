// Probing COM1 to COM4 against virtual modems: what each row, the log and the port flags show.
#include "modem/port_probe.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "messages/languages.h"
#include "tests/modem/modem_rig.h"

namespace {

// The row texts are built from the product name that the rig also puts in the context, so the two
// cannot drift apart.
const std::string Found = std::string(Product) + " modem found.";
const std::string NoModem = "No modem found.";
const std::string NotOurs = std::string("Modem is not a ") + Product + ".";

// "R", "F", "D" for Responded, Flashable, CodeDamaged; "-" where false.
std::string Flags(const PortInfo& p) {
  // Starting from a std::string makes each '+' join text; two plain literals cannot be added. A
  // healthy modem reads "RF-", one with damaged code "RFD".
  return std::string(p.Responded ? "R" : "-") + (p.Flashable ? "F" : "-") + (p.CodeDamaged ? "D" : "-");
}

// Shortens the rows where only the modem's starting state differs from the defaults.
VirtualModemOptions StartingIn(ModemStart start) {
  VirtualModemOptions o;
  o.Start = start;
  return o;
}

// What the four ports hold and what probing them in turn must show. Rows and PortFlags are indexed
// from 0, so COM1 is element 0, while Checked lists the COM numbers themselves.
struct ProbeCase {
  const char* Name;
  std::function<void(ModemRig&)> Setup;
  std::vector<std::string> Log;
  std::array<std::string, 4> Rows;
  std::vector<int> Checked;
  int ModemCount;
  std::array<std::string, 4> PortFlags;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.Name; }

class ProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeTest, ReportsWhatEachPortHolds) {
  const ProbeCase& c = GetParam();
  ModemRig rig;
  c.Setup(rig);
  int identified = 0;
  // One session probes the ports in ascending order, so the expected log is the four probes' lines
  // joined in that order.
  for (int n = 1; n <= 4; ++n) {
    const ProbeOutcome outcome = ProbeComPort(rig.Session, n);
    rig.Port.SetOpen(false);  // as the sequencer does after each probe
    // Counted from the outcomes, separately from the ticked boxes, so the two reports can be
    // checked against each other.
    identified += outcome.Identified ? 1 : 0;
    EXPECT_EQ(Flags(outcome.Port), c.PortFlags[n - 1]) << "COM" << n;
    // The probe reports; the state record is the caller's to write.
    EXPECT_EQ(Flags(rig.Ctx.Ports(n)), "---") << "COM" << n;
  }
  EXPECT_EQ(rig.Log(), c.Log);
  EXPECT_EQ(rig.Rows(), c.Rows);
  EXPECT_EQ(rig.CheckedBoxes(), c.Checked);
  EXPECT_EQ(identified, c.ModemCount);
}

// A port that opens but stays silent logs "No device present"; one that cannot be opened logs
// nothing, though its row reads the same. Ports a row does not mention have no device and belong
// to the second kind. A boot loader is sent "ATGM" first: corrupt or missing code sets the damaged
// flag, and code that starts leaves it clear. If "ATGM" gets no answer, the row text stays empty
// and no flag is set.
INSTANTIATE_TEST_SUITE_P(
    Ports, ProbeTest,
    ::testing::Values(
        ProbeCase{"NoModemOnAnyPort",
                  [](ModemRig& r) {
                    // Gives each port a device that opens and never answers. Without it the ports
                    // could not be opened and the log would be empty.
                    for (int n = 1; n <= 4; ++n) r.Devices.AttachNothing(n);
                  },
                  {"No device present on COM1.", "No device present on COM2.", "No device present on COM3.",
                   "No device present on COM4."},
                  {NoModem, NoModem, NoModem, NoModem}, {}, 0, {"---", "---", "---", "---"}},
        ProbeCase{"PortsThatCannotBeOpened",
                  [](ModemRig& r) {
                    r.AddModem(1);
                    // A modem is present on both ports, so the result comes from the failed
                    // opening and not from an empty line.
                    r.Devices.SetBusy(1, true);
                    r.AddModem(2);
                    r.Devices.SetNoPermission(2, true);
                  },
                  {}, {NoModem, NoModem, NoModem, NoModem}, {}, 0, {"---", "---", "---", "---"}},
        ProbeCase{"ModemInCommandMode",
                  [](ModemRig& r) { r.AddModem(2); },
                  {"Device present on COM2."}, {NoModem, Found, NoModem, NoModem}, {2}, 1,
                  {"---", "RF-", "---", "---"}},
        ProbeCase{"BootLoaderWithCorruptCode",
                  [](ModemRig& r) {
                    for (int n = 1; n <= 3; ++n) r.Devices.AttachNothing(n);
                    r.AddModem(4, StartingIn(ModemStart::CodeCorrupt));
                  },
                  {"No device present on COM1.", "No device present on COM2.", "No device present on COM3.",
                   "Modem is in flash mode... resetting COM4.", "Modem code is corrupt on COM"},
                  {NoModem, NoModem, NoModem, Found}, {4}, 1, {"---", "---", "---", "RFD"}},
        ProbeCase{"BootLoaderWithMissingCode",
                  [](ModemRig& r) { r.AddModem(1, StartingIn(ModemStart::CodeMissing)); },
                  {"Modem is in flash mode... resetting COM1.", "Modem code is missing on COM"},
                  {Found, NoModem, NoModem, NoModem}, {1}, 1, {"RFD", "---", "---", "---"}},
        ProbeCase{"BootLoaderWhoseCodeStarts",
                  [](ModemRig& r) {
                    // Left in its boot loader by an earlier session, with intact code.
                    r.AddModem(3).FromHost("ATGBOOT5\r");
                  },
                  {"Modem is in flash mode... resetting COM3."}, {NoModem, NoModem, Found, NoModem}, {3}, 1,
                  {"---", "---", "RF-", "---"}},
        ProbeCase{"BootLoaderSilentAfterAtgm",
                  [](ModemRig& r) {
                    VirtualModemOptions o = StartingIn(ModemStart::CodeCorrupt);
                    // The modem shows its boot loader at first contact and goes quiet only at
                    // "ATGM", so the probe stops between the two.
                    o.Faults.SilentOn = {"ATGM"};
                    r.AddModem(2, o);
                  },
                  {"Modem is in flash mode... resetting COM2."}, {NoModem, "", NoModem, NoModem}, {}, 0,
                  {"---", "---", "---", "---"}},
        ProbeCase{"ModemOfAnotherProduct",
                  [](ModemRig& r) {
                    VirtualModemOptions o;
                    o.ProductName = "Quorra 33.6 Voice";
                    r.AddModem(2, o);
                  },
                  {"Device present on COM2."}, {NoModem, NotOurs, NoModem, NoModem}, {}, 0,
                  {"---", "---", "---", "---"}},
        ProbeCase{"EmptyProductNameRefusesCommandMode",
                  [](ModemRig& r) {
                    // An empty name cannot match what a modem in command mode reports, so the
                    // modem is refused and the message ends in an empty name.
                    r.Ctx.ProductName = "";
                    r.AddModem(2);
                  },
                  {"Device present on COM2."}, {NoModem, "Modem is not a .", NoModem, NoModem}, {}, 0,
                  {"---", "---", "---", "---"}},
        ProbeCase{"EmptyProductNameTakesABootLoader",
                  [](ModemRig& r) {
                    // In the boot loader the same empty name does not block identification. The
                    // row is ticked, and its text starts with the space that follows the name.
                    r.Ctx.ProductName = "";
                    r.AddModem(3, StartingIn(ModemStart::CodeCorrupt));
                  },
                  {"Modem is in flash mode... resetting COM3.", "Modem code is corrupt on COM"},
                  {NoModem, NoModem, " modem found.", NoModem}, {3}, 1, {"---", "---", "RFD", "---"}},
        ProbeCase{"CaretInProductNameGivesAThirdAlternative",
                  [](ModemRig& r) {
                    // '^' separates alternatives in a response set, so this name counts as two and
                    // the answers behind it move up by one number. The modem responds and its
                    // damaged code is noted, but the row is neither found nor refused and stays
                    // empty.
                    r.Ctx.ProductName = "Pelmora^Strata";
                    r.AddModem(3, StartingIn(ModemStart::CodeCorrupt));
                  },
                  {"Modem is in flash mode... resetting COM3.", "Modem code is corrupt on COM"},
                  {NoModem, NoModem, "", NoModem}, {}, 0, {"---", "---", "R-D", "---"}},
        // The window keeps only the later tick; the probe ticks every row it identifies.
        ProbeCase{"TwoModemsBothTicked",
                  [](ModemRig& r) {
                    r.AddModem(2);
                    r.AddModem(4);
                  },
                  {"Device present on COM2.", "Device present on COM4."}, {NoModem, Found, NoModem, Found}, {2, 4},
                  2, {"---", "RF-", "---", "RF-"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ProbeComPort, AnEmptyPortTakesAboutTwoAndAHalfSeconds) {
  ModemRig rig;
  rig.Devices.AttachNothing(1);
  const std::int64_t start = rig.Loop.NowMs();
  ProbeComPort(rig.Session, 1);
  // 300 ms settling, the 36-tick wait, 100 ms before the identify step.
  EXPECT_GT(rig.Loop.NowMs() - start, 300 + 1980 + 100);
  // With the 36-tick wait lasting from just over 1980 to 2035 ms, the whole probe takes more than
  // 2380 and at most 2435 ms.
  EXPECT_LE(rig.Loop.NowMs() - start, 300 + 2035 + 100);
}

TEST(ProbeComPort, LetsStartedCodeComeUpBeforeAskingForTheProduct) {
  ModemRig rig;
  VirtualModem& modem = rig.AddModem(1);
  // Fed straight to the modem and not through the port, so it is in its boot loader before the
  // probe begins.
  modem.FromHost("ATGBOOT5\r");
  std::map<std::string, std::int64_t> heardAt;
  // Installed after the boot command, so only the probe's own commands are timed. A command sent
  // twice would keep its later time.
  modem.OnCommand = [&](const std::string& command) { heardAt[command] = rig.Loop.NowMs(); };
  ProbeComPort(rig.Session, 1);
  // Fatal on purpose: the times below mean something only if the probe got as far as identifying
  // the modem. A command that was never heard would make "at" throw.
  ASSERT_EQ(rig.Window.Text(1), Found);
  // 800 ms for the code to start, then the 100 ms every probe waits before "ATI3".
  EXPECT_GE(heardAt.at("ATI3") - heardAt.at("ATGM"), 800 + 100);
}

// Exists decides whether a modem is attached or opening the port fails.
struct EndCase {
  const char* Name;
  int Port;
  bool Exists;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.Name; }

class ProbeEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(ProbeEnd, StartsFromThePortsRecordAndKeepsWhatItCaught) {
  ModemRig rig;
  const EndCase& c = GetParam();
  if (c.Exists) rig.AddModem(c.Port);
  // A port that cannot be opened keeps whatever flags it had.
  rig.Ctx.Ports(c.Port) = PortInfo{true, true, true};
  const ProbeOutcome outcome = ProbeComPort(rig.Session, c.Port);
  EXPECT_EQ(rig.Port.ComNumber(), c.Port);
  EXPECT_EQ(outcome.Identified, c.Exists);
  if (c.Exists) {
    EXPECT_EQ(outcome.CaughtError, "");
    EXPECT_TRUE(rig.Port.Open()) << "closing is the caller's, after it has moved on";
  } else {
    // The opening failed before anything could be learned, so the three preset flags come back
    // unchanged along with the caught text.
    EXPECT_EQ(Flags(outcome.Port), "RFD");
    EXPECT_NE(outcome.CaughtError, "");
    EXPECT_EQ(rig.Window.Text(c.Port), NoModem);
  }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ProbeEnd,
                         ::testing::Values(EndCase{"Identified", 1, true}, EndCase{"Missing", 3, false},
                                           EndCase{"LastPort", 4, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A wrong port number is thrown to the caller and not kept in CaughtError like a failed opening.
// It is also found early: nothing has been logged or sent by then.
TEST(ProbeComPort, RowsOutsideOneToFourAreAProgramFault) {
  ModemRig rig;
  EXPECT_THROW(ProbeComPort(rig.Session, 0), ERangeError);
  EXPECT_THROW(ProbeComPort(rig.Session, 5), ERangeError);
  EXPECT_TRUE(rig.Log().empty());
  EXPECT_TRUE(rig.Devices.Written(1).empty());
}

// Allowed lists the country indexes switched on in the trailer. Queries is how many times the
// modem is asked before the check settles.
struct CountryCase {
  const char* Name;
  std::vector<int> Allowed;
  int ModemCode;
  bool SilentModem;
  int Queries;
  bool Mismatch;
};

void PrintTo(const CountryCase& c, std::ostream* os) { *os << c.Name; }

class CountryTest : public ::testing::TestWithParam<CountryCase> {};

TEST_P(CountryTest, AcceptsOnlyAnAllowedCountry) {
  const CountryCase& c = GetParam();
  ModemRig rig;
  VirtualModemOptions o;
  o.CountryCode = c.ModemCode;
  // The modem still receives and records the query, so Queries counts it even when no answer
  // comes.
  if (c.SilentModem) o.Faults.SilentOn = {"ATY14"};
  VirtualModem& modem = rig.AddModem(2, o);
  for (int i : c.Allowed) rig.Ctx.Trailer.Countries.at(static_cast<std::size_t>(i)) = true;
  rig.Ctx.SelectedPort = 2;
  // Preset to the opposite of the expected value, so the check passes only if CheckCountry writes
  // the flag in both directions.
  rig.Ctx.CountryMismatch = !c.Mismatch;
  CheckCountry(rig.Session);
  EXPECT_EQ(rig.Ctx.CountryMismatch, c.Mismatch);
  EXPECT_EQ(static_cast<int>(modem.Commands().size()), c.Queries);
  for (const std::string& command : modem.Commands()) EXPECT_EQ(command, "ATY14");
  // The query goes out in three pieces and opens the port, which stays open for the flash run.
  if (c.Queries > 0) {
    // The eight bytes are "ATY", a backspace, "Y14" and the return. The modem applies the
    // backspace, which is why its command list shows "ATY14".
    EXPECT_EQ(rig.Devices.Written(2).substr(0, 8), "ATY\bY14\r");
  }
  // With no country to ask about, nothing is sent and the port is never opened.
  EXPECT_EQ(rig.Port.Open(), c.Queries > 0);
}

// Allowed indexes are tried in ascending order, one query each, up to 24, until one matches the
// modem's code. With {5, 22, 23} and code 22, the query for 5 fails and the one for 22 succeeds,
// so 23 is not tried: two queries. Index 0 alone accepts whatever the modem says, even silence,
// but still asks once. Beside another index it loses that effect, even if the other is above 24
// and never asked: {0, 30} refuses after one query. An empty list refuses without asking.
INSTANTIATE_TEST_SUITE_P(
    Builds, CountryTest,
    ::testing::Values(CountryCase{"OnlyIndexZeroTakesAnyModem", {0}, 22, false, 1, false},
                      CountryCase{"OnlyIndexZeroTakesASilentModem", {0}, 22, true, 1, false},
                      CountryCase{"ZeroAndFiveRefuse022", {0, 5}, 22, false, 2, true},
                      CountryCase{"ZeroAndAnUnqueriedOneRefuse", {0, 30}, 22, false, 1, true},
                      CountryCase{"TwentyTwoAccepted", {22}, 22, false, 1, false},
                      CountryCase{"StopsAtTheFirstConfirmed", {5, 22, 23}, 22, false, 2, false},
                      CountryCase{"LastQueriedIndex", {24}, 24, false, 1, false},
                      CountryCase{"LastQueriedIndexAfterAnother", {23, 24}, 24, false, 2, false},
                      CountryCase{"IndexTwentyFiveIsNeverAsked", {25}, 25, false, 0, true},
                      CountryCase{"OnlyThirtyRefusesWithoutAsking", {30}, 30, false, 0, true},
                      CountryCase{"NoCountryRefuses", {}, 22, false, 0, true},
                      CountryCase{"SilentModemRefused", {22}, 22, true, 1, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// Entry and reset keep such an error in their outcome; this check has no outcome to put it in, so
// its caller has to handle the exception. Nothing is attached to COM3, which makes the opening
// fail.
TEST(CheckCountry, LetsTheErrorOfAPortThatCannotBeOpenedOut) {
  ModemRig rig;
  rig.Ctx.Trailer.Countries[22] = true;
  rig.Ctx.SelectedPort = 3;
  EXPECT_THROW(CheckCountry(rig.Session), Exception);
}

}  // namespace

// The serial layer's reasons in the user's language, the values they carry (group, owner, mode,
// lock file) kept as the system named them.
TEST(SpokenReason, TranslatesEachReasonAndKeepsItsValues) {
  const int de = LanguageIndexOf("de");
  const struct {
    std::string Reason;
    const char* German;
  } cases[] = {
      {JoinGroupReason("uucp"),
       "Zugriff verweigert - nehmen Sie Ihren Benutzer in die Gruppe uucp auf und melden Sie sich neu an"},
      {DeviceModeReason("root", "tty, wheel", "0600"),
       "Zugriff verweigert: das Gerät gehört root, Gruppe tty, wheel, Modus 0600"},
      {"its lock file /var/lock/LCK..ttyS0 is a FIFO, not a lock file",
       "seine Sperrdatei /var/lock/LCK..ttyS0 ist eine FIFO, keine Sperrdatei"},
      {InUseByAnotherProgramReason(), "von einem anderen Programm belegt"},
      {SameDeviceReason(2), "dasselbe Gerät wie COM2"},
      {InUseByReason(812, "minicom"), "belegt von PID 812 (minicom)"},
      {"something the system said", "something the system said"},
  };
  for (const auto& c : cases) {
    PortOpenFailure failure;
    failure.Reason = c.Reason;
    EXPECT_EQ(SpokenReason(failure, de), c.German);
    EXPECT_EQ(SpokenReason(failure, EnglishIndex), c.Reason);
  }
}
