#include "platform/runtime_dir.h"

// Windows gives every user a private %LOCALAPPDATA% and %TEMP% of their own: there is nothing to
// point the program at.
void EnsurePrivateRuntimeDir() {}
