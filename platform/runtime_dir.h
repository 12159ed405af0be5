#pragma once
// Qt and the temporary files want a private runtime directory. Where the system names none we may
// use (on Linux: XDG_RUNTIME_DIR unset, naming no directory, or one that is not ours), points the
// program at one of our own: $TMPDIR/pelmora-flash-runtime-<uid> (or under /tmp), mode 0700,
// owned by us, not a symlink. When another user holds that name, a fresh directory is made for
// this process and removed, with what is in it, when the program ends.
void EnsurePrivateRuntimeDir();
