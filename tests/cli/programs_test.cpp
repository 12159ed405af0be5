// What every installed program answers alike: --help within 80 columns, --version with the
// project version, and a bad command line refused with exit status 2 in one form.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the installed programs as a user's shell would and checks exit status, stdout and stderr.
// RunProgram builds a shell command, sends both streams to files, and reads them back through
// Slurp into an Outcome. The first three tests loop over Installed(), so a program added there is
// held to the common rules for help, version and bad usage. The later tests cover single programs,
// among them pelmora-pack's country list and its check of the sound file. The environment variable
// PELMORA_BIN must name the folder of the programs.
struct Outcome {
  int Status = -1;
  std::string Out, Err;
};

// A file that cannot be opened gives an empty string, the same as an empty file. The sound test
// relies on this: an empty result there means that no utility was written.
std::string Slurp(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

// The args go to the shell unquoted so that it splits them into words; a caller must put its own
// single quotes around any path that may hold a space. Without PELMORA_BIN the test is marked
// failed and the Outcome keeps its Status of -1. ADD_FAILURE is used because FAIL cannot return a
// value.
Outcome RunProgram(const std::string& program, const std::string& args) {
  const char* bin = std::getenv("PELMORA_BIN");
  Outcome run;
  if (bin == nullptr) {
    ADD_FAILURE() << "PELMORA_BIN is not set";
    return run;
  }
  // Tests of this file run side by side: each run has files of its own.
  const std::string stem = ::testing::TempDir() + "cli-" + std::to_string(::getpid()) + "-" + program;
  const std::string out = stem + ".out", err = stem + ".err";
  const std::string command =
      "'" + std::string(bin) + "/" + program + "' " + args + " </dev/null >'" + out + "' 2>'" + err + "'";
  const int status = std::system(command.c_str());
  // A shell that did not exit normally gives -1, which equals none of the statuses the tests
  // expect.
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Out = Slurp(out);
  run.Err = Slurp(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return run;
}

struct Program {
  const char* Name;
  bool PayloadFormat;
};

// The flag says whether --version must mention the payload format. pelmora-flash joins the list
// only in builds that define PELMORA_WITH_FLASH.
std::vector<Program> Installed() {
  std::vector<Program> programs = {{"pelmora-pack", true}, {"pelmora-lz", false}, {"pelmora-modem-sim", false}};
#ifdef PELMORA_WITH_FLASH
  programs.push_back({"pelmora-flash", true});
#endif
  return programs;
}

TEST(Programs, HelpFitsEightyColumnsAndStartsWithTheUsage) {
  for (const Program& p : Installed()) {
    SCOPED_TRACE(p.Name);
    const Outcome run = RunProgram(p.Name, "--help");
    EXPECT_EQ(run.Status, 0);
    // rfind with position 0 can match only at the start, so this asks for a prefix, not for the
    // text somewhere in the output.
    EXPECT_EQ(run.Out.rfind(std::string("usage: ") + p.Name + " ", 0), 0u) << run.Out;
    EXPECT_NE(run.Out.find("--version"), std::string::npos);
    std::istringstream lines(run.Out);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++number;
      EXPECT_LE(line.size(), 80u) << "line " << number << ": " << line;
    }
  }
}

TEST(Programs, VersionNamesTheProgramAndTheProjectVersion) {
  for (const Program& p : Installed()) {
    SCOPED_TRACE(p.Name);
    const Outcome run = RunProgram(p.Name, "--version");
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out.rfind(std::string(p.Name) + " " + PELMORA_TEST_VERSION + "\n", 0), 0u) << run.Out;
    // Compares presence with the flag, so a program without the payload format fails if it does
    // print this text.
    EXPECT_EQ(run.Out.find("payload format 1 (193-byte trailer)") != std::string::npos, p.PayloadFormat) << run.Out;
  }
}

TEST(Programs, BadUsageIsRefusedInOneForm) {
  for (const Program& p : Installed()) {
    SCOPED_TRACE(p.Name);
    const Outcome run = RunProgram(p.Name, "--no-such-option");
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(run.Out.empty()) << run.Out;
    const std::string name = p.Name;
    EXPECT_EQ(run.Err.rfind(name + ": unknown option --no-such-option\nusage: " + name + " ", 0), 0u) << run.Err;
    EXPECT_NE(run.Err.find("\nTry '" + name + " --help'.\n"), std::string::npos) << run.Err;
  }
}

#ifdef PELMORA_WITH_FLASH
TEST(Programs, TheProductTakesNoPictures) {
  const Outcome run = RunProgram("pelmora-flash", "--screenshot-dir=/nonexistent/shots --headless");
  EXPECT_EQ(run.Status, 2);
  EXPECT_NE(run.Err.find("unknown option --screenshot-dir=/nonexistent/shots"), std::string::npos) << run.Err;
}
#endif

