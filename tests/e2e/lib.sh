# Shared by the end-to-end scripts, each called as SCRIPT BIN_DIR SOURCE_DIR [CASE]: a work
# directory of the run's own, gone at the exit (KEEP=1 keeps it) with every process in pids ended
# first, a private XDG_RUNTIME_DIR in it and no display; fail(); the sample firmware and the
# utility packed from it; virtual modems that are serving once started.
# shellcheck shell=bash
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

bin="$1"
src="$2"
case_name="${3:-}"

# e2e_begin NAME: the work directory ${TMPDIR:-/tmp}/pelmora-NAME-XXXXXX and its clean-up.
e2e_begin() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/pelmora-$1-XXXXXX")"
  pids=()
  trap e2e_cleanup EXIT
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  unset DISPLAY WAYLAND_DISPLAY
}

e2e_cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  [ -z "${KEEP:-}" ] || return 0
  # Some cases leave read-only files and folders behind on purpose.
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}

# fail TEXT: says why, shows what the run and the simulators wrote, and ends the script.
fail() {
  echo "FAIL: ${case_name:+$case_name: }$*" >&2
  local f
  for f in "$work"/*.txt "$work"/*.json "$work"/*.log; do
    [ -e "$f" ] && { echo "--- ${f#"$work"/}" >&2; cat -v "$f" >&2; }
  done
  exit 1
}

# e2e_make_utility MAIN_BYTES [pelmora-pack options...]: sample firmware in $work/fw (a 2 KB boot
# code) and $work/utility packed from it for the STRATA56 with its P56B and P56M models.
e2e_make_utility() {
  local main_bytes="$1"
  shift
  "$src/scripts/make-sample-firmware" "$work/fw" --boot-bytes 2048 --main-bytes "$main_bytes" >/dev/null
  "$bin/pelmora-pack" -o "$work/utility" --base "$bin/pelmora-flash" \
    --boot "$work/fw/BOOT.HEX" --main "$work/fw/MAIN.HEX" --product STRATA56 \
    --boot-model P56B --main-model P56M "$@" >/dev/null
}

# e2e_start_sim LINK LOG [simulator options...]: a STRATA56 with the P56B and P56M models serving
# at LINK, its stderr in LOG, its pid in pids.
e2e_start_sim() {
  local link="$1" log="$2"
  shift 2
  local status=0
  pelmora_start_sim "$bin" "$link" "$log" --product STRATA56 --boot-model P56B --main-model P56M "$@" || status=$?
  pids+=("$PELMORA_SIM_PID")
  [ "$status" -eq 0 ] || fail "the simulator did not create $link"
}
