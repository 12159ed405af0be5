#!/usr/bin/env bash
# Real-time runs of the headless utility that must leave nothing behind and say what they lack.
#   safe_flash.sh BIN_DIR SOURCE_DIR CASE
# CASE: nofirmware (the bare program and a utility cut by one byte: the message, exit 4, nothing
# sent), firmware (--firmware UTILITY from the bare program flashes; stdout holds only log and row
# lines, progress on stderr within 11520 B/s with a time left), sigterm / sigint (mid-upload: exit
# 2, no temporary file left), readonly (run from a read-only directory).
set -euo pipefail
bin="$1"
src="$2"
case_name="$3"

work="$(mktemp -d "${TMPDIR:-/tmp}/pelmora-safe-XXXXXX")"
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY

fail() { echo "FAIL: $*" >&2; for f in out.txt err.txt sim.log; do echo "--- $f" >&2; cat "$work/$f" >&2 || true; done; exit 1; }

"$src/scripts/make-sample-firmware" "$work/fw" --boot-bytes 2048 --main-bytes 65536
"$bin/pelmora-pack" -o "$work/utility" --base "$bin/pelmora-flash" \
  --boot "$work/fw/BOOT.HEX" --main "$work/fw/MAIN.HEX" --product STRATA56 \
  --boot-model P56B --main-model P56M --country "US/Canada" >/dev/null

link="$work/com2"
pace=()
case "$case_name" in sigterm|sigint|firmware) pace=(--pace) ;; esac
"$bin/pelmora-modem-sim" --link "$link" --product STRATA56 --boot-model P56B --main-model P56M \
  --country 000 "${pace[@]}" 2>"$work/sim.log" &
sim_pid=$!
for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.05; done
[ -e "$link" ] || fail "the simulator did not create $link"
ports=(--com1="$work/none1" --com2="$link" --com3="$work/none3" --com4="$work/none4")

leftovers() { find "$XDG_RUNTIME_DIR" -type f | wc -l; }

case "$case_name" in
  nofirmware)
    head -c -1 "$work/utility" >"$work/cut"
    chmod +x "$work/cut"
    for program in "$bin/pelmora-flash" "$work/cut"; do
      status=0
      (cd "$work" && timeout 60 "$program" --headless --yes "${ports[@]}" >"$work/out.txt" 2>"$work/err.txt" </dev/null) || status=$?
      [ "$status" -eq 4 ] || fail "$program: exit status $status, expected 4"
      grep -q "carries no firmware (or its firmware is damaged or cut short)" "$work/err.txt" || fail "$program: no message"
      [ ! -s "$work/out.txt" ] || fail "$program: something was logged"
    done
    if grep -q "AT" "$work/sim.log"; then fail "a command reached the modem"; fi
    ;;
  firmware|readonly)
    dir="$work/here"
    mkdir "$dir"
    runner=()
    if [ "$case_name" = readonly ]; then
      if unshare -m true 2>/dev/null; then
        runner=(unshare -m sh -c 'mount --bind -o ro "$0" "$0" && mount -o remount,bind,ro "$0" && cd "$0" && exec "$@"' "$dir")
      elif [ "$(id -u)" -ne 0 ]; then
        chmod 0555 "$dir"
      else
        echo "SKIP: neither a mount namespace nor an unprivileged user for a read-only directory"
        exit 0
      fi
    fi
    status=0
    (cd "$dir" && timeout 180 "${runner[@]}" "$bin/pelmora-flash" --headless --yes --firmware "$work/utility" "${ports[@]}" \
       >"$work/out.txt" 2>"$work/err.txt" </dev/null) || status=$?
    [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
    grep -qx "Resetting modem..." "$work/out.txt" || fail "no reset in the log"
    if grep -v -e '^COM[1-4]: ' "$work/out.txt" | grep -q "Flash progress"; then fail "progress on stdout"; fi
    grep -q "Flash progress: 100%" "$work/err.txt" || fail "no progress on stderr"
    while read -r rate; do
      [ "$rate" -le 11520 ] || fail "a rate of $rate B/s is more than 115200 baud carries"
    done < <(grep -o '[0-9]* bytes/s' "$work/err.txt" | cut -d' ' -f1)
    [ "$case_name" = readonly ] || grep -q ' s left' "$work/err.txt" || fail "no time left"
    [ -z "$(ls -A "$dir")" ] || fail "something was written into the current directory"
    ;;
  sigterm|sigint)
    signal="${case_name#sig}"
    (cd "$work" && exec "$bin/pelmora-flash" --headless --yes --firmware "$work/utility" "${ports[@]}" \
       >"$work/out.txt" 2>"$work/err.txt" </dev/null) &
    pid=$!
    for _ in $(seq 600); do grep -q "Flash progress" "$work/err.txt" 2>/dev/null && break; sleep 0.05; done
    grep -q "Flash progress" "$work/err.txt" || { kill "$pid"; fail "the upload never started"; }
    [ "$(leftovers)" -gt 0 ] || fail "no temporary file during the upload"
    kill -s "${signal^^}" "$pid"
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 2 ] || fail "exit status $status, expected 2"
    grep -q "stopped by a signal (SIG${signal^^})" "$work/err.txt" || fail "no word of the signal"
    [ "$(leftovers)" -eq 0 ] || fail "temporary files left: $(find "$XDG_RUNTIME_DIR" -type f)"
    ;;
  *) echo "unknown case $case_name" >&2; exit 2 ;;
esac
echo "PASS: $case_name"
