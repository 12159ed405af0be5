// The trailer's bytes, the record they decode to, the settings and the dump built from it.
#include "payload/trailer_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "state/flash_context.h"
#include "messages/message_catalog.h"
#include "payload/trailer_apply.h"
#include "payload/trailer_dump.h"
#include "platform/exceptions.h"

namespace {

using Raw = std::array<std::uint8_t, TrailerLength>;

// Fixes the 193-byte trailer format from both sides: bytes are decoded to a record, records are
// encoded to bytes, and the record feeds the context's settings and a text dump. Put and PutText
// place bytes at literal offsets, so a shifted layout fails here instead of moving along with the
// code. The decoder is lenient with texts and cuts them to their field, while the encoder refuses
// what does not fit. Lengths beyond signed 32 bits are refused on both sides.
void Put(Raw& raw, std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset));
}

// A text field is a length byte followed by its characters. The length is passed separately from
// the characters so that a test can claim more than the field holds.
void PutText(Raw& raw, std::size_t offset, std::uint8_t length, const std::string& chars) {
  raw[offset] = length;
  std::copy(chars.begin(), chars.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset) + 1);
}

// The trailer of the shipped build, written out byte by byte.
Raw ShippedTrailer() {
  // Starting from zeros leaves each field not set below empty. The lengths are little-endian: 41
  // 27 00 00 is 0x2741 = 10049, and 72 DA 02 00 is 0x2DA72 = 186994.
  Raw raw{};
  Put(raw, 0, {0x41, 0x27, 0x00, 0x00});
  Put(raw, 4, {0x72, 0xDA, 0x02, 0x00});
  raw[26] = 1;
  PutText(raw, 27, 8, "ACME LTD");
  PutText(raw, 78, 7, "PM56K-S");
  raw[143] = 1;
  return raw;
}

TEST(DecodePayloadTrailer, ShippedTrailer) {
  const PayloadTrailer t = DecodePayloadTrailer(ShippedTrailer());
  EXPECT_EQ(t.BootLength, 10049);
  EXPECT_EQ(t.MainLength, 186994);
  EXPECT_EQ(t.BootModel, "");
  EXPECT_EQ(t.MainModel, "");
  EXPECT_TRUE(t.IgnoreModel);
  EXPECT_EQ(t.BuiltFor, "ACME LTD");
  EXPECT_EQ(t.Ati3Response, "PM56K-S");
  EXPECT_EQ(t.Language, 0);
  // Byte 143 is the first of 50 country flags, which run to byte 192, the last of the trailer.
  EXPECT_TRUE(t.Countries[0]);
  for (std::size_t i = 1; i < t.Countries.size(); ++i) EXPECT_FALSE(t.Countries[i]) << i;
}

TEST(DecodePayloadTrailer, AllZeroIsTheEmptyRecord) {
  const PayloadTrailer t = DecodePayloadTrailer(Raw{});
  EXPECT_EQ(t.BootLength, 0);
  EXPECT_EQ(t.MainLength, 0);
  EXPECT_EQ(t.BootModel + t.MainModel + t.BuiltFor + t.Ati3Response, "");
  EXPECT_FALSE(t.IgnoreModel);
  EXPECT_EQ(t.Language, 0);
  for (bool c : t.Countries) EXPECT_FALSE(c);
}

TEST(DecodePayloadTrailer, LengthsAreCheckedLittleEndian) {
  struct Case {
    std::array<std::uint8_t, 4> Bytes;
    std::int32_t Value;
  };
  const Case cases[] = {
      {{0x41, 0x27, 0x00, 0x00}, 10049},
      {{0x72, 0xDA, 0x02, 0x00}, 186994},
      {{0xFF, 0xFF, 0xFF, 0x7F}, 2147483647},
      {{0x00, 0x00, 0x00, 0x01}, 16777216},
  };
  for (const Case& c : cases) {
    // Each value goes into one length while the other stays zero, so swapped or overlapping fields
    // would show.
    for (std::size_t offset : {trailer_layout::BootLength, trailer_layout::MainLength}) {
      Raw raw{};
      Put(raw, offset, {c.Bytes[0], c.Bytes[1], c.Bytes[2], c.Bytes[3]});
      const PayloadTrailer t = DecodePayloadTrailer(raw);
      EXPECT_EQ(offset == 0 ? t.BootLength : t.MainLength, c.Value);
      EXPECT_EQ(offset == 0 ? t.MainLength : t.BootLength, 0);
    }
  }
  // A top byte of 0x80 gives 2147483648, one more than a signed 32-bit length can hold. The
  // decoder throws instead of returning a negative length.
  for (std::uint8_t last : {0x80, 0xFF}) {
    for (std::size_t offset : {trailer_layout::BootLength, trailer_layout::MainLength}) {
      Raw raw{};
      raw[offset + 3] = last;
      EXPECT_THROW(DecodePayloadTrailer(raw), EIntOverflow) << int(last) << " at " << offset;
    }
  }
}

