// Telling a utility that carries firmware from the bare program or a file cut short.
#include "payload/payload_presence.h"

#include "lz/lz_bytes.h"
#include "payload/payload_builder.h"
#include "payload/tone_wave.h"
#include "payload/trailer_codec.h"
#include "tests/payload/payload_test_support.h"

namespace {

// Decides whether a file ends in a usable payload, using utilities assembled from a patterned
// program and a payload from BuildPayload. Utility makes a good file, the tests damage one spot of
// a copy, and Carries writes it out and asks CarriesPayload. The answer rests on the lengths in
// the trailer leading back to a sound that is a RIFF/WAVE file.
class PayloadPresence : public Workspace {
 protected:
  Bytes Utility() const {
    // No sound is set, so the payload builder has to supply one, and it must be a WAVE file or the
    // undamaged utility would be refused.
    PackOptions options;
    options.BaseBytes = Pattern(4000, 11);
    options.Boot = PackedHex{ToBytes(SampleHex(20, 1)), "BOOT.HEX", 0x2306'9CEB};
    options.Main = PackedHex{ToBytes(SampleHex(80, 2)), "MAIN.HEX", 0x2306'9CEC};
    Bytes file = options.BaseBytes;
    const Bytes payload = BuildPayload(options);
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
  }

  bool Carries(const Bytes& file) {
    WriteBytes(Root + "/utility", file);
    return CarriesPayload(Root + "/utility");
  }
};

TEST_F(PayloadPresence, AcceptsAUtilityAndRefusesWhatOnlyLooksLikeOne) {
  const Bytes utility = Utility();
  const std::size_t soundAt = 4000 + 1;  // the pad byte lies between program and sound
  struct Case {
    const char* Name;
    Bytes File;
    bool Carries;
  };
  auto with = [&](auto change) {
    Bytes file = utility;
    change(file);
    return file;
  };
  // The program in front is not part of the check, so a file that starts right at the sound still
  // passes. A main length one too high moves the computed sound start back by one, onto the pad
  // byte. Setting the third byte of the boot length to 0x7F makes it at least 0x7F0000 = 8323072,
  // far more than the file holds.
  const Case cases[] = {
      {"a packed utility", utility, true},
      {"the bare program", Pattern(4000, 11), false},
      {"empty", {}, false},
      {"shorter than a trailer", Bytes(utility.end() - 192, utility.end()), false},
      {"cut by one byte at the end", Bytes(utility.begin(), utility.end() - 1), false},
      {"front cut off into the sound", Bytes(utility.begin() + soundAt + 1, utility.end()), false},
      {"front cut off up to the sound", Bytes(utility.begin() + soundAt, utility.end()), true},
      {"sound not a RIFF file", with([&](Bytes& f) { f[soundAt] = 'X'; }), false},
      {"sound not a WAVE file", with([&](Bytes& f) { f[soundAt + 8] = 'X'; }), false},
      {"main length one too long", with([&](Bytes& f) { ++f[f.size() - TrailerLength + 4]; }), false},
      {"boot length beyond the file", with([&](Bytes& f) { f[f.size() - TrailerLength + 2] = 0x7F; }), false},
  };
  for (const Case& c : cases) EXPECT_EQ(Carries(c.File), c.Carries) << c.Name;
  EXPECT_FALSE(CarriesPayload(Root + "/missing"));
}

// A length past signed 32 bits is a trailer that was written, with a value the decoder refuses in
// its own words; the check must not hide that error behind its own.
TEST_F(PayloadPresence, LeavesALengthBeyondSigned32BitsToTheDecoder) {
  for (std::size_t field : {std::size_t{0}, std::size_t{4}}) {
    Bytes file = Utility();
    // The fourth byte is the highest of a little-endian length, so 0x80 there means at least
    // 2147483648.
    file[file.size() - TrailerLength + field + 3] = 0x80;
    EXPECT_TRUE(Carries(file)) << field;
    // The reserved bytes of a written trailer are zero; one that is not turns the same oversized
    // length into a refusal.
    file[file.size() - TrailerLength + trailer_layout::Reserved] = 1;
    EXPECT_FALSE(Carries(file)) << field << ": random bytes, not a trailer";
  }
}

TEST(NoFirmwareText, SaysWhatToDo) {
  // With false the text names only the last part of the path; with true it keeps the whole path,
  // as the next check shows.
  EXPECT_EQ(NoFirmwareText("/usr/bin/pelmora-flash", false),
            "This copy of pelmora-flash carries no firmware (or its firmware is damaged or cut short). Use a "
            "flash utility built for your modem, or give one with --firmware FILE.");
  EXPECT_NE(NoFirmwareText("/tmp/x.bin", true).find("/tmp/x.bin carries no firmware"), std::string::npos);
}

}  // namespace
