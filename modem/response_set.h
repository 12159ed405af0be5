#pragma once
// A response set: the answers a caller expects, separated by "^" and numbered 1, 2, 3, ... from the
// left. Alternatives match literally, ignoring the case of the ASCII letters a to z only. One "^" at
// the very end is dropped; any other empty alternative never matches.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t MaxResponseSetLength = 255;
constexpr std::size_t MaxAlternatives = 127;

// a..z to A..Z; every other byte, Windows-1252 letters included, stays as it is.
constexpr char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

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
  struct Alternative {
    std::string Text;                 // folded
    std::vector<std::size_t> Border;  // longest proper border of each prefix, for restarts
    std::size_t Matched = 0;
  };
  std::vector<Alternative> Alternatives;
};
