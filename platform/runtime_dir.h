#pragma once
// Qt and the temporary files want a private runtime directory. Where the system names none (on
// Linux: XDG_RUNTIME_DIR unset, or naming no directory), points the program at one of our own:
// mode 0700, owned by us, not a symlink.
void EnsurePrivateRuntimeDir();
