#!/usr/bin/env bash
# Runs the COM line test program under Wine with Windows' COM1 on pelmora-modem-sim's pty.
# usage: com_line_test.sh PREFIX SIM_BIN_DIR PROGRAM.exe
# The prefix is the test's own: naming a port restarts its wineserver, which would end every
# other program running in it.
set -euo pipefail
source "$(dirname "$0")/../../../scripts/lib.sh"
prefix="$1"
sim_bin="$2"
program="$3"

work="$(mktemp -d "${TMPDIR:-/tmp}/pelmora-com-line-XXXXXX")"
PELMORA_SIM_PID=""
finish() {
  if [ -n "$PELMORA_SIM_PID" ]; then
    kill "$PELMORA_SIM_PID" 2>/dev/null || true
    wait "$PELMORA_SIM_PID" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT
mkdir "$work/hex"

if ! pelmora_start_sim "$sim_bin" "$work/modem" "$work/sim.log" \
  --product "$(printf 'p%.0s' $(seq 20000))" --pace --save-hex "$work/hex"; then
  echo "com_line_test: the simulator did not start:" >&2
  cat "$work/sim.log" >&2
  exit 1
fi
"$PELMORA_ROOT/scripts/wine-com" --prefix "$prefix" "COM1=$work/modem"
status=0
PELMORA_SIM_HEX_DIR="Z:$work/hex" "$PELMORA_ROOT/scripts/wine-run" --prefix "$prefix" "$program" || status=$?
if [ "$status" -ne 0 ]; then
  echo "com_line_test: the simulator said:" >&2
  tail -n 20 "$work/sim.log" >&2
fi
exit "$status"
