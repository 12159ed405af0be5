// pelmora-pack as a user runs it: packing, reading back with --dump, and refusing bad input.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>

#include "lz/lz_bytes.h"
#include "payload/payload_layout.h"
#include "payload/program_mark.h"
#include "payload/tone_wave.h"
#include "payload/trailer_codec.h"
#include "platform/file_system.h"
#include "tests/payload/payload_test_support.h"

// Runs the packer as a separate process and judges it by what a user would see: exit status,
// printed text and the files left behind. The fixture writes a base program and two HEX files
// below Root, Packing turns them into a command line that works, and a test appends the one thing
// it wants to try. Run starts the tool and returns an Outcome once the child has ended. The tests
// rely on status 0 for success, 2 for input the packer refuses and 1 for a file it cannot read or
// write.
extern char** environ;

namespace {

// Status stays -1 when the tool could not be started at all, a value that no ended child yields.
struct Outcome {
  int Status = -1;
  std::string Out, Err;
};

// The programs' folder comes from the test environment; run by hand, the tests sit one folder below it.
std::string PackToolPath() {
  // The fallback drops the test's own file name and then its folder: /build/tests/some_test leads
  // to /build/pelmora-pack.
  if (const char* bin = std::getenv("PELMORA_BIN")) return std::string(bin) + "/pelmora-pack";
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "pelmora-pack").string();
}

// What pelmora-pack takes as a base: an executable that carries the program's mark.
Bytes ProgramImage(std::size_t n, std::uint32_t seed) {
  // n must leave room for the whole mark in the second half of the image, because the copy below
  // starts at n / 2 and checks nothing: with 7000 bytes the mark begins at offset 3500.
  Bytes image = Pattern(n, seed);
  // The literal is in two parts because a hex escape takes every hex digit that follows it:
  // written as one, the E of ELF would become part of the escape.
  std::memcpy(image.data(), "\x7F" "ELF", 4);
  const auto mark = JoinedProgramMark();
  std::copy(mark.begin(), mark.end(), image.begin() + static_cast<std::ptrdiff_t>(n / 2));
  return image;
}

