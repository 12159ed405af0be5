#pragma once
// Whether the window can be shown: a display named in the environment that answers.
#include <string>

// True when WAYLAND_DISPLAY names a socket that exists, or DISPLAY names an X server that
// accepts a connection. Otherwise why says what was tried (empty when no display is named).
bool DisplayReachable(std::string& why);