// A flag byte counts as set only when it is exactly 1, so 2 and 0xFF read as false. A test for
// non-zero would fail here. Offset 143 + 7 is country 7, and 192 = 143 + 49 is the last country.
TEST(DecodePayloadTrailer, FlagsAreTrueOnlyWhenOne) {
  for (std::uint8_t value : {0, 1, 2, 0xFF}) {
    Raw raw{};
    raw[26] = value;
    raw[143 + 7] = value;
    raw[192] = value;
    const PayloadTrailer t = DecodePayloadTrailer(raw);
    EXPECT_EQ(t.IgnoreModel, value == 1) << int(value);
    EXPECT_EQ(t.Countries[7], value == 1) << int(value);
    EXPECT_EQ(t.Countries[49], value == 1) << int(value);
  }
}

TEST(DecodePayloadTrailer, TextsStayInsideTheirFields) {
  Raw raw{};
  // Every character byte of every field set, so a text reading past its field would show it.
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>('a' + i % 26);
  Put(raw, 0, {0, 0, 0, 0, 0, 0, 0, 0});
  // Filler letters follow the three characters, so the length byte has to end the text and not a
  // zero byte.
  PutText(raw, 8, 3, "ABC");
  // The claimed 255 characters are cut to the 8 that the field holds, bytes 18 to 25.
  PutText(raw, 17, 0xFF, "MAINMODL");
  PutText(raw, 27, 51, std::string(50, 'B'));
  // This field holds 49 characters, one fewer than the one before it. The X lands on byte 78 + 50
  // = 128, just behind the field, and must not appear in the result.
  PutText(raw, 78, 50, std::string(49, 'P') + "X");
  const PayloadTrailer t = DecodePayloadTrailer(raw);
  EXPECT_EQ(t.BootModel, "ABC");
  EXPECT_EQ(t.MainModel, "MAINMODL");
  EXPECT_EQ(t.BuiltFor, std::string(50, 'B'));
  EXPECT_EQ(t.Ati3Response, std::string(49, 'P'));
}

// The model names and texts include ones that fill their fields completely, 8 and 50 characters,
// to show that no room is lost to a terminator.
TEST(EncodePayloadTrailer, RoundTripsAndZeroesTheRest) {
  PayloadTrailer t;
  t.BootLength = 10049;
  t.MainLength = 186994;
  t.BootModel = "V34B";
  t.MainModel = "12345678";
  t.IgnoreModel = true;
  t.BuiltFor = std::string(50, 'F');
  // A byte above 0x7F has to come back unchanged, without any character conversion.
  t.Ati3Response = "Pelmora \xE9";
  t.Language = 3;
  t.Countries[0] = t.Countries[23] = t.Countries[49] = true;
  const Raw raw = EncodePayloadTrailer(t);
  const PayloadTrailer back = DecodePayloadTrailer(raw);
  EXPECT_EQ(back.BootLength, t.BootLength);
  EXPECT_EQ(back.MainLength, t.MainLength);
  EXPECT_EQ(back.BootModel, t.BootModel);
  EXPECT_EQ(back.MainModel, t.MainModel);
  EXPECT_EQ(back.IgnoreModel, t.IgnoreModel);
  EXPECT_EQ(back.BuiltFor, t.BuiltFor);
  EXPECT_EQ(back.Ati3Response, t.Ati3Response);
  EXPECT_EQ(back.Language, t.Language);
  EXPECT_EQ(back.Countries, t.Countries);
  // The text starts at byte 9 behind its length byte, so the four characters end at 12 and 13 is
  // the first unused byte. Unused bytes are zeroed so that equal records give equal trailers.
  EXPECT_EQ(raw[9 + 4], 0);  // behind "V34B"
  for (std::size_t i = 129; i < 142; ++i) EXPECT_EQ(raw[i], 0) << i;
  // The other direction: the shipped bytes survive decoding and encoding without a change.
  EXPECT_EQ(EncodePayloadTrailer(DecodePayloadTrailer(ShippedTrailer())), ShippedTrailer());
}

// The texts are each one character over their limits of 8, 8, 50 and 49. Cutting them silently
// would store something other than what was asked for, so the encoder throws.
TEST(EncodePayloadTrailer, RefusesWhatTheFieldsCannotHold) {
  const auto refused = [](auto change) {
    PayloadTrailer t;
    change(t);
    EXPECT_THROW(EncodePayloadTrailer(t), ERangeError);
  };
  refused([](PayloadTrailer& t) { t.BootLength = -1; });
  refused([](PayloadTrailer& t) { t.MainLength = INT32_MIN; });
  refused([](PayloadTrailer& t) { t.BootModel = "123456789"; });
  refused([](PayloadTrailer& t) { t.MainModel = "123456789"; });
  refused([](PayloadTrailer& t) { t.BuiltFor = std::string(51, 'x'); });
  refused([](PayloadTrailer& t) { t.Ati3Response = std::string(50, 'x'); });
}