std::string ReadText(const std::string& path) {
  const Bytes bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// The fixture's inputs are good ones, so a refusal in a test comes from what that test has added
// or replaced.
class PackTool : public Workspace {
 protected:
  void SetUp() override {
    Workspace::SetUp();
    WriteBytes(Root + "/base", Base);
    WriteBytes(Root + "/BOOT.HEX", ToBytes(BootHex));
    WriteBytes(Root + "/MAINCODE.HEX", ToBytes(MainHex));
  }

  // Starts the tool without a shell, so arguments arrive byte for byte, and waits for it to end. A
  // test that wants another character set changes Locale before the call.
  Outcome Run(std::vector<std::string> args, const std::string& tool = PackToolPath()) {
    // The tool's path becomes argv[0], which is also the path handed to posix_spawn; no search
    // through PATH takes place.
    args.insert(args.begin(), tool);
    // The tool prints in the locale's character set: each test says which locale it runs in.
    std::vector<std::string> env = {"LC_ALL=" + Locale};
    // An LC_ALL inherited from the test run is left out, so the entry made from Locale is the only
    // one. LC_ALL outranks LANG and the other LC_ variables, which can therefore be passed on as
    // they are.
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "LC_ALL=", 7) != 0) env.emplace_back(*e);
    }
    // Both pointer arrays point into the strings of env and args, so neither vector may change
    // from here until the spawn. Each array must end with a null pointer.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Output goes to files and not to pipes: a child that prints a lot cannot block on a full pipe
    // while this process sits in waitpid.
    const std::string out = Root + "/stdout", err = Root + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    Outcome o;
    // posix_spawn returns an error number on failure instead of setting errno. There is then no
    // child to wait for.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      // A child ended by a signal is reported as the shell does it, 128 plus the signal number: a
      // segmentation fault (11) gives 139 and cannot pass for a refusal with status 2.
      o.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    o.Out = ReadText(out);
    o.Err = ReadText(err);
    // The capture files are removed so that a later Listing(Root) shows only the inputs and what
    // the tool itself left.
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return o;
  }

  // The extra arguments come last on purpose. A second -o, --base, --boot or --main takes the
  // place of the one given here, whereas a further --country is added to country 0.
  std::vector<std::string> Packing(std::vector<std::string> extra) {
    std::vector<std::string> args = {"-o",     Root + "/utility", "--base",    Root + "/base",
                                     "--boot", Root + "/BOOT.HEX", "--main", Root + "/MAINCODE.HEX",
                                     "--product", "PM56K", "--country", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // Not const: a test may switch it between two runs. With UTF-8 the tool can print the umlaut
  // used below as it is.
  std::string Locale = "C.UTF-8";
  // Base, boot and main are made with different sizes and seeds, so that a mix-up of the parts
  // would show in a comparison of bytes.
  const Bytes Base = ProgramImage(7000, 1);
  const std::string BootHex = SampleHex(100, 2);
  const std::string MainHex = SampleHex(900, 3);
};

// Rebuilds the expected file from its parts and compares it byte for byte, then has the tool read
// the same file back.
TEST_F(PackTool, PacksAUtilityThatDumpAndParserReadBack) {
  // The arguments cover a value given as the next argument and one joined with '=', and countries
  // given by name and by number. Country 0 comes twice, once from Packing, and must still be
  // listed once in the dump.
  const Outcome o = Run(Packing({"--boot-model", "P56B", "--main-model=P56M", "--ignore-model", "--built-for",
                                 "M\xC3\xBCller & Co", "--language", "it", "--country", "japan", "--country",
                                 "0", "--country", "49"}));
  ASSERT_EQ(o.Status, 0) << o.Err;
  const Bytes utility = ReadBytes(Root + "/utility");
  struct stat st {};
  ASSERT_EQ(::stat((Root + "/utility").c_str(), &st), 0);
  // st_mode also holds the file type, so it is masked down to the permission bits. The result has
  // to be executable, since it is a program itself.
  EXPECT_EQ(st.st_mode & 07777, 0755u);

  const PayloadTrailer t = DecodePayloadTrailer(std::span(utility).last<TrailerLength>());
  // The archive header stores the date of the input file, so the expected archives must be built
  // with the date of the very files that were packed.
  const Bytes boot = MakeLZArchive(ToBytes(BootHex), "BOOT.HEX", FileDosDate(Root + "/BOOT.HEX"));
  const Bytes main = MakeLZArchive(ToBytes(MainHex), "MAINCODE.HEX", FileDosDate(Root + "/MAINCODE.HEX"));
  EXPECT_EQ(t.BootLength, static_cast<std::int32_t>(boot.size()));
  EXPECT_EQ(t.MainLength, static_cast<std::int32_t>(main.size()));
  // The two UTF-8 bytes C3 BC of the command line have become the single byte FC.
  EXPECT_EQ(t.BuiltFor, "M\xFCller & Co");  // stored as Windows-1252
  EXPECT_EQ(t.Language, 3);
  // The order of the parts is base, one pad byte, sound, boot archive, main archive, trailer. No
  // --sound was given, so the generated tone stands in the sound's place.
  Bytes expected = Base;
  expected.push_back(PayloadPadByte);
  const Bytes tone = MakeToneWave();
  expected.insert(expected.end(), tone.begin(), tone.end());
  expected.insert(expected.end(), boot.begin(), boot.end());
  expected.insert(expected.end(), main.begin(), main.end());
  // Encoding the decoded trailer again must give the stored bytes. This alone would not notice a
  // wrong field value; the checks above and the dump below do that.
  const auto trailer = EncodePayloadTrailer(t);
  expected.insert(expected.end(), trailer.begin(), trailer.end());
  EXPECT_EQ(utility, expected);

  // The names of the countries are printed without a separator, hence the run-together last line.
  const Outcome dump = Run({"--dump", Root + "/utility"});
  EXPECT_EQ(dump.Status, 0) << dump.Err;
  EXPECT_EQ(dump.Out, "Boot Length  = " + std::to_string(boot.size()) + "\n" +
                          "Main Length  = " + std::to_string(main.size()) + "\n" +
                          "Boot Model   = P56B\n"
                          "Main Model   = P56M\n"
                          "Ignore Model = True\n"
                          "Built For    = M\xC3\xBCller & Co\n"
                          "ATI3 Response= PM56K\n"
                          "Language     = Italian\n"
                          "Countries    = US/CanadaJapanUndefined\n");

  // The file is the same, only the locale of the reader differs: ASCII has no umlaut, and the dump
  // writes "ue" for it.
  Locale = "C";
  const Outcome ascii = Run({"--dump", Root + "/utility"});
  EXPECT_EQ(ascii.Status, 0) << ascii.Err;
  EXPECT_NE(ascii.Out.find("Built For    = Mueller & Co\n"), std::string::npos) << ascii.Out;
}

TEST_F(PackTool, SoundAndDefaultBaseBesideTheTool) {
  // A copy of the tool in a folder of its own finds "pelmora-flash" next to it.
  std::filesystem::create_directory(Root + "/bin");
  // The tool is copied, not just called by another path, because the run below gives no --base and
  // the packer has to look beside itself.
  std::filesystem::copy_file(PackToolPath(), Root + "/bin/pelmora-pack");
  // Size and seed differ from those of Base, so picking up any other program would fail the
  // comparison.
  const Bytes otherBase = ProgramImage(3000, 9);
  WriteBytes(Root + "/bin/pelmora-flash", otherBase);
  // Only the RIFF and WAVE tags and the exact length are made right. Bytes 4 to 7, the size field
  // of a RIFF file, keep their pattern values, and the packer is expected to take the sound all
  // the same.
  Bytes sound = Pattern(SoundLength, 4);
  std::memcpy(sound.data(), "RIFF", 4);
  std::memcpy(sound.data() + 8, "WAVE", 4);
  WriteBytes(Root + "/sound.wav", sound);
  const Outcome o = Run({"-o", Root + "/utility", "--main", Root + "/MAINCODE.HEX", "--product", "PM56K", "--sound",
                         Root + "/sound.wav", "--no-country"},
                        Root + "/bin/pelmora-pack");
  ASSERT_EQ(o.Status, 0) << o.Err;
  const Bytes utility = ReadBytes(Root + "/utility");
  // Must stop the test when it fails: the three-iterator std::equal calls below do not check where
  // the utility ends.
  ASSERT_GT(utility.size(), otherBase.size() + 1 + sound.size());
  EXPECT_TRUE(std::equal(otherBase.begin(), otherBase.end(), utility.begin()));
  // 3001 is the 3000 bytes of the base plus the pad byte.
  EXPECT_TRUE(std::equal(sound.begin(), sound.end(), utility.begin() + 3001));
  EXPECT_EQ(DecodePayloadTrailer(std::span(utility).last<TrailerLength>()).BootLength, 0);
}

TEST_F(PackTool, RefusesWhatTheUtilityCannotHold) {
  // The content is good HEX, so only the name can be the cause of the refusal: 8 + 1 + 4 = 13
  // characters.
  WriteBytes(Root + "/BOOTCODE.HEXX", ToBytes(BootHex));
  WriteBytes(Root + "/NOTHEX.HEX", ToBytes("just text\r\n"));
  WriteBytes(Root + "/short.wav", Bytes(SoundLength - 1));
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
  };
  // Cases built with Packing spoil a complete command line; those that must lack an option spell
  // out their own, as Packing could not leave it out.
  const Case cases[] = {
      {"product of 50", Packing({"--product", std::string(50, 'P')})},
      {"boot model of 9", Packing({"--boot-model", "123456789"})},
      {"built-for of 51", Packing({"--built-for", std::string(51, 'B')})},
      {"not Windows-1252", Packing({"--built-for", "\xE6\x97\xA5\xE6\x9C\xAC"})},
      {"unknown country", Packing({"--country", "Atlantis"})},
      {"ambiguous country", Packing({"--country", "Undefined"})},
      {"country 50", Packing({"--country", "50"})},
      {"unknown language", Packing({"--language", "nl"})},
      {"13-character name", Packing({"--boot", Root + "/BOOTCODE.HEXX"})},
      {"not Intel HEX", Packing({"--main", Root + "/NOTHEX.HEX"})},
      {"sound of the wrong size", Packing({"--sound", Root + "/short.wav"})},
      {"no product", {"-o", Root + "/utility", "--base", Root + "/base"}},
      {"nothing to flash", {"-o", Root + "/utility", "--base", Root + "/base", "--product", "PM56K", "--country", "0"}},
      {"no country", {"-o", Root + "/utility", "--base", Root + "/base", "--main", Root + "/MAINCODE.HEX",
                      "--product", "PM56K"}},
      {"country and no country", Packing({"--no-country"})},
      {"no output", {"--base", Root + "/base", "--product", "PM56K"}},
      {"unknown option", Packing({"--colour"})},
      {"option without value", Packing({"--language"})},
  };
  for (const Case& c : cases) {
    const Outcome o = Run(c.Args);
    // Asking for exactly 2 keeps a crash (128 and up) or a file error (1) from counting as a
    // refusal.
    EXPECT_EQ(o.Status, 2) << c.Name << ": " << o.Err;
    EXPECT_NE(o.Err.find("pelmora-pack: "), std::string::npos) << c.Name;
    EXPECT_FALSE(std::filesystem::exists(Root + "/utility")) << c.Name;
  }
}

