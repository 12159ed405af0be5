#pragma once
// A response set: the answers a caller expects, separated by "^" and numbered 1, 2, 3, ... from the
// left. Alternatives match literally, ignoring the case of the ASCII letters a to z only. One "^" at
// the very end is dropped; any other empty alternative never matches.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/stream_matcher.h"

constexpr std::size_t MaxResponseSetLength = 255;
constexpr std::size_t MaxAlternatives = 127;

// The alternatives of set, in order, as given (not folded). An empty set has none. A set longer
// than MaxResponseSetLength characters or with more than MaxAlternatives alternatives raises
// ERangeError: cutting it short would silently drop answers a caller waits for.
std::vector<std::string> SplitResponseSet(std::string_view set);

// Watches a stream of received characters for the alternatives of one response set. Each
// alternative is found anywhere in the stream, also after a partial match that went wrong.
class ResponseSetMatcher {
 public:
  explicit ResponseSetMatcher(std::string_view set);

  // Takes the next received character. Returns the number of the alternative it completes, the
  // lowest when it completes several, or 0.
  int Feed(char c);
  std::size_t Count() const { return Alternatives.size(); }

 private:
  std::vector<StreamMatcher> Alternatives;
};