TEST(ParsePayloadTrailer, DecodesTheContextsRawTrailer) {
  FlashContext ctx;
  ctx.RawTrailer = ShippedTrailer();
  ParsePayloadTrailer(ctx);
  EXPECT_EQ(ctx.Trailer.MainLength, 186994);
  EXPECT_EQ(ctx.Trailer.Ati3Response, "PM56K-S");
}

TEST(ApplyTrailerSettings, CopiesSettingsAndSetsTheLanguage) {
  FlashContext ctx;
  ctx.Trailer = DecodePayloadTrailer(ShippedTrailer());
  ctx.Trailer.BootModel = "B1";
  ctx.Trailer.MainModel = "M2";
  ApplyTrailerSettings(ctx);
  EXPECT_EQ(ctx.BootLength, 10049);
  EXPECT_EQ(ctx.MainLength, 186994);
  EXPECT_EQ(ctx.BootModel, "B1");
  EXPECT_EQ(ctx.MainModel, "M2");
  EXPECT_EQ(ctx.ProductName, "PM56K-S");
  // Language numbers in the trailer start at 0 and message indexes at 1, so language 0 becomes
  // index 1.
  EXPECT_EQ(ctx.LanguageIndex, 1);

  struct Case {
    std::uint8_t Language;
    const char* Complete;  // the first lookup with the resulting index; nullptr: a range error
  };
  // Applying the settings does not check that a language exists: 5 and 254 are stored as indexes 6
  // and 255, and the first message lookup is what fails.
  const Case cases[] = {{0, "Complete."}, {1, "Fertig."}, {2, "Termin\xE9."}, {3, "Completo."},
                        {4, "Completo."}, {5, nullptr},   {254, nullptr}};
  for (const Case& c : cases) {
    ctx.Trailer.Language = c.Language;
    ApplyTrailerSettings(ctx);
    EXPECT_EQ(ctx.LanguageIndex, c.Language + 1);
    if (c.Complete) {
      EXPECT_EQ(LookupMessage(msgComplete, ctx.LanguageIndex), c.Complete);
    } else {
      EXPECT_THROW(LookupMessage(msgComplete, ctx.LanguageIndex), ERangeError) << int(c.Language);
    }
  }
  // 255 would become index 256, and here the settings step itself throws. Wrapping round to 0
  // would hide the bad value.
  ctx.Trailer.Language = 255;
  EXPECT_THROW(ApplyTrailerSettings(ctx), ERangeError);
}

TEST(TrailerDumpLines, ShippedBuild) {
  const std::vector<std::string> expected = {
      "Boot Length  = 10049",        "Main Length  = 186994",   "Boot Model   = ",
      "Main Model   = ",             "Ignore Model = True",     "Built For    = ACME LTD",
      "ATI3 Response= PM56K-S",      "Language     = English",  "Countries    = US/Canada",
  };
  EXPECT_EQ(TrailerDumpLines(DecodePayloadTrailer(ShippedTrailer())), expected);
}

// The dump has fixed line positions: 2 and 3 for the models, 4 for the flag, 7 for the language
// and 8 for the countries.
TEST(TrailerDumpLines, LanguagesAndCountries) {
  PayloadTrailer t;
  t.BootModel = "B";
  t.MainModel = "M";
  EXPECT_EQ(TrailerDumpLines(t)[2], "Boot Model   = B");
  EXPECT_EQ(TrailerDumpLines(t)[3], "Main Model   = M");
  EXPECT_EQ(TrailerDumpLines(t)[4], "Ignore Model = False");
  EXPECT_EQ(TrailerDumpLines(t)[8], "Countries    = ");
  const char* languages[] = {"English", "German", "French", "Italian", "Spanish"};
  for (std::uint8_t i = 0; i < 5; ++i) {
    t.Language = i;
    EXPECT_EQ(TrailerDumpLines(t)[7], std::string("Language     = ") + languages[i]);
  }
  t.Countries[0] = t.Countries[1] = true;
  // Country names are joined without a separator, and the expected text keeps it that way.
  EXPECT_EQ(TrailerDumpLines(t)[8], "Countries    = US/CanadaJapan");
  t.Countries = {};
  // Indexes 0 to 23 have names; 24 and 49 are the first and last of those that print as Undefined.
  t.Countries[11] = t.Countries[17] = t.Countries[24] = t.Countries[49] = true;
  EXPECT_EQ(TrailerDumpLines(t)[8], "Countries    = CzechoslovakiaInternationalUndefinedUndefined");
  t.Countries.fill(true);
  std::string undefined;
  // With all 50 flags set, the 24 names are followed by 50 - 24 = 26 times Undefined.
  for (int i = 24; i < 50; ++i) undefined += "Undefined";
  EXPECT_EQ(TrailerDumpLines(t)[8],
            "Countries    = US/CanadaJapanFinlandSwedenU.K.NorwaySwitzerlandNetherlandsSouth AfricaItaly"
            "New ZealandCzechoslovakiaBelgiumDenmarkAustraliaFranceGermanyInternationalAustriaIreland"
            "SpainPortugalAseanKorea" + undefined);
}

}  // namespace
