// What the payload's settings change in the window, and the incorrect-utility exit.
#include "app/reject_modem.h"
#include "payload/payload_builder.h"
#include "payload/payload_layout.h"
#include "payload/trailer_apply.h"
#include "payload/trailer_codec.h"
#include "platform/exceptions.h"
#include "tests/app/window_fixture.h"

namespace {

// What start-up does with the trailer's settings.
void ApplyPayloadTrailer(TForm1& form) {
  // The settings go into the context first, because the captions follow the language they carry.
  ApplyTrailerSettings(form.Ctx);
  form.ShowLanguageCaptions();
}

using WindowOperations = WindowWorkspace;

TEST_F(WindowOperations, OnlyItalianChangesTheModemTypeCaption) {
  struct Case {
    std::uint8_t Language;
    const char* Caption;
  };
  const Case cases[] = {{0, "Modem Type Installed"}, {1, "Modem Type Installed"}, {2, "Modem Type Installed"},
                        {4, "Modem Type Installed"}, {3, "Tipi Di Modem Installato"}};
  for (const Case& c : cases) {
    // Each case gets its own window, since a caption once turned Italian would leak into the next
    // case. The context is shared, so every pass overwrites its language.
    TForm1 form(Ctx, Loop, Devices, Front);
    Ctx.Trailer.Language = c.Language;
    ApplyPayloadTrailer(form);
    EXPECT_EQ(form.Label6.Caption(), c.Caption) << int(c.Language);
    // The index counts from one while the setting counts from zero: Italian, 3, becomes 4.
    EXPECT_EQ(Ctx.LanguageIndex, c.Language + 1);
  }
  // Once Italian, the caption stays for the life of the window.
  Ctx.Trailer.Language = 3;
  ApplyPayloadTrailer(*Form);
  Ctx.Trailer.Language = 0;
  ApplyPayloadTrailer(*Form);
  EXPECT_EQ(Form->Label6.Caption(), "Tipi Di Modem Installato");

  // The largest value the one-byte setting can hold ends in a range error, not in a default
  // language.
  Ctx.Trailer.Language = 255;
  EXPECT_THROW(ApplyPayloadTrailer(*Form), ERangeError);
}

class RejectModem : public WindowWorkspace {
 protected:
  void SetUp() override {
    WindowWorkspace::SetUp();
    PackOptions options;
    options.BaseBytes = Pattern(2000, 1);
    options.Sound = Sound;
    options.Main = PackedHex{ToBytes(SampleHex(10, 3)), "M.HEX", 0};
    Bytes utility = options.BaseBytes;
    const Bytes payload = BuildPayload(options);
    // The payload follows directly on the same 2000 bytes that the options name as its base;
    // change both together.
    utility.insert(utility.end(), payload.begin(), payload.end());
    WriteBytes(Root + "/utility", utility);
    Ctx.ProgramPath = Root + "/utility";
    // No start-up step reads the trailer here, so the main length comes from the options that
    // built the payload.
    Ctx.MainLength = PackedTrailer(options).MainLength;
  }
  // Initialised with the fixture object, before SetUp runs, so SetUp can already pack it.
  const Bytes Sound = Pattern(SoundLength, 2);
};

TEST_F(RejectModem, PlaysTheSoundDuringTheBoxThenCleansUpAndCloses) {
  Form->CreateSearchPopup();
  Bytes soundDuringBox;
  // The sound file is gone once the call returns, so its bytes are copied while the box is up.
  Front.DuringBox = [&] { soundDuringBox = ReadBytes(Private + "/~W~T~F~9.WAV"); };
  RejectModemAndClose(*Form);
  const std::vector<std::string> expected = {
      "popup shown",
      "popup destroyed",
      "player open " + Private + "/~W~T~F~9.WAV",
      "player play",
      "error box Incorrect flash utility for modem.",
      "player close",
      "player freed",
      "window closed",
  };
  // Comparing the whole list pins the order: the popup goes before the box opens, and the player
  // is closed only after the box.
  EXPECT_EQ(Front.Events, expected);
  EXPECT_EQ(soundDuringBox, Sound);
  EXPECT_EQ(Form->MediaPlayer1, nullptr);
  EXPECT_EQ(Form->SearchPopup(), nullptr);
  EXPECT_TRUE(Form->Closed());
  EXPECT_TRUE(Listing(Cwd).empty());
  EXPECT_TRUE(Listing(Private).empty());
  EXPECT_TRUE(Log().empty());
}

TEST_F(RejectModem, DebugModeLogsTheExtraction) {
  Ctx.DebugMode = true;
  RejectModemAndClose(*Form);
  EXPECT_EQ(Log(), std::vector<std::string>{"Extracting WAV file."});
  EXPECT_EQ(Front.Events.front(), "player open " + Private + "/~W~T~F~9.WAV");  // no popup: nothing to free
}

}  // namespace
