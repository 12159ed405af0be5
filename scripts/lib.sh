# Shared by the scripts: install what is missing, configure and build.
# shellcheck shell=bash

PELMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# How many jobs the builds and the test runs take at once: all processors unless PELMORA_JOBS
# says fewer (a shared machine).
PELMORA_JOBS="${PELMORA_JOBS:-$(nproc)}"
case "$PELMORA_JOBS" in
  '' | *[!0-9]* | 0) echo "PELMORA_JOBS must be a number of jobs, not '$PELMORA_JOBS'" >&2; exit 2 ;;
esac

PELMORA_PACKAGES=(
  build-essential cmake ninja-build pkg-config python3
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  qt6-base-dev qt6-multimedia-dev libgl-dev libxcb1-dev
  xvfb xauth x11-apps xdotool imagemagick fonts-dejavu-core fonts-dejavu-extra time
  lintian desktop-file-utils gettext mandoc groff-base
  libsystemd-dev dbus-daemon
  ansible-core openssh-client
  g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 wine64 wine nsis zip googletest
)

# Installs the Debian packages that are not there yet: one update, one install.
pelmora_install_packages() {
  local missing=()
  local pkg
  for pkg in "${PELMORA_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# pelmora_build DIR [cmake options...]: configures (once) and builds everything into DIR.
pelmora_build() {
  local dir="$1"
  shift
  cmake -S "$PELMORA_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$dir" -j "$PELMORA_JOBS"
}

# A private runtime directory, so Qt does not complain and temporary files stay ours.
pelmora_runtime_dir() {
  if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "${XDG_RUNTIME_DIR}" ]; then
    XDG_RUNTIME_DIR="$(mktemp -d "${TMPDIR:-/tmp}/pelmora-runtime-XXXXXX")"
    chmod 700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
  fi
}

# pelmora_start_sim BIN_DIR LINK LOG [simulator options...]: starts BIN_DIR/pelmora-modem-sim in the
# background with its link at LINK and its stderr in LOG (its pid in PELMORA_SIM_PID) and waits
# until the link is there, ten seconds at most; fails when it did not come.
pelmora_start_sim() {
  local bin="$1" link="$2" log="$3"
  shift 3
  "$bin/pelmora-modem-sim" --link "$link" "$@" 2>"$log" &
  # shellcheck disable=SC2034 # read by the caller
  PELMORA_SIM_PID=$!
  local _
  for _ in $(seq 200); do
    [ -e "$link" ] && return 0
    sleep 0.05
  done
  [ -e "$link" ]
}
