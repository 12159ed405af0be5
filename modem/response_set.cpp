#include "modem/response_set.h"

#include "platform/exceptions.h"

std::vector<std::string> SplitResponseSet(std::string_view set) {
  if (set.size() > MaxResponseSetLength) {
    throw ERangeError("Range check error: response set of " + std::to_string(set.size()) +
                      " characters is longer than " + std::to_string(MaxResponseSetLength));
  }
  std::vector<std::string> alternatives;
  if (set.empty()) return alternatives;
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
  for (std::string& text : SplitResponseSet(set)) {
    Alternative alt;
    for (char& c : text) c = FoldCase(c);
    alt.Border.assign(text.size(), 0);
    for (std::size_t i = 1, k = 0; i < text.size(); ++i) {
      while (k > 0 && text[i] != text[k]) k = alt.Border[k - 1];
      if (text[i] == text[k]) ++k;
      alt.Border[i] = k;
    }
    alt.Text = std::move(text);
    Alternatives.push_back(std::move(alt));
  }
}

int ResponseSetMatcher::Feed(char c) {
  c = FoldCase(c);
  int completed = 0;
  for (std::size_t i = 0; i < Alternatives.size(); ++i) {
    Alternative& alt = Alternatives[i];
    if (alt.Text.empty()) continue;
    std::size_t k = alt.Matched;
    while (k > 0 && alt.Text[k] != c) k = alt.Border[k - 1];
    if (alt.Text[k] == c) ++k;
    if (k == alt.Text.size()) {
      if (completed == 0) completed = static_cast<int>(i + 1);
      k = alt.Border[k - 1];
    }
    alt.Matched = k;
  }
  return completed;
}