TEST(Programs, PackListsTheCountriesAndNamesThemForAnUnknownOne) {
  const Outcome list = RunProgram("pelmora-pack", "--list-countries");
  EXPECT_EQ(list.Status, 0);
  EXPECT_NE(list.Out.find("  0  US/Canada\n"), std::string::npos) << list.Out;
  EXPECT_NE(list.Out.find(" 23  Korea\n"), std::string::npos) << list.Out;
  EXPECT_NE(list.Out.find(" 49  Undefined\n"), std::string::npos) << list.Out;
  const Outcome unknown = RunProgram("pelmora-pack", "-o /nonexistent/u --product P --country Narnia");
  EXPECT_EQ(unknown.Status, 2);
  EXPECT_NE(unknown.Err.find("unknown country \"Narnia\""), std::string::npos) << unknown.Err;
  // The complete --list-countries output must appear unbroken in the error, so the two listings
  // cannot drift apart.
  EXPECT_NE(unknown.Err.find(list.Out), std::string::npos) << unknown.Err;
  EXPECT_NE(unknown.Err.find("usage: pelmora-pack"), std::string::npos) << unknown.Err;
}

// The utility tells its payload from random bytes by the sound's header, so a sound without one
// would make a utility that says it carries no firmware.
TEST(Programs, PackRefusesASoundThatIsNotARiffWaveFile) {
  constexpr std::size_t SoundBytes = 27958;
  // Builds a 12-byte header and pads it with zeros to the size. The explicit length 4 keeps the
  // two NUL bytes of the size field. That field is little-endian 0x6D2E = 27950, the 27958 bytes
  // of the file less the 8 before the field's end.
  const auto wave = [](const char* riff, const char* kind, std::size_t size) {
    std::string bytes = std::string(riff, 4) + std::string("\x2E\x6D\x00\x00", 4) + std::string(kind, 4);
    bytes.resize(size, '\0');
    return bytes;
  };
  struct Case {
    const char* Name;
    std::string Bytes;
    bool Refused;
  };
  // Each refused case breaks one thing: no header at all, the wrong kind, the wrong first tag,
  // four bytes only, or nothing. The first case proves that the same command line works with a
  // good sound.
  const std::vector<Case> cases = {
      {"a RIFF WAVE file", wave("RIFF", "WAVE", SoundBytes), false},
      {"text", std::string(SoundBytes, 'x'), true},
      {"a RIFF file of another kind", wave("RIFF", "AVI ", SoundBytes), true},
      {"a WAVE file with no RIFF", wave("RIFX", "WAVE", SoundBytes), true},
      {"too short for a header", "RIFF", true},
      {"empty", "", true},
  };
  const std::string stem = ::testing::TempDir() + "pack-sound-" + std::to_string(::getpid());
  // The firmware in a folder of its own: its name goes into the archive, so it is short.
  const std::string hex = stem + "-fw/MAIN.HEX";
  std::filesystem::create_directory(stem + "-fw");
  if (FILE* f = std::fopen(hex.c_str(), "wb")) {
    // One data byte 0x41 at address 0, then the end record. The checksum brings the record's sum
    // to zero modulo 256: 01 + 41 = 42, and 42 + BE = 100 in hex.
    std::fputs(":0100000041BE\r\n:00000001FF\r\n", f);
    std::fclose(f);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string sound = stem + ".wav", utility = stem + ".utility";
    if (FILE* f = std::fopen(sound.c_str(), "wb")) {
      std::fwrite(c.Bytes.data(), 1, c.Bytes.size(), f);
      std::fclose(f);
    }
    // A utility left over from an earlier run would make the check for "nothing written" fail.
    std::remove(utility.c_str());
    const Outcome run = RunProgram("pelmora-pack", "-o '" + utility + "' --product P --no-country --main '" + hex +
                                                       "' --sound '" + sound + "'");
    if (c.Refused) {
      EXPECT_EQ(run.Status, 2);
      EXPECT_NE(run.Err.find("pelmora-pack: The sound " + sound + " is not a RIFF WAVE file; a utility made with it "
                             "would report that it carries no firmware"),
                std::string::npos)
          << run.Err;
      EXPECT_TRUE(Slurp(utility).empty()) << "a utility was written";
    } else {
      EXPECT_EQ(run.Status, 0) << run.Err;
      // The sound must be in the utility byte for byte, header and padding included.
      EXPECT_NE(Slurp(utility).find(c.Bytes), std::string::npos);
    }
    std::remove(sound.c_str());
    std::remove(utility.c_str());
  }
  std::filesystem::remove_all(stem + "-fw");
}

}  // namespace
