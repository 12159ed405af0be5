#pragma once
// Qt and the temporary files want a private runtime directory. When XDG_RUNTIME_DIR is unset or
// names no directory, points it at one of our own: mode 0700, owned by us, not a symlink.
void EnsurePrivateRuntimeDir();