// A base that is no build of the program would make a file that runs nowhere, or one that flashes
// the payload already on it.
TEST_F(PackTool, RefusesABaseThatIsNotTheBareProgram) {
  WriteBytes(Root + "/notes.txt", ToBytes("a text file\n"));
  // Made from a program image, so the mark is present and the header alone is the reason for the
  // refusal.
  Bytes dos = ProgramImage(4000, 6);
  dos[0] = 'M';
  dos[1] = 'Z';  // the DOS header points at no "PE\0\0"
  WriteBytes(Root + "/dos.exe", dos);
  // A real packed utility serves as one of the bases below. It gets a name of its own, because the
  // loop checks that no "utility" appears.
  ASSERT_EQ(Run(Packing({"-o", Root + "/packed"})).Status, 0);
  struct Case {
    std::string Base, Says;
  };
  const Case cases[] = {
      {Root + "/notes.txt", " is not a program for Linux or Windows; give a build of pelmora-flash"},
      {Root + "/dos.exe", " is not a program for Linux or Windows; give a build of pelmora-flash"},
      {PackToolPath(), " is a program, but not a build of pelmora-flash"},
      {Root + "/packed", " already carries a firmware; pack from the bare program (pelmora-flash as installed)"},
  };
  for (const Case& c : cases) {
    const Outcome o = Run(Packing({"--base", c.Base}));
    EXPECT_EQ(o.Status, 2) << c.Base << ": " << o.Err;
    EXPECT_EQ(o.Err, "pelmora-pack: The base " + c.Base + c.Says + "\n");
    EXPECT_FALSE(std::filesystem::exists(Root + "/utility")) << c.Base;
  }
  // A Windows build: "MZ" and the PE header where the DOS header says.
  Bytes windows = ProgramImage(4000, 7);
  windows[0] = 'M';
  windows[1] = 'Z';
  // The DOS header keeps the position of the PE header at 0x3C as a little-endian 32-bit number:
  // the bytes 80 00 00 00 mean offset 0x80, where the signature is written next. The mark at
  // offset 2000 is not touched.
  windows[0x3C] = 0x80;
  windows[0x3D] = windows[0x3E] = windows[0x3F] = 0;
  std::memcpy(windows.data() + 0x80, "PE\0\0", 4);
  WriteBytes(Root + "/windows.exe", windows);
  EXPECT_EQ(Run(Packing({"--base", Root + "/windows.exe"})).Status, 0);
}

