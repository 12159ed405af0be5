/*
 * Splits a caret-separated answer set into one matcher per alternative, then feeds each received
 * character to all of them; position in the list gives the answer number.
 */
#include "modem/response_set.h"

#include "platform/exceptions.h"

std::vector<std::string> SplitResponseSet(std::string_view set) {
  if (set.size() > MaxResponseSetLength) {
    throw ERangeError("Range check error: response set of " + std::to_string(set.size()) +
                      " characters is longer than " + std::to_string(MaxResponseSetLength));
  }
  std::vector<std::string> alternatives;
  if (set.empty()) return alternatives;
  // So "ERROR^" gives one alternative, "A^^" gives "A" and an empty one, and a lone "^" gives a
  // single empty one.
  if (set.back() == '^') set.remove_suffix(1);
  std::size_t from = 0;
  for (;;) {
    const std::size_t caret = set.find('^', from);
    alternatives.emplace_back(set.substr(from, caret == std::string_view::npos ? caret : caret - from));
    if (caret == std::string_view::npos) break;
    from = caret + 1;
  }
  if (alternatives.size() > MaxAlternatives) {
    throw ERangeError("Range check error: response set of " + std::to_string(alternatives.size()) +
                      " alternatives has more than " + std::to_string(MaxAlternatives));
  }
  return alternatives;
}

ResponseSetMatcher::ResponseSetMatcher(std::string_view set) {
  for (const std::string& text : SplitResponseSet(set)) {
    Alternatives.emplace_back(text, StreamMatcher::Options{.IgnoreCase = true, .Overlapping = true});
  }
}

int ResponseSetMatcher::Feed(char c) {
  int completed = 0;
  for (std::size_t i = 0; i < Alternatives.size(); ++i) {
    // Feed must stay left of the &&: each matcher has to see every character, even after a lower
    // number has completed, or its partial match would lose step with the stream.
    if (Alternatives[i].Feed(c) && completed == 0) completed = static_cast<int>(i + 1);
  }
  return completed;
}
