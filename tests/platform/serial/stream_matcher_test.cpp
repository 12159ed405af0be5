// The stream matcher both the port's data triggers and the response sets listen with: finds after a
// partial match that went wrong, case folding of a..z alone, and where the next find may start.
#include "platform/serial/stream_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char* Name;
  std::string Text;
  bool IgnoreCase;
  bool Overlapping;
  std::string Stream;
  std::vector<std::size_t> Finds;  // positions of the characters that complete a find
};

class StreamMatcherCases : public ::testing::TestWithParam<Case> {};

TEST_P(StreamMatcherCases, FindsExactlyWhereTheStringCompletes) {
  const Case& c = GetParam();
  StreamMatcher matcher(c.Text, {.IgnoreCase = c.IgnoreCase, .Overlapping = c.Overlapping});
  std::vector<std::size_t> finds;
  for (std::size_t i = 0; i < c.Stream.size(); ++i) {
    if (matcher.Feed(c.Stream[i])) finds.push_back(i);
  }
  EXPECT_EQ(finds, c.Finds);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamMatcherCases,
    ::testing::Values(
        Case{"RestartInsideAFailedPartialMatch", "AAB", false, false, "AAAAB", {4}},
        Case{"BorderRestart", "ABABC", false, false, "ABABABC", {6}},
        Case{"CaseMattersUnlessIgnored", "ok", false, false, "OKok", {3}},
        Case{"IgnoredCaseFoldsBothSides", "oK", true, false, "OkokOK", {1, 3, 5}},
        Case{"OnlyAsciiLettersFold", "\xe9", true, false, "\xc9\xe9", {1}},
        Case{"DigitsAndSignsDoNotFold", "[", true, false, "{[", {1}},
        Case{"NonOverlappingStartsAfterAFind", "AA", false, false, "AAAA", {1, 3}},
        Case{"OverlappingReusesTheFind", "AA", false, true, "AAAA", {1, 2, 3}},
        Case{"OverlappingAcrossABorder", "OKO", true, true, "okokoko", {2, 4, 6}},
        Case{"EmptyNeverFinds", "", false, false, "abc", {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.Name); });

TEST(StreamMatcher, ResetForgetsThePartialMatch) {
  StreamMatcher matcher("OK", {});
  EXPECT_FALSE(matcher.Feed('O'));
  matcher.Reset();
  EXPECT_FALSE(matcher.Feed('K'));
  EXPECT_FALSE(matcher.Feed('O'));
  EXPECT_TRUE(matcher.Feed('K'));
}

}  // namespace
