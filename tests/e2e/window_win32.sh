#!/usr/bin/env bash
# The Windows utility's window under Wine on Xvfb, driven by keys as a user would: the search
# finds the virtual modem on COM2 (a pty), Alt+F flashes it, "E&xit" half way through the boot
# upload asks the question and Escape ("No") lets the flash go on; both HEX files must reach the
# modem byte for byte. "&Start Over" and another flash, "E&xit" again and "Yes" this time: the
# program ends, and leaves no temporary file behind.
#   window_win32.sh PREFIX HOST_BIN WIN_BIN [PROGRAM.exe]
# PREFIX: a Wine prefix of the test's own (naming a COM port restarts its wineserver); HOST_BIN:
# pelmora-modem-sim; WIN_BIN: pelmora-pack.exe and pelmora-flash.exe.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
source "$PELMORA_ROOT/scripts/win32-window.sh"
prefix="$1"
host_bin="$2"
win_bin="$3"
program="${4:-$win_bin/pelmora-flash.exe}"
title="Pelmora 56K Strata Modem Upgrade Program"

work="$(mktemp -d "${TMPDIR:-/tmp}/pelmora-window-win32-XXXXXX")"
PELMORA_SIM_PID=""
utility_pid=""
finish() {
  [ -z "$utility_pid" ] || kill "$utility_pid" 2>/dev/null || true
  [ -z "$PELMORA_SIM_PID" ] || { kill "$PELMORA_SIM_PID" 2>/dev/null || true; wait "$PELMORA_SIM_PID" 2>/dev/null || true; }
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "FAIL: $*" >&2
  win32_shot "$work/failed.png" 2>/dev/null && echo "(the screen: $work/failed.png, kept)" >&2 && KEEP=1
  for f in "$work"/sim.log "$work"/utility.err; do
    [ -e "$f" ] && { echo "--- ${f#"$work"/}" >&2; tail -n 30 "$f" >&2; }
  done
  exit 1
}

"$PELMORA_ROOT/scripts/make-sample-firmware" "$work/fw" --boot-bytes 8192 --main-bytes 65536 >/dev/null
win32_pack "$prefix" "$win_bin" "$program" "$work/utility.exe" "$work/fw" --language en --country US/Canada ||
  fail "pelmora-pack could not pack the utility"
mkdir "$work/saved" "$work/run"
pelmora_start_sim "$host_bin" "$work/com2" "$work/sim.log" --product STRATA56 --boot-model P56B --main-model P56M \
  --country 000 --pace --save-hex "$work/saved" || fail "the virtual modem did not come up"
"$PELMORA_ROOT/scripts/wine-com" --prefix "$prefix" "COM2=$work/com2"

# The utility starts in a folder of its own; its temporary files are looked for there and in its
# private directory at the end.
(cd "$work/run" && exec "$PELMORA_ROOT/scripts/wine-window" --prefix "$prefix" "$work/utility.exe" \
  >"$work/utility.out" 2>"$work/utility.err") &
utility_pid=$!

main="$(win32_wait_windows "$title" 1 60)" || fail "no window came up"
win32_wait_heard "$work/sim.log" "ATI3" 60 || fail "the search never asked COM2 for its product"
# Step 20: the search is over once the popup is gone and "&FLASH!" is on; Alt+F presses it.
sleep 3
win32_keys "$main" alt+f
win32_wait_heard "$work/sim.log" "AT{A}" 60 || fail "Alt+F started no flash"
# "E&xit" in the middle of the boot upload: the question comes; Escape is "No".
win32_keys "$main" alt+x
question="$(win32_wait_windows "$title" 2 20)" || fail "E&xit asked nothing while the boot code was uploading"
win32_keys "$question" Escape
win32_wait_gone "$title" 2 20 || fail "Escape left the question up"
[ -n "$(win32_windows "$title")" ] || fail "the window closed on \"No\""

win32_wait_heard "$work/sim.log" "AT&F1S0=0&W&F2S0=0&W1YZ" 180 || fail "the flash never reached the reset"
sleep 2
cmp -s "$work/fw/BOOT.HEX" "$work/saved/boot.hex" || fail "the boot HEX the modem holds differs from the payload's"
cmp -s "$work/fw/MAIN.HEX" "$work/saved/main.hex" || fail "the main HEX the modem holds differs from the payload's"

# Again, from "&Start Over" (Alt+S); this time "E&xit" and "Yes" (Alt+Y) end the program mid-run.
uploads="$(win32_heard_count "$work/sim.log" "AT{A}")"
win32_keys "$main" alt+s
sleep 8
win32_keys "$main" alt+f
for _ in $(seq 600); do
  [ "$(win32_heard_count "$work/sim.log" "AT{A}")" -gt "$uploads" ] && break
  sleep 0.1
done
[ "$(win32_heard_count "$work/sim.log" "AT{A}")" -gt "$uploads" ] || fail "the second flash never began an upload"
win32_keys "$main" alt+x
question="$(win32_wait_windows "$title" 2 20)" || fail "E&xit asked nothing during the second flash"
win32_keys "$question" alt+y
for _ in $(seq 300); do
  kill -0 "$utility_pid" 2>/dev/null || break
  sleep 0.1
done
! kill -0 "$utility_pid" 2>/dev/null || fail "\"Yes\" did not end the program"
status=0
wait "$utility_pid" || status=$?
utility_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
left="$(find "$work/run" "$prefix"/drive_c/users/*/AppData/Local/pelmora-flash -type f 2>/dev/null | head -n 5)"
[ -z "$left" ] || fail "temporary files left behind: $left"
echo "PASS: the window flashed both stages by keys, and the question answered No then Yes"