// What is wrong with a HEX file, and where, so that the vendor need not search the file for it.
TEST_F(PackTool, NamesTheLineAndTheFaultOfAMalformedHexFile) {
  // The bytes of a good record add up to 0 modulo 256: 01 + 00 + 00 + 00 + 41 + BE = 100 hex.
  const std::string data = ":0100000041BE\r\n", end = ":00000001FF\r\n";
  struct Case {
    std::string Text, Says;
  };
  // Each text has one thing wrong. The record of type 06 carries a matching checksum (01 + 06 + FF
  // + FA = 200 hex), so the type is what must be reported. An odd digit at the end counts as a
  // line that is too long. A missing end record belongs to no line, so that message names none.
  const Case cases[] = {
      {data + ":0100000041BF\r\n" + end, " at line 2: the checksum does not match"},
      {data + data + ":01000000BE\r\n" + end, " at line 3: the line is shorter than its byte count says"},
      {data + ":0100000041BE00\r\n" + end, " at line 2: the line is longer than its byte count says"},
      {data + ":0100000041BE0\r\n" + end, " at line 2: the line is longer than its byte count says"},
      {data + ":01000006FFFA\r\n" + end, " at line 2: the record type is not 00 to 05"},
      {data + "0100000041BE\r\n" + end, " at line 2: the line does not begin with ':'"},
      {data + ":01000000G1BE\r\n" + end, " at line 2: a character is no hex digit"},
      {data + end + data, " at line 3: a record follows the end-of-file record"},
      {data, ": the file ends without an end-of-file record"},
  };
  for (const Case& c : cases) {
    WriteBytes(Root + "/BAD.HEX", ToBytes(c.Text));
    const Outcome o = Run(Packing({"--main", Root + "/BAD.HEX"}));
    EXPECT_EQ(o.Status, 2) << c.Says;
    EXPECT_EQ(o.Err, "pelmora-pack: The main file " + Root + "/BAD.HEX is not well-formed Intel HEX" + c.Says +
                         "; the utility would refuse to flash it\n")
        << c.Text;
    EXPECT_FALSE(std::filesystem::exists(Root + "/utility"));
  }
}

