/*
 * Builds a table of restart points from the searched string once, then matches the stream one
 * character at a time without keeping earlier input.
 */
#include "platform/serial/stream_matcher.h"

StreamMatcher::StreamMatcher(std::string_view text, Options options) : Text(text), Opts(options) {
  if (Opts.IgnoreCase) {
    for (char& c : Text) c = FoldCase(c);
  }
  Border.assign(Text.size(), 0);
  for (std::size_t i = 1, k = 0; i < Text.size(); ++i) {
    while (k > 0 && Text[i] != Text[k]) k = Border[k - 1];
    if (Text[i] == Text[k]) ++k;
    Border[i] = k;
  }
}

bool StreamMatcher::Feed(char c) {
  if (Text.empty()) return false;
  if (Opts.IgnoreCase) c = FoldCase(c);
  std::size_t k = Matched;
  while (k > 0 && Text[k] != c) k = Border[k - 1];
  if (Text[k] == c) ++k;
  const bool found = k == Text.size();
  // Matched stays below Text.size(), so the next Feed can index Text; after "OKOK" it restarts at
  // 2 or 0.
  if (found) k = Opts.Overlapping ? Border[k - 1] : 0;
  Matched = k;
  return found;
}
