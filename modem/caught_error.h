#pragma once
// The guarded blocks of the dialogue catch every error, so that a line fault never ends the
// program; what they caught is kept as text for whoever wants to show it.
#include <string>

// Inside a catch block: the text of the error being handled.
std::string CaughtErrorText();

// What a step with a guarded block came to: whether it did its work, and the text of the error
// its guarded block caught (empty when none was).
struct GuardedOutcome {
  bool Done = false;
  std::string CaughtError;
};
