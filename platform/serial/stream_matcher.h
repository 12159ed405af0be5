#pragma once
// Watches a stream of received characters for one string, found anywhere in it, also after a
// partial match that went wrong (Knuth-Morris-Pratt: each character costs amortised O(1)). The data
// triggers of the port and the alternatives of a response set both listen this way.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// a..z to A..Z; every other byte, Windows-1252 letters included, stays as it is.
constexpr char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

class StreamMatcher {
 public:
  struct Options {
    bool IgnoreCase = false;  // a..z and A..Z match each other, nothing else folds
    // After a find, the characters of that find may begin the next one ("OKOK" in "OKOKOK" twice
    // over); otherwise the next find starts after this one, as a data trigger counts.
    bool Overlapping = false;
  };

  // An empty string is never found.
  StreamMatcher(std::string_view text, Options options);

  // Takes the next character; true when it completes the string.
  bool Feed(char c);
  // Forgets the partial match (a new session on the line).
  void Reset() { Matched = 0; }
  bool Empty() const { return Text.empty(); }

 private:
  std::string Text;                 // folded when case is ignored
  std::vector<std::size_t> Border;  // longest proper border of each prefix, for restarts
  Options Opts;
  std::size_t Matched = 0;
};
