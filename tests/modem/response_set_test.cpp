// Splitting response sets and finding their alternatives in a stream of received characters.
#include "modem/response_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exceptions.h"

namespace {

// Two tables drive most of the tests: one splits a set into its alternatives, the other feeds a
// matcher one character at a time and checks the number it returns. Carets separate the
// alternatives, which are numbered from 1 in the order written, and 0 means nothing has matched. A
// row's name becomes part of the test's name, so it has to be unique in its table and made of
// letters, digits or underscores.
struct SplitCase {
  const char* Name;
  std::string Set;
  std::vector<std::string> Alternatives;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.Name; }

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, GivesTheAlternativesInOrder) {
  EXPECT_EQ(SplitResponseSet(GetParam().Set), GetParam().Alternatives);
}

// A caret ends an alternative, and what follows the last caret counts only if it is not empty. So
// "ERROR^^" gives "ERROR" and "", "^" gives a single "", and "" gives no alternative at all.
INSTANTIATE_TEST_SUITE_P(
    Sets, SplitTest,
    ::testing::Values(SplitCase{"Two", "OK^Boot>", {"OK", "Boot>"}},
                      SplitCase{"TrailingCaretDropped", "ERROR^", {"ERROR"}},
                      SplitCase{"OnlyOneTrailingCaretDropped", "ERROR^^", {"ERROR", ""}},
                      SplitCase{"LeadingCaretKeepsItsPlace", "^Boot>", {"", "Boot>"}},
                      SplitCase{"DoubleCaret", "A^^B", {"A", "", "B"}},
                      SplitCase{"LoneCaret", "^", {""}},
                      SplitCase{"Empty", "", {}},
                      SplitCase{"CaseAndSpacesKept", " Prog HEX ^ok", {" Prog HEX ", "ok"}}),
    [](const auto& info) { return std::string(info.param.Name); });

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(SplitLimits, LongerOrMoreThanAllowedIsARangeError) {
  EXPECT_EQ(SplitResponseSet(std::string(255, 'A')).size(), 1u);
  EXPECT_THROW(SplitResponseSet(std::string(256, 'A')), ERangeError);
  EXPECT_EQ(SplitResponseSet(Repeat("A^", 127)).size(), 127u);        // 254 characters
  // The length of 255 is still allowed here, so only the count of 128 can cause the error.
  EXPECT_THROW(SplitResponseSet(Repeat("A^", 127) + "A"), ERangeError);  // 128 in 255 characters
  EXPECT_THROW(ResponseSetMatcher(std::string(300, '^')), ERangeError);
}

struct MatchCase {
  const char* Name;
  std::string Set;
  std::string Received;
  int Result;  // expected on the last character; every earlier one must give 0
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.Name; }

class MatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTest, CompletesOnTheRightCharacter) {
  const MatchCase& c = GetParam();
  ResponseSetMatcher matcher(c.Set);
  // Stops one short of the end, because the last character is checked against Result. Received
  // must not be empty, since back() needs a character.
  for (std::size_t i = 0; i + 1 < c.Received.size(); ++i) {
    ASSERT_EQ(matcher.Feed(c.Received[i]), 0) << "early match at " << i;
  }
  EXPECT_EQ(matcher.Feed(c.Received.back()), c.Result);
}

// Two rows need more than a restart from nothing after a mismatch. In "OOK" the second O fails as
// K but already begins a new "OK". In "ABABABC" the fifth character is A where C was due, yet the
// last three received, "ABA", still begin the alternative, so B and C complete it. An empty
// alternative never matches but keeps its number, which is why "^Boot>" answers 2.
INSTANTIATE_TEST_SUITE_P(
    Answers, MatchTest,
    ::testing::Values(
        MatchCase{"EchoAndLineEndsSkipped", "OK^Boot>", "AT\r\r\nok", 1},
        MatchCase{"SecondAlternative", "OK^Boot>", "\r\nBoot>", 2},
        MatchCase{"AnyLetterCase", "Starting Modem Code^Corrupt^Missing", "\r\ncOrRuPT", 2},
        MatchCase{"SetInLowerCase", "prog hex", "PROG HEX", 1},
        MatchCase{"EmptyAlternativeNeverMatches", "^Boot>", "xyBOOT>", 2},
        MatchCase{"SingleAlternativeAfterTrailingCaret", "ERROR^", "\r\nSTRATA", 0},
        MatchCase{"TailTieGoesToTheLowerNumber", "Starting Modem Code^Code", "Starting Modem Code", 1},
        MatchCase{"TailTieEitherOrder", "Code^Starting Modem Code", "Starting Modem Code", 1},
        MatchCase{"RestartAfterRepeatedLetter", "OK", "OOK", 1},
        MatchCase{"RestartInsideOverlap", "ABABC", "ABABABC", 1},
        MatchCase{"DigitsExact", "022", "Country code 0022", 1},
        MatchCase{"WrongDigits", "005", "Country code 022", 0},
        MatchCase{"OnlyAsciiLettersFold", "AT{A}", "AT[A]", 0},
        MatchCase{"AtSignIsNotBacktick", "@", "`", 0},
        MatchCase{"Windows1252LettersDoNotFold", "\xE9", "\xC9", 0},
        MatchCase{"Windows1252LettersMatchThemselves", "caf\xE9", "CAF\xE9", 1},
        MatchCase{"NulByteIsACharacterLikeAnyOther", std::string("A\0B", 3), std::string("A\0B", 3), 1}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
