// Packing a utility: the order and sizes of the members, the trailer, the refusals, the file.
#include "payload/payload_builder.h"

#include <sys/stat.h>

#include "lz/lz_archive_header.h"
#include "lz/lz_bytes.h"
#include "payload/payload_layout.h"
#include "payload/tone_wave.h"
#include "payload/trailer_codec.h"
#include "tests/payload/payload_test_support.h"

namespace {

// Options that pack without error, so a test can change one thing and know what caused a refusal.
// No Sound is set, which selects the built-in tone. The two file dates differ by one, so mixing
// them up would show in the archives.
PackOptions Sample() {
  PackOptions o;
  o.BaseBytes = Pattern(1234, 1);
  o.Boot = PackedHex{ToBytes(SampleHex(50, 2)), "BOOT.HEX", 0x2306'9CEB};
  o.Main = PackedHex{ToBytes(SampleHex(400, 3)), "MAINCODE.HEX", 0x2306'9CEC};
  o.Trailer.Ati3Response = "PM56K";
  o.Trailer.BuiltFor = "ACME LTD";
  o.Trailer.IgnoreModel = true;
  o.Trailer.Countries[0] = true;
  return o;
}

TEST(BuildPayload, MembersLieWhereTheUtilityLooksForThem) {
  for (bool withBoot : {true, false}) {
    PackOptions o = Sample();
    // Without boot code its length becomes 0 and the sound moves up against the main archive.
    if (!withBoot) o.Boot.reset();
    const Bytes payload = BuildPayload(o);
    const Bytes boot = withBoot ? MakeLZArchive(o.Boot->Text, "BOOT.HEX", 0x2306'9CEB) : Bytes{};
    const Bytes main = MakeLZArchive(o.Main->Text, "MAINCODE.HEX", 0x2306'9CEC);
    // The 1 is the pad byte. BaseBytes are not part of the payload, although the options carry
    // them.
    ASSERT_EQ(payload.size(), 1 + SoundLength + boot.size() + main.size() + TrailerLength);

    const PayloadTrailer t = DecodePayloadTrailer(std::span(payload).last<TrailerLength>());
    EXPECT_EQ(t.BootLength, static_cast<std::int32_t>(boot.size()));
    EXPECT_EQ(t.MainLength, static_cast<std::int32_t>(main.size()));
    EXPECT_EQ(t.Ati3Response, "PM56K");
    EXPECT_TRUE(t.IgnoreModel);

    // Cuts n bytes that start the given distance before the end. Places are counted from the end,
    // so they hold whatever the size of the base in front.
    const auto at = [&](std::int64_t distance, std::size_t n) {
      return Bytes(payload.end() - distance, payload.end() - distance + static_cast<std::ptrdiff_t>(n));
    };
    EXPECT_EQ(payload[0], PayloadPadByte);
    EXPECT_EQ(at(SoundDistance(t.BootLength, t.MainLength), SoundLength), MakeToneWave());
    // Without boot code this compares two empty ranges.
    EXPECT_EQ(at(MemberDistance(PayloadMember::Boot, t.BootLength, t.MainLength), boot.size()), boot);
    EXPECT_EQ(at(MemberDistance(PayloadMember::Main, t.BootLength, t.MainLength), main.size()), main);
  }
}

TEST(BuildPayload, RefusesWhatTheUtilityCannotHold) {
  struct Case {
    const char* Name;
    void (*Change)(PackOptions&);
  };
  // Each row breaks one rule in otherwise good options. The lambdas capture nothing, which lets
  // them convert to the plain function pointer in Case.
  const Case cases[] = {
      {"sound too short", [](PackOptions& o) { o.Sound = Bytes(SoundLength - 1); }},
      {"sound too long", [](PackOptions& o) { o.Sound = Bytes(SoundLength + 1); }},
      {"13-character stored name", [](PackOptions& o) { o.Boot->StoredName = "BOOTCODE.HEXX"; }},
      {"empty stored name", [](PackOptions& o) { o.Main->StoredName = ""; }},
      {"product name of 50", [](PackOptions& o) { o.Trailer.Ati3Response = std::string(50, 'P'); }},
      {"built-for of 51", [](PackOptions& o) { o.Trailer.BuiltFor = std::string(51, 'B'); }},
      {"boot model of 9", [](PackOptions& o) { o.Trailer.BootModel = "123456789"; }},
      {"main model of 9", [](PackOptions& o) { o.Trailer.MainModel = "123456789"; }},
  };
  for (const Case& c : cases) {
    PackOptions o = Sample();
    c.Change(o);
    EXPECT_THROW(BuildPayload(o), EPackError) << c.Name;
  }
  PackOptions o = Sample();
  // The sound here has no RIFF mark and still passes: BuildPayload goes by the length alone.
  o.Sound = Bytes(SoundLength, 0x80);
  // Twelve characters are the most a stored name may have, as in "MAINCODE.HEX"; thirteen are
  // refused above.
  o.Boot->StoredName = "123456789012";
  o.Trailer.Ati3Response = std::string(49, 'P');
  o.Trailer.BuiltFor = std::string(50, 'B');
  o.Trailer.BootModel = o.Trailer.MainModel = "12345678";
  EXPECT_NO_THROW(BuildPayload(o));  // every field at its limit
}

TEST(MakeToneWave, IsAPcmWaveOfTheSoundLength) {
  const Bytes wave = MakeToneWave();
  ASSERT_EQ(wave.size(), static_cast<std::size_t>(SoundLength));
  // WAVE numbers are little-endian; putting them together byte by byte gives the same result on
  // any machine.
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(wave[at] | wave[at + 1] << 8 | wave[at + 2] << 16 | wave[at + 3] << 24);
  };
  const auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(wave[at] | wave[at + 1] << 8); };
  EXPECT_EQ(std::string(wave.begin(), wave.begin() + 4), "RIFF");
  // The RIFF size leaves out its own tag and size field, 8 bytes together.
  EXPECT_EQ(u32(4), wave.size() - 8);
  EXPECT_EQ(std::string(wave.begin() + 8, wave.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32(16), 16u);
  EXPECT_EQ(u16(20), 1);  // PCM
  EXPECT_EQ(u16(22), 1);  // mono
  EXPECT_EQ(u32(24), 11000u);
  // Bytes per second: 11000 samples of one channel and one byte each. The block size below is 1
  // for the same reason.
  EXPECT_EQ(u32(28), 11000u);
  EXPECT_EQ(u16(32), 1);
  EXPECT_EQ(u16(34), 8);
  EXPECT_EQ(std::string(wave.begin() + 36, wave.begin() + 40), "data");
  // The samples follow a 44-byte header and fill the rest of the file.
  EXPECT_EQ(u32(40), wave.size() - 44);
  // Audible, and silent (the 8-bit midpoint) at both ends so it does not click.
  EXPECT_NEAR(wave[44], 128, 2);
  EXPECT_NEAR(wave.back(), 128, 2);
  // Samples are unsigned around 128, so a peak above 200 is a swing of more than 72 out of 127.
  EXPECT_GT(*std::max_element(wave.begin() + 44, wave.end()), 200);
}

using WritePacked = Workspace;

TEST_F(WritePacked, WritesBaseAndPayloadExecutable) {
  PackOptions o = Sample();
  WriteBytes(Root + "/base", o.BaseBytes);
  o.BasePath = Root + "/base";
  // With BaseBytes empty, the base in the output can only have come from BasePath.
  o.BaseBytes.clear();
  WriteBytes(Root + "/out", {1, 2, 3});  // replaced
  WritePackedUtility(Root + "/out", o);
  Bytes expected = ReadBytes(Root + "/base");
  const Bytes payload = BuildPayload(o);
  expected.insert(expected.end(), payload.begin(), payload.end());
  EXPECT_EQ(ReadBytes(Root + "/out"), expected);
  struct stat st {};
  ASSERT_EQ(::stat((Root + "/out").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // The full listing also shows that no temporary file stayed beside the output.
  EXPECT_EQ(Listing(Root), (std::vector<std::string>{"base", "cwd", "out", "private"}));
}

TEST_F(WritePacked, FailureLeavesTheOldOutputAndNoStrayFile) {
  WriteBytes(Root + "/out", {1, 2, 3});
  PackOptions o = Sample();
  // Sample still fills BaseBytes, yet the call must fail: a given path is not quietly replaced by
  // the bytes in memory.
  o.BasePath = Root + "/missing-base";
  EXPECT_THROW(WritePackedUtility(Root + "/out", o), EInOutError);
  o = Sample();
  o.Trailer.Ati3Response = std::string(60, 'x');
  EXPECT_THROW(WritePackedUtility(Root + "/out", o), EPackError);
  // Checked after both failures, one from reading the base and one from the trailer: neither may
  // touch the existing output.
  EXPECT_EQ(ReadBytes(Root + "/out"), (Bytes{1, 2, 3}));
  EXPECT_EQ(Listing(Root), (std::vector<std::string>{"cwd", "out", "private"}));
}

// The refusal names the file the user asked for and the reason, and nothing is left behind.
TEST_F(WritePacked, RefusalsNameTheOutputAndTheReason) {
  // Returns the message of the refusal. If nothing is thrown it returns "written", which matches
  // no expected text; an exception of another type escapes and fails the test.
  const auto refusal = [](const std::string& out) {
    try {
      WritePackedUtility(out, Sample());
    } catch (const EInOutError& e) {
      return std::string(e.what());
    }
    return std::string("written");
  };
  EXPECT_EQ(refusal(Root + "/no-such-dir/out"),
            "Cannot create a file beside " + Root + "/no-such-dir/out: No such file or directory");
  ASSERT_EQ(::mkdir((Root + "/taken").c_str(), 0700), 0);
  // The folder is given content so that the listing below is about a folder in use, which must
  // survive the refused write.
  WriteBytes(Root + "/taken/inside", {1});
  EXPECT_EQ(refusal(Root + "/taken"), "Cannot replace " + Root + "/taken: Is a directory");
  EXPECT_EQ(Listing(Root), (std::vector<std::string>{"cwd", "private", "taken"}));
}

}  // namespace
