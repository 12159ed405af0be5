// Cutting the firmware out of a packed utility and expanding it, with the integrity checks that
// keep a damaged payload from being flashed.
#include "payload/payload_extraction.h"

#include <functional>
#include <vector>

#include "lz/lz_bytes.h"
#include "payload/payload_builder.h"
#include "payload/sound_extraction.h"
#include "payload/temp_files.h"
#include "payload/temp_names.h"
#include "payload/trailer_apply.h"
#include "payload/trailer_codec.h"
#include "tests/payload/session_fixture.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"

namespace {

// Builds packed utilities, good and damaged, and takes their members through the two steps of a
// run. Install writes a utility and loads its trailer into Ctx, ExtractPayloadMember checks the
// payload and copies a member's archive into the private folder, and ExpandPayloadMember turns
// that copy into the HEX file. Extraction needs the program path and lengths that Install put into
// Ctx, and expansion needs the archive that extraction left. A step that fails must return false,
// log one line with a code and leave no temporary file. The table of damages feeds three
// parameterised suites.
const std::string PassedBoot = "Flash data integrity check passed..  (1)";
const std::string PassedMain = "Flash data integrity check passed..  (2)";
// The English line has two spaces before the code; the German one, tested below, has three.
std::string FailedWith(int code) { return "Flash data integrity check failed.  Failure code  " + std::to_string(code); }

// Options describes the utility to pack. A test that wants another one changes it before calling
// Packed or WithMembers.
class Extraction : public SessionWorkspace {
 protected:
  void SetUp() override {
    SessionWorkspace::SetUp();
    Options.BaseBytes = Pattern(4000, 11);
    Options.Sound = Pattern(SoundLength, 12);
    // The two dates differ by one, so an archive made with the other member's date would not
    // compare equal.
    Options.Boot = PackedHex{ToBytes(BootHex), "BOOT.HEX", 0x2306'9CEB};
    Options.Main = PackedHex{ToBytes(MainHex), "MAIN.HEX", 0x2306'9CEC};
    Options.Trailer.Ati3Response = "PM56K";
    Options.Trailer.IgnoreModel = true;
  }

  // Writes the utility (the given bytes, or one packed from Options) and applies its trailer.
  void Install(const Bytes& utility) {
    WriteBytes(Root + "/utility", utility);
    Ctx.ProgramPath = Root + "/utility";
    // The lengths used later come from this copy of the trailer, while the member bytes are read
    // from the file, so both must be from the same utility. The vector has to hold at least
    // TrailerLength bytes. Parsing comes before applying.
    std::copy(utility.end() - TrailerLength, utility.end(), Ctx.RawTrailer.begin());
    ParsePayloadTrailer(Ctx);
    ApplyTrailerSettings(Ctx);
  }
  Bytes Packed() const {
    Bytes utility = Options.BaseBytes;
    const Bytes payload = BuildPayload(Options);
    utility.insert(utility.end(), payload.begin(), payload.end());
    return utility;
  }
  static Bytes Archive(const std::string& text, const std::string& name = "X.HEX") {
    return MakeLZArchive(ToBytes(text), name, 0);
  }
  // A utility with the given member bytes in place of the archives.
  Bytes WithMembers(const Bytes& boot, const Bytes& main) const {
    Bytes utility = Options.BaseBytes;
    utility.push_back(PayloadPadByte);
    utility.insert(utility.end(), Options.Sound.begin(), Options.Sound.end());
    utility.insert(utility.end(), boot.begin(), boot.end());
    utility.insert(utility.end(), main.begin(), main.end());
    PayloadTrailer t = Options.Trailer;
    // The lengths are taken from the bytes actually given. A member cut to 42 bytes gets a trailer
    // that says 42, so its placement is right and the damage has to be found in the member itself.
    t.BootLength = static_cast<std::int32_t>(boot.size());
    t.MainLength = static_cast<std::int32_t>(main.size());
    const auto trailer = EncodePayloadTrailer(t);
    utility.insert(utility.end(), trailer.begin(), trailer.end());
    return utility;
  }

  const std::string BootHex = SampleHex(200, 1);
  const std::string MainHex = SampleHex(3000, 2);
  PackOptions Options;
};

TEST_F(Extraction, RoundTripReproducesBothHexFiles) {
  Install(Packed());
  struct Case {
    PayloadMember Member;
    const std::string& Hex;
    const char* Archive;
    const char* HexFile;
    const std::string& Passed;
  };
  const Case cases[] = {
      {PayloadMember::Boot, BootHex, "~1~Z~6~Z.$$$", "~1~Z~6~X.$$$", PassedBoot},
      {PayloadMember::Main, MainHex, "~1~Z~6~1.$$$", "~1~Z~6~2.$$$", PassedMain},
  };
  for (const Case& c : cases) {
    // Each member is judged by its own lines, so those of the previous one are dropped.
    Window.Lines.clear();
    EXPECT_TRUE(ExtractPayloadMember(Session, c.Member));
    EXPECT_EQ(Log(), std::vector<std::string>{c.Passed});
    // Ctx holds the name in its DOS form with "c:\"; the file itself lies in the private folder
    // under the same last part.
    EXPECT_EQ(Ctx.ArchiveTempName, std::string("c:\\") + c.Archive);
    EXPECT_EQ(Ctx.HexTempName, std::string("c:\\") + c.HexFile);
    const std::string archive = Private + "/" + c.Archive;
    const PackedHex& packed = c.Member == PayloadMember::Boot ? *Options.Boot : *Options.Main;
    // The copy must be the packed archive byte for byte, stored name and date included.
    EXPECT_EQ(ReadBytes(archive), MakeLZArchive(packed.Text, packed.StoredName, packed.DosDate));
    EXPECT_TRUE(IsReadOnly(archive));

    EXPECT_TRUE(ExpandPayloadMember(Session, c.Member));
    // A successful expansion logs nothing: the one line is still that of the extraction.
    EXPECT_EQ(Log().size(), 1u);
    const std::string hex = Private + "/" + c.HexFile;
    EXPECT_EQ(ReadBytes(hex), ToBytes(c.Hex));
    EXPECT_TRUE(IsReadOnly(hex));
    EXPECT_EQ(Ctx.HexSize, static_cast<std::int32_t>(c.Hex.size()));
    // The archive goes once it has been expanded, although it was made read-only.
    EXPECT_FALSE(std::filesystem::exists(archive));
  }
  // Only the two HEX files remain at the end, and the working directory was not used.
  EXPECT_EQ(Listing(Private), (std::vector<std::string>{"~1~Z~6~2.$$$", "~1~Z~6~X.$$$"}));
  EXPECT_TRUE(Listing(Cwd).empty());
  EXPECT_EQ(Ctx.IntegrityFailureCode, 0);
}

TEST_F(Extraction, ReadOnlyLeftoversOfAnEarlierRunAreReplaced) {
  Install(Packed());
  // Both names that the boot stage writes are taken by read-only files of three bytes. If they
  // were not replaced, the content check at the end would find 1, 2, 3.
  for (const char* name : {"~1~Z~6~Z.$$$", "~1~Z~6~X.$$$"}) {
    WriteBytes(Private + "/" + name, {1, 2, 3});
    ASSERT_TRUE(SetReadOnlyHidden(Private + "/" + name));
  }
  EXPECT_TRUE(ExtractPayloadMember(Session, PayloadMember::Boot));
  EXPECT_TRUE(ExpandPayloadMember(Session, PayloadMember::Boot));
  EXPECT_EQ(ReadBytes(Private + "/~1~Z~6~X.$$$"), ToBytes(BootHex));
}

TEST_F(Extraction, WithoutBootCodeTheSoundLiesInFrontOfTheMainArchive) {
  // With no boot archive the sound ends where the main archive begins, so both positions must come
  // out right with a boot length of 0.
  Options.Boot.reset();
  Install(Packed());
  EXPECT_EQ(Ctx.BootLength, 0);
  EXPECT_TRUE(ExtractPayloadMember(Session, PayloadMember::Main));
  EXPECT_TRUE(ExpandPayloadMember(Session, PayloadMember::Main));
  EXPECT_EQ(ReadBytes(Private + "/~1~Z~6~2.$$$"), ToBytes(MainHex));

  ExtractSound(Session);
  EXPECT_EQ(ReadBytes(Private + "/~W~T~F~9.WAV"), Options.Sound);
  EXPECT_TRUE(IsReadOnly(Private + "/~W~T~F~9.WAV"));
  EXPECT_EQ(Log(), std::vector<std::string>{PassedMain});  // "Extracting WAV file." only in debug mode
}

TEST_F(Extraction, SoundInDebugModeAndWithoutProgramFile) {
  Install(Packed());
  Ctx.DebugMode = true;
  ExtractSound(Session);
  EXPECT_EQ(Log(), std::vector<std::string>{"Extracting WAV file."});
  EXPECT_EQ(ReadBytes(Private + "/~W~T~F~9.WAV"), Options.Sound);

  // Normal attributes first: Windows deletes no read-only file.
  SetNormalAttributes(Private + "/~W~T~F~9.WAV");
  std::filesystem::remove(Private + "/~W~T~F~9.WAV");
  // Only the path is changed; Ctx still holds the lengths of the good utility.
  Ctx.ProgramPath = Root + "/missing";
  ExtractSound(Session);
  // Debug mode is still on, yet the second call adds no line: a program file that cannot be opened
  // is passed over silently.
  EXPECT_EQ(Log().size(), 1u);
  EXPECT_TRUE(Listing(Cwd).empty());
}

TEST_F(Extraction, ProgramFileThatCannotBeOpened) {
  Install(Packed());
  Ctx.ProgramPath = Root + "/missing";
  EXPECT_FALSE(ExtractPayloadMember(Session, PayloadMember::Boot));
  // Code -1 stands for the program file that could not be opened; the codes from -2 down, in the
  // table below, concern its content.
  EXPECT_EQ(Log(), std::vector<std::string>{FailedWith(-1)});
  EXPECT_EQ(Ctx.IntegrityFailureCode, -1);
  EXPECT_TRUE(Listing(Private).empty());
  // A new run starts with no failure on record.
  Ctx.ResetOnStartOver();
  EXPECT_EQ(Ctx.IntegrityFailureCode, 0);
}

TEST_F(Extraction, GermanFailureLineHasThreeSpacesBeforeTheCode) {
  // Language 1 selects the German messages.
  Options.Trailer.Language = 1;
  Install(Packed());
  Ctx.ProgramPath = Root + "/missing";
  ExtractPayloadMember(Session, PayloadMember::Main);
  ASSERT_EQ(Log().size(), 1u);
  // The last 11 characters are the word (6), three spaces and the code (2).
  EXPECT_EQ(Log()[0].substr(Log()[0].size() - 11), "lautet   -1");
}

// Every way a member can be damaged, and the code the log shows for it.
struct Damage {
  // Also becomes part of the test's name, see RowName.
  const char* Name;
  PayloadMember Member;
  // -2: the member does not lie inside the file. -3: it has no archive header. -4: its length is
  // not the one the header gives. -5: the stream does not expand as the header says. -6: the
  // expanded text is no usable HEX file.
  int Code;
  bool AtExpansion;  // found by expanding the stream, not from the header
  // What is done to the member's archive (hex: the member's own HEX text) ...
  std::function<void(Bytes& archive, const std::string& hex)> ToArchive;
  // ... or to the packed utility as a whole.
  std::function<void(Bytes& utility, PayloadMember member)> ToUtility;
};

// GoogleTest finds this by argument lookup and prints it for a failing row; otherwise it would
// print the raw bytes of the struct.
void PrintTo(const Damage& d, std::ostream* os) {
  *os << (d.Member == PayloadMember::Boot ? "boot: " : "main: ") << d.Name;
}

// The damage functions below stand outside the fixture and cannot reach its protected Archive,
// hence this free function.
Bytes ArchiveOf(const std::string& text) { return MakeLZArchive(ToBytes(text), "X.HEX", 0); }

class DamagedPayload : public Extraction, public testing::WithParamInterface<Damage> {
 protected:
  // Damage to an archive is done before the utility is put together, so that the trailer's lengths
  // fit the damaged bytes. Damage to the utility comes last, when the trailer is in place. A null
  // function means that nothing is done at that stage.
  Bytes Make(const Damage& d) {
    Bytes boot = Archive(BootHex);
    Bytes main = Archive(MainHex);
    const bool isBoot = d.Member == PayloadMember::Boot;
    if (d.ToArchive) d.ToArchive(isBoot ? boot : main, isBoot ? BootHex : MainHex);
    Bytes utility = WithMembers(boot, main);
    if (d.ToUtility) d.ToUtility(utility, d.Member);
    return utility;
  }
};

// Damage found from the member's place and header alone, before any expansion.
class DamagedAtExpansion : public DamagedPayload {};

TEST_P(DamagedPayload, IsReportedBeforeAnythingIsFlashedAndNothingIsLeft) {
  const Damage& d = GetParam();
  Install(Make(d));
  // The first step of a run checks every member whole: damage in either one stops it there,
  // with the failure line alone.
  EXPECT_FALSE(ExtractPayloadMember(Session, PayloadMember::Boot));
  EXPECT_EQ(Log(), std::vector<std::string>{FailedWith(d.Code)});
  EXPECT_EQ(Ctx.IntegrityFailureCode, d.Code);
  // Holds for damage to the main member too: the sound boot archive must not be left behind
  // either.
  EXPECT_TRUE(Listing(Private).empty());
  EXPECT_TRUE(Listing(Cwd).empty());
  // The main stage checks its member again.
  if (d.Member == PayloadMember::Main) {
    Window.Lines.clear();
    EXPECT_FALSE(ExtractPayloadMember(Session, PayloadMember::Main));
    EXPECT_EQ(Log(), std::vector<std::string>{FailedWith(d.Code)});
  }
}

// The boot stage checks the main member whole; the main stage then proves it unchanged by its
// digest. A program file changed in between is checked whole again and refused as before.
class ChangedAfterTheBootCheck : public DamagedPayload {};

TEST_P(ChangedAfterTheBootCheck, MainMemberIsCheckedWholeAgain) {
  const Damage& d = GetParam();
  Install(Packed());
  ASSERT_TRUE(ExtractPayloadMember(Session, PayloadMember::Boot));
  // The boot archive from the good run is removed here, so that the empty folder expected at the
  // end speaks for the main stage alone.
  RemoveTempFile(Ctx.ArchiveTempName);
  // Replaces both the file and the lengths in Ctx, as the damaged member may have another size.
  Install(Make(d));
  Window.Lines.clear();
  EXPECT_FALSE(ExtractPayloadMember(Session, PayloadMember::Main));
  EXPECT_EQ(Log(), std::vector<std::string>{FailedWith(d.Code)});
  EXPECT_EQ(Ctx.IntegrityFailureCode, d.Code);
  EXPECT_TRUE(Listing(Private).empty());
}

TEST_P(DamagedAtExpansion, ArchiveChangedAfterItsCheckStillFailsAtExpansion) {
  const Damage& d = GetParam();
  Install(Packed());
  ASSERT_TRUE(ExtractPayloadMember(Session, d.Member));
  // The copy is replaced by the damaged member between the two steps.
  const Bytes damaged = Make(d);
  const std::string archive = MapTempName(Ctx.ArchiveTempName);
  // The copy was made read-only, so it has to be made writable before it can be overwritten.
  std::filesystem::permissions(archive, std::filesystem::perms::owner_all);
  // Brings the lengths in Ctx into line with the damaged member.
  Install(damaged);
  // The distance runs from the end of the file back to the member's first byte. With a trailer of
  // 193 bytes, a main archive of 500 starts at 693, and a boot archive of 300 in front of it at
  // 993.
  const std::int64_t distance = MemberDistance(d.Member, Ctx.BootLength, Ctx.MainLength);
  const std::int32_t length = MemberLength(d.Member, Ctx.BootLength, Ctx.MainLength);
  WriteBytes(archive, Bytes(damaged.end() - distance, damaged.end() - distance + length));
  Window.Lines.clear();
  EXPECT_FALSE(ExpandPayloadMember(Session, d.Member));
  EXPECT_EQ(Log(), std::vector<std::string>{FailedWith(d.Code)});
  EXPECT_EQ(Ctx.IntegrityFailureCode, d.Code);
  // Neither the replaced archive nor a partly written HEX file may remain.
  EXPECT_TRUE(Listing(Private).empty());
}

// Bytes 3 and 7 of the trailer are the top bytes of the little-endian boot and main lengths. 0x7F
// keeps the number positive but makes it at least 2130706432, far more than the file holds.
const auto LengthBeforeTheStart = [](Bytes& utility, PayloadMember member) {
  // The member's own length about 2^31.
  utility[utility.size() - TrailerLength + (member == PayloadMember::Boot ? 3 : 7)] = 0x7F;
};
// Keeps the last 100 bytes of member data and the whole trailer, whose lengths now reach back
// beyond the start of the file.
const auto FileCutShort = [](Bytes& utility, PayloadMember) {
  utility.erase(utility.begin(), utility.begin() + static_cast<std::ptrdiff_t>(utility.size() - TrailerLength - 100));
};
const auto NotAnArchive = [](Bytes& archive, const std::string& hex) { archive = ToBytes(hex); };
// One byte less than the 43 bytes of an archive header.
const auto TooShortForAHeader = [](Bytes& archive, const std::string&) { archive.resize(42); };
// The trailer's length is made to fit the shortened archive, so only the compressed size in the
// header can give it away.
const auto ArchiveCutShort = [](Bytes& archive, const std::string&) { archive.erase(archive.end() - 10, archive.end()); };
const auto ArchiveWithATail = [](Bytes& archive, const std::string&) { archive.insert(archive.end(), {0, 0, 0}); };
// Byte 13 belongs to the uncompressed size in the header. The stream is untouched, so the
// difference shows only when it has been expanded.
const auto WrongUncompressedSize = [](Bytes& archive, const std::string&) { ++archive[13]; };
// The archive itself is in order; only the check of the expanded text can refuse it.
const auto SomethingElse = [](Bytes& archive, const std::string&) { archive = ArchiveOf("Hello, modem.\r\n"); };
// 13 is the length of the end record ":00000001FF" with its CR and LF.
const auto NoEndRecord = [](Bytes& archive, const std::string& hex) { archive = ArchiveOf(hex.substr(0, hex.size() - 13)); };
// Well-formed records, but nothing a modem could run: flashed, it would be left without code.
const auto EmptyFirmware = [](Bytes& archive, const std::string&) {
  // Both records have matching checksums, so the lack of data is the only reason for code -6.
  archive = ArchiveOf(":020000040000FA\r\n:00000001FF\r\n");
};

const Damage Damages[] = {
    {"length reaching before the start", PayloadMember::Boot, -2, false, nullptr, LengthBeforeTheStart},
    {"length reaching before the start", PayloadMember::Main, -2, false, nullptr, LengthBeforeTheStart},
    {"file cut short", PayloadMember::Boot, -2, false, nullptr, FileCutShort},
    {"file cut short", PayloadMember::Main, -2, false, nullptr, FileCutShort},
    {"not an archive", PayloadMember::Boot, -3, false, NotAnArchive, nullptr},
    {"not an archive", PayloadMember::Main, -3, false, NotAnArchive, nullptr},
    {"too short for a header", PayloadMember::Main, -3, false, TooShortForAHeader, nullptr},
    {"archive cut short", PayloadMember::Boot, -4, false, ArchiveCutShort, nullptr},
    {"archive cut short", PayloadMember::Main, -4, false, ArchiveCutShort, nullptr},
    {"archive with a tail", PayloadMember::Main, -4, false, ArchiveWithATail, nullptr},
    {"wrong uncompressed size", PayloadMember::Boot, -5, true, WrongUncompressedSize, nullptr},
    {"wrong uncompressed size", PayloadMember::Main, -5, true, WrongUncompressedSize, nullptr},
    {"archive of something else", PayloadMember::Main, -6, true, SomethingElse, nullptr},
    {"hex without end record", PayloadMember::Boot, -6, true, NoEndRecord, nullptr},
    {"empty firmware", PayloadMember::Boot, -6, true, EmptyFirmware, nullptr},
    {"empty firmware", PayloadMember::Main, -6, true, EmptyFirmware, nullptr},
};

// Only these rows suit a test that swaps the archive after extraction: the others are found from
// the member's place or header, which is the work of the first step. The rows are read while the
// program's globals are being set up, so Damages must stay defined above the lines that call this.
std::vector<Damage> FoundAtExpansion() {
  std::vector<Damage> rows;
  for (const Damage& d : Damages) {
    if (d.AtExpansion) rows.push_back(d);
  }
  return rows;
}

// The boot rows are left out because the test that uses these looks at the main stage only.
std::vector<Damage> OfTheMainMember() {
  std::vector<Damage> rows;
  for (const Damage& d : Damages) {
    if (d.Member == PayloadMember::Main) rows.push_back(d);
  }
  return rows;
}

// GoogleTest wants unique names made of letters, digits and underscores. The prefix separates rows
// that share a name: "too short for a header" becomes Main_too_short_for_a_header.
std::string RowName(const testing::TestParamInfo<Damage>& info) {
  std::string name = std::string(info.param.Member == PayloadMember::Boot ? "Boot_" : "Main_") + info.param.Name;
  for (char& c : name) {
    // isalnum is undefined for a negative char, hence the cast.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}


INSTANTIATE_TEST_SUITE_P(Cases, DamagedPayload, testing::ValuesIn(Damages), RowName);
INSTANTIATE_TEST_SUITE_P(Cases, DamagedAtExpansion, testing::ValuesIn(FoundAtExpansion()), RowName);
INSTANTIATE_TEST_SUITE_P(Cases, ChangedAfterTheBootCheck, testing::ValuesIn(OfTheMainMember()), RowName);

TEST_F(Extraction, ProgramFileWithoutPayload) {
  // A program nothing was appended to: its last bytes are whatever the image ends with. Either
  // the trailer is refused at once, or no member passes the check.
  const Bytes image = ReadBytes("/proc/self/exe");
  // The running test program serves as the image without a payload.
  WriteBytes(Root + "/utility", image);
  Ctx.ProgramPath = Root + "/utility";
  std::copy(image.end() - TrailerLength, image.end(), Ctx.RawTrailer.begin());
  // What the last bytes decode to depends on the build, so an overflow or range error raised here
  // is as good a result as a failed check later.
  try {
    ParsePayloadTrailer(Ctx);
    ApplyTrailerSettings(Ctx);
    LookupMessage(msgUtilityInitialized, Ctx.LanguageIndex);  // the start-up line comes first
  } catch (const EIntOverflow&) {
    return;
  } catch (const ERangeError&) {
    return;
  }
  for (PayloadMember member : {PayloadMember::Boot, PayloadMember::Main}) {
    Window.Lines.clear();
    EXPECT_FALSE(ExtractPayloadMember(Session, member));
    ASSERT_EQ(Log().size(), 1u);
    // The text ends in the minus sign, so any of the failure codes is accepted.
    EXPECT_EQ(Log()[0].rfind("Flash data integrity check failed.  Failure code  -", 0), 0u) << Log()[0];
  }
  EXPECT_TRUE(Listing(Private).empty());
}

TEST_F(Extraction, CorruptedStreamIsNeverPassedOn) {
  // Whatever a damaged byte in the stream does to the expansion, the check before the first
  // step finds it.
  const Bytes good = Archive(BootHex);
  // The header takes up bytes 0 to 42, so these are the first two bytes of the stream, one at the
  // middle of the archive and the last one.
  for (std::size_t at : {std::size_t{43}, std::size_t{44}, good.size() / 2, good.size() - 1}) {
    Bytes boot = good;
    // XOR with a value other than 0 changes the byte whatever it was.
    boot[at] ^= 0x5A;
    // The archive keeps its size and header, so placement and header checks pass and only
    // expanding it can find the damage.
    Install(WithMembers(boot, Archive(MainHex)));
    Window.Lines.clear();
    EXPECT_FALSE(ExtractPayloadMember(Session, PayloadMember::Boot)) << at;
    ASSERT_EQ(Log().size(), 1u) << at;
    // Which code appears depends on the byte hit: the expansion itself may fail (-5), or it may
    // give text of the right size that is no valid HEX (-6).
    EXPECT_TRUE(Log()[0] == FailedWith(-5) || Log()[0] == FailedWith(-6)) << Log()[0];
    EXPECT_TRUE(Listing(Private).empty());
  }
}

}  // namespace
