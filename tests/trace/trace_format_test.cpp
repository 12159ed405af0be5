// The trace file: every kind of record comes back as written, bytes exactly; a cut end keeps what
// came before it; another format version is refused by its number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "trace/sha256.h"
#include "trace/sha256_blocks.h"
#include "trace/trace_format.h"
#include "trace/trace_timeline.h"

namespace {

// One byte of each value from 0 to 255, in order, so a record made of it holds NUL, the line end,
// the quote, the backslash and the bytes above 0x7F, which must not reach the trace file as they
// are.
std::string AllBytes() {
  std::string bytes;
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  return bytes;
}

// Tests pick records from this list by position: front() is the Open record and [2] the Baud
// record, so a new kind goes in behind those. The timeline test also leans on the order, as the
// Log line is shown under the Step before it.
std::vector<TraceRecord> EveryKind() {
  std::vector<TraceRecord> records;
  // The time is taken from the list's size before the record goes in: the first gets 0, the second
  // 7, the third 14. Kinds that belong to no port get Com 0, the others 2. fill runs last, so it
  // can override what is set here.
  auto add = [&records](TraceKind kind, auto fill) {
    TraceRecord r;
    r.AtMs = static_cast<std::int64_t>(records.size()) * 7;
    r.Kind = kind;
    r.Com = kind == TraceKind::Step || kind == TraceKind::Log || kind == TraceKind::Note || kind == TraceKind::End ? 0 : 2;
    fill(r);
    records.push_back(r);
  };
  add(TraceKind::Open, [](TraceRecord& r) {
    r.Baud = 57600;
    r.DataBits = 7;
    r.Parity = 'E';
    r.StopBits = 2;
    r.FlowControl = false;
  });
  add(TraceKind::OpenFailed, [](TraceRecord& r) { r.Text = "cannot open COM2 (\"/dev/ttyS1\"): busy"; });
  add(TraceKind::Baud, [](TraceRecord& r) { r.Baud = 115200; });
  add(TraceKind::Purge, [](TraceRecord&) {});
  add(TraceKind::Hold, [](TraceRecord& r) { r.On = true; });
  add(TraceKind::Tx, [](TraceRecord& r) { r.Bytes = AllBytes(); });
  // A Tx record can stand for its data by length and digest instead of the bytes. The digest here
  // is of the word "upload", not of 394304 bytes; the tests only need the same string to come
  // back.
  add(TraceKind::Tx, [](TraceRecord& r) {
    r.Length = 394304;
    r.Sha256 = Sha256Hex("upload");
  });
  add(TraceKind::Rx, [](TraceRecord& r) { r.Bytes = "\r\nOK\r\n\\\"\x7f\xff"; });
  add(TraceKind::LineError, [](TraceRecord& r) { r.Text = "hang-up"; });
  add(TraceKind::Step, [](TraceRecord& r) { r.Number = 25; });
  // A lone 0xE4 followed by a letter is not valid UTF-8, so this text survives only if it is
  // carried byte by byte.
  add(TraceKind::Log, [](TraceRecord& r) {
    r.Text = "Ger\xe4t gefunden";
    r.Number = 30;
  });
  add(TraceKind::Log, [](TraceRecord& r) { r.Text = "a line without a catalogue id"; });
  add(TraceKind::Row, [](TraceRecord& r) { r.Text = "STRATA56 modem found."; });
  add(TraceKind::Note, [](TraceRecord& r) { r.Text = "No sleep inhibitor: no logind on the system bus."; });
  // Number is the exit status and Text the reason. Close comes after it, so the timeline's report
  // has to find the end of the run in a record that is not the last.
  add(TraceKind::End, [](TraceRecord& r) {
    r.Number = 2;
    r.Text = "COM2 was not flashed";
  });
  add(TraceKind::Close, [](TraceRecord&) {});
  return records;
}

std::string TraceText(const std::vector<TraceRecord>& records) {
  std::string text = TraceHeaderLine("pelmora-flash test") + "\n";
  for (const TraceRecord& r : records) text += TraceRecordLine(r) + "\n";
  return text;
}

// Uses EXPECT throughout, so one run shows every field that differs; the caller's SCOPED_TRACE
// tells which record it was.
void ExpectSame(const TraceRecord& a, const TraceRecord& b) {
  EXPECT_EQ(a.AtMs, b.AtMs);
  EXPECT_EQ(a.Kind, b.Kind);
  EXPECT_EQ(a.Bytes, b.Bytes);
  EXPECT_EQ(a.Length, b.Length);
  EXPECT_EQ(a.Sha256, b.Sha256);
  EXPECT_EQ(a.Text, b.Text);
  EXPECT_EQ(a.Number, b.Number);
  EXPECT_EQ(a.On, b.On);
  EXPECT_EQ(a.Com, b.Com);
  if (a.Kind == TraceKind::Open) {
    EXPECT_EQ(a.Baud, b.Baud);
    EXPECT_EQ(a.DataBits, b.DataBits);
    EXPECT_EQ(a.Parity, b.Parity);
    EXPECT_EQ(a.StopBits, b.StopBits);
    EXPECT_EQ(a.FlowControl, b.FlowControl);
  }
}

TEST(TraceFormat, EveryKindReadsBackAsWrittenInPrintableLines) {
  const std::vector<TraceRecord> records = EveryKind();
  const std::string text = TraceText(records);
  // One record a line, nothing a text editor or a terminal would trip on.
  for (unsigned char c : text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << int(c);
  const Trace trace = ReadTrace(text);
  EXPECT_EQ(trace.Version, TraceFormatVersion);
  EXPECT_EQ(trace.Program, "pelmora-flash test");
  EXPECT_FALSE(trace.Cut);
  // ASSERT, as the loop below indexes the records read by the positions of those written.
  ASSERT_EQ(trace.Records.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(TraceKindName(records[i].Kind));
    ExpectSame(records[i], trace.Records[i]);
  }
}

// The header carries what support needs; a trace of an earlier program, whose header has none of
// it, reads as before.
TEST(TraceFormat, TheHeaderCarriesTheRunsStartAndOlderHeadersStillRead) {
  const std::vector<TraceFact> facts = {{"command", "pelmora-flash --yes 'a b'"},
                                        {"started", "2027-01-04T15:40:00Z"},
                                        {"built_for", "M\xC3\xBCller"}};
  const std::string header = TraceHeaderLine("pelmora-flash test", facts);
  const Trace trace = ReadTrace(header + "\n" + TraceRecordLine(EveryKind().front()) + "\n");
  std::vector<TraceFact> read = trace.Facts;
  std::vector<TraceFact> expected = facts;
  // Both lists are sorted first, so the test holds the reader to the facts themselves and not to
  // their order.
  std::sort(read.begin(), read.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(read, expected);
  // Written out by hand, since TraceHeaderLine() gives today's form. The version is the literal 1,
  // so this part fails if the reader stops taking version 1.
  const Trace older = ReadTrace("{\"format\":\"pelmora-trace\",\"version\":1,\"program\":\"pelmora-flash 1.56.0\"}\n" +
                                TraceRecordLine(EveryKind().front()) + "\n");
  EXPECT_EQ(older.Program, "pelmora-flash 1.56.0");
  EXPECT_TRUE(older.Facts.empty());
  EXPECT_EQ(older.Records.size(), 1u);
}

TEST(TraceFormat, ACutAnywhereKeepsEveryWholeRecordBeforeIt) {
  const std::vector<TraceRecord> records = EveryKind();
  const std::string text = TraceText(records);
  // Cuts start behind the header, which stays whole; the first one leaves no records and no torn
  // line.
  const std::size_t headerEnd = text.find('\n') + 1;
  for (std::size_t cut = headerEnd; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::string_view part(text.data(), cut);
    const Trace trace = ReadTrace(part);
    // Whole lines before the cut, and not one more.
    std::size_t wholeLines = 0;
    for (std::size_t i = headerEnd; i < cut; ++i) wholeLines += text[i] == '\n';
    ASSERT_EQ(trace.Records.size(), wholeLines);
    // A cut right behind a line end looks like a complete file, so Cut stays false. One byte short
    // of the full text, the last record has all its characters but no line end: it is not counted,
    // and Cut is true.
    EXPECT_EQ(trace.Cut, cut != text.size() && text[cut - 1] != '\n');
    for (std::size_t i = 0; i < wholeLines; ++i) ExpectSame(records[i], trace.Records[i]);
  }
}

TEST(TraceFormat, RefusesWhatItCannotRead) {
  struct Case {
    const char* Name;
    std::string Text;
    const char* Says;
  };
  // Put behind a bad line, it makes that line one inside the file and not the torn end, which the
  // reader forgives.
  const std::string good = TraceRecordLine(EveryKind()[2]) + "\n";
  const Case cases[] = {
      {"another version", "{\"format\":\"pelmora-trace\",\"version\":2}\n" + good, "format version 2"},
      {"no version", "{\"format\":\"pelmora-trace\"}\n", "no format version"},
      {"not a trace", "{\"t\":1,\"k\":\"step\",\"step\":1}\n", "not a trace"},
      {"empty", "", "empty"},
      {"a bad line inside", TraceHeaderLine("p") + "\n{\"t\":1,\"k\":\"nonsense\"}\n" + good, "line 2"},
      {"a \\u escape beyond a byte", TraceHeaderLine("p") + "\n{\"t\":1,\"k\":\"rx\",\"com\":1,\"d\":\"\\u0100\"}\n" + good,
       "line 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      ReadTrace(c.Text);
      ADD_FAILURE() << "read";
    } catch (const TraceError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << e.what();
    }
  }
}

TEST(TraceFormat, Sha256MatchesTheStandardVectors) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // Fed in pieces of every size, the digest is the same.
  const std::string million(1000000, 'a');
  Sha256 sha;
  // Pieces grow from 1 to 127 bytes and start again at 1. A round is 8128 bytes, exactly 127
  // blocks of 64, so each round begins on a block boundary. After 123 rounds and 22 more pieces 3
  // bytes are left, and substr() shortens the piece of 23 to them.
  for (std::size_t at = 0, piece = 1; at < million.size(); at += piece, piece = piece % 127 + 1) {
    sha.Add(std::string_view(million).substr(at, piece));
  }
  EXPECT_EQ(sha.HexDigest(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(TraceFormat, Sha256ShaInstructionsAgreeWithThePortableCode) {
  const Sha256Blocks hardware = Sha256BlocksHardware();
  if (hardware == nullptr) GTEST_SKIP() << "this processor has no SHA instructions";
  std::string data(64 * 37, '\0');
  std::uint32_t seed = 12345;
  for (char& c : data) {
    seed = seed * 1103515245u + 12345u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    c = static_cast<char>(seed >> 24);
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  // One block at a time and many at once, from the standard initial state and from a used one.
  for (std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{37}}) {
    // Declared inside the loop, so each block count starts afresh; both functions update their
    // state in place.
    std::uint32_t portable[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::uint32_t fast[8];
    std::copy(std::begin(portable), std::end(portable), fast);
    for (int round = 0; round < 2; ++round) {
      Sha256BlocksPortable(portable, bytes, count);
      hardware(fast, bytes, count);
      EXPECT_TRUE(std::equal(std::begin(portable), std::end(portable), fast)) << count << " blocks, round " << round;
    }
  }
}

TEST(TraceTimeline, ShowsTimeStepPortDirectionAndControlBytes) {
  Trace trace;
  trace.Version = 1;
  trace.Program = "pelmora-flash test";
  trace.Records = EveryKind();
  // The brackets mark what went through the callback: the log text must come out inside them, the
  // end line's reason without them.
  const std::string timeline = TraceTimeline(trace, [](const std::string& s) { return "[" + s + "]"; });
  EXPECT_NE(timeline.find("  COM2  <-  <CR><LF>OK<CR><LF>\\\"<7f><ff>"), std::string::npos) << timeline;
  EXPECT_NE(timeline.find("->  upload, 394304 bytes, SHA-256 " + Sha256Hex("upload")), std::string::npos);
  // The 25 comes from the Step record before this one; the log record itself holds only its
  // catalogue id, 30.
  EXPECT_NE(timeline.find("    25        log #30: [Ger\xe4t gefunden]"), std::string::npos) << timeline;
  EXPECT_NE(timeline.find("end, exit status 2: COM2 was not flashed"), std::string::npos);
  EXPECT_NE(timeline.find("\nreport: exit status 2, COM2 was not flashed\n"), std::string::npos) << timeline;
}

// With the program's words: the facts first, each step by name, the English beside another
// language's line, and what the report concluded (or that the run never ended).
TEST(TraceTimeline, NamesStepsGivesTheEnglishAndTheConclusion) {
  Trace trace;
  trace.Version = 1;
  // Given in the opposite order to the one expected below, so the timeline must arrange the facts
  // itself.
  trace.Facts = {{"system", "Linux 6.1 x86_64"}, {"command", "pelmora-flash --yes"}};
  TraceRecord step;
  step.Kind = TraceKind::Step;
  step.Number = 25;
  TraceRecord log;
  log.Kind = TraceKind::Log;
  log.Number = 18;
  log.Text = "FLASH-Modus an COM2.";
  trace.Records = {step, log};
  TimelineWords words;
  words.LogText = [](const std::string& s) { return s; };
  // An empty string means that there is no name for the step; the same goes for a missing English
  // text below.
  words.StepName = [](std::int64_t n) { return n == 25 ? std::string("enter boot flash mode") : std::string(); };
  words.EnglishText = [](std::int64_t id, const std::string&) {
    return id == 18 ? std::string("Entering FLASH mode on COM2.") : std::string();
  };
  const std::string timeline = TraceTimeline(trace, words);
  // Compares positions, not mere presence: the facts must begin right behind the first line.
  EXPECT_EQ(timeline.find("  command: pelmora-flash --yes\n  system: Linux 6.1 x86_64\n"),
            timeline.find('\n') + 1) << timeline;
  EXPECT_NE(timeline.find("== step 25 enter boot flash mode\n"), std::string::npos) << timeline;
  EXPECT_NE(timeline.find("log #18: FLASH-Modus an COM2.  [en: Entering FLASH mode on COM2.]\n"), std::string::npos)
      << timeline;
  // The records hold a step and a log line but no End, so the report has to say that instead of
  // giving an exit status.
  EXPECT_NE(timeline.find("\nreport: the trace holds no end of the run"), std::string::npos) << timeline;
}

}  // namespace