// A HEX file of an end record alone (or of address records and no data) is a well-formed file
// and no firmware at all: a utility made from it would "flash" the modem with nothing.
TEST_F(PackTool, RefusesAnEmptyFirmwareAndWritesNothing) {
  WriteBytes(Root + "/EMPTY.HEX", ToBytes(":00000001FF\r\n"));
  WriteBytes(Root + "/NODATA.HEX", ToBytes(":020000040800F2\r\n:0000000000\r\n:00000001FF\r\n"));
  struct Case {
    const char* Option;
    const char* File;
    const char* Member;
  };
  const Case cases[] = {
      {"--main", "EMPTY.HEX", "main"}, {"--boot", "EMPTY.HEX", "boot"}, {"--main", "NODATA.HEX", "main"}};
  // The option replaces one member while the other stays good, so one empty member is enough for a
  // refusal.
  for (const Case& c : cases) {
    const std::string path = Root + "/" + c.File;
    const Outcome o = Run(Packing({c.Option, path}));
    EXPECT_EQ(o.Status, 2) << c.Option << " " << c.File << ": " << o.Err;
    EXPECT_EQ(o.Err, std::string("pelmora-pack: The ") + c.Member + " file " + path +
                         " holds no data records: it is an empty firmware, and the utility would refuse to flash it\n");
    EXPECT_EQ(o.Out, "");
    EXPECT_FALSE(std::filesystem::exists(Root + "/utility")) << c.File;
  }
}

TEST_F(PackTool, FilesThatCannotBeReadOrWritten) {
  // Status 1 keeps files that cannot be opened or created apart from bad content, which gives 2.
  EXPECT_EQ(Run(Packing({"--base", Root + "/missing"})).Status, 1);
  EXPECT_EQ(Run(Packing({"-o", Root + "/no-dir/utility"})).Status, 1);
  EXPECT_EQ(Run(Packing({"--main", Root + "/missing.hex"})).Status, 1);
  // Neither is waited for: a FIFO nobody writes to once held the packer in open() for ever.
  const std::string fifo = Cwd + "/MAIN.HEX";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The second input is a directory. It has to be turned down with the same message as the FIFO.
  for (const std::string& input : {fifo, Cwd}) {
    const Outcome o = Run(Packing({"--main", input}));
    EXPECT_EQ(o.Status, 1) << input;
    EXPECT_NE(o.Err.find("Cannot open " + input + ": it is not a regular file"), std::string::npos) << o.Err;
  }
  // No output and no half-written file may remain in Root. The FIFO lies inside "cwd" and so does
  // not show here.
  EXPECT_EQ(Listing(Root), (std::vector<std::string>{"BOOT.HEX", "MAINCODE.HEX", "base", "cwd", "private"}));
}

TEST_F(PackTool, DumpOfFilesWithoutAUsableTrailer) {
  // One byte less than the 193 bytes of a trailer.
  WriteBytes(Root + "/tiny", Bytes(192));
  Bytes overflowing(1000);
  // The trailer starts 193 bytes before the end, and its byte 3 is the top byte of the
  // little-endian boot length. With 0x80 there the length reads as -2147483648.
  overflowing[1000 - 193 + 3] = 0x80;
  WriteBytes(Root + "/overflowing", overflowing);
  Bytes controls(1000);
  // Offset 78 of the trailer holds the length of the ATI3 response, here 3, and its characters
  // follow: ESC, '[' and 'J'. The dump must print the ESC as the text \x1B, since a terminal would
  // obey the raw sequence and clear part of the screen.
  controls[1000 - 193 + 78] = 3;
  controls[1000 - 193 + 79] = 0x1B;
  controls[1000 - 193 + 80] = '[';
  controls[1000 - 193 + 81] = 'J';
  WriteBytes(Root + "/controls", controls);
  EXPECT_EQ(Run({"--dump", Root + "/tiny"}).Status, 2);
  EXPECT_EQ(Run({"--dump", Root + "/overflowing"}).Status, 2);
  EXPECT_EQ(Run({"--dump", Root + "/missing"}).Status, 1);
  const Outcome o = Run({"--dump", Root + "/controls"});
  EXPECT_EQ(o.Status, 0);
  EXPECT_NE(o.Out.find("ATI3 Response= \\x1B[J\n"), std::string::npos) << o.Out;
  EXPECT_NE(o.Out.find("Countries    = \n"), std::string::npos) << o.Out;
}

TEST_F(PackTool, Help) {
  const Outcome o = Run({"--help"});
  EXPECT_EQ(o.Status, 0);
  // rfind with position 0 can only match at the very start, so this asks whether the output begins
  // with the usage line.
  EXPECT_EQ(o.Out.rfind("usage: pelmora-pack", 0), 0u);
}

}  // namespace
