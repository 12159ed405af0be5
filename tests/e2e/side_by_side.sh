#!/usr/bin/env bash
# Copies of one user's utility side by side, each against a pelmora-modem-sim of its own.
#   side_by_side.sh BIN_DIR SOURCE_DIR CASE
# CASE: four (four copies flash four modems at once from one directory; each modem gets its own HEX
# files, all exit 0, the private directory is empty after), killed (a copy killed with SIGKILL
# mid-upload leaves its instance directory; the next start removes it), twice-SECONDS (two copies
# started SECONDS apart on the same paced modem: one is refused the port as another copy's, the
# other flashes it whole, and the modem holds the new code).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e
private="$XDG_RUNTIME_DIR/pelmora-flash"
unset PELMORA_TEMP_DIR

main_bytes=16384
# Long enough at the line's pace that the first copy is still flashing when the second starts.
case "$case_name" in twice-*) main_bytes=196608 ;; esac
e2e_make_utility "$main_bytes" --country "US/Canada"

# start_sim N [extra options]: a virtual modem linked at $work/comN, saving what it receives.
start_sim() {
  local n="$1"
  shift
  mkdir -p "$work/saved$n"
  e2e_start_sim "$work/com$n" "$work/sim$n.log" --country 000 --save-hex "$work/saved$n" "$@"
}

# run_utility N: flashes the modem at $work/comN; the other rows are ports that do not exist.
run_utility() {
  local n="$1"
  (cd "$work" && exec timeout 180 ./utility --headless --yes --com1="$work/com$n" --com2="$work/none2" \
     --com3="$work/none3" --com4="$work/none4" >"$work/out$n.txt" 2>&1 </dev/null)
}

instances() { find "$private" -mindepth 1 -maxdepth 1 -name 'run.*' 2>/dev/null | wc -l; }

case "$case_name" in
  four)
    for n in 1 2 3 4; do start_sim "$n" --pace; done
    copies=()
    for n in 1 2 3 4; do run_utility "$n" & copies+=($!); done
    for i in 0 1 2 3; do
      status=0
      wait "${copies[$i]}" || status=$?
      [ "$status" -eq 0 ] || fail "copy $((i + 1)) exited with $status"
    done
    for n in 1 2 3 4; do
      cmp "$work/fw/BOOT.HEX" "$work/saved$n/boot.hex" || fail "modem $n: boot HEX differs"
      cmp "$work/fw/MAIN.HEX" "$work/saved$n/main.hex" || fail "modem $n: main HEX differs"
    done
    [ -z "$(ls -A "$private")" ] || fail "left in the private directory: $(ls -A "$private")"
    ;;
  killed)
    start_sim 1 --pace
    run_utility 1 &
    copy=$!
    for _ in $(seq 200); do grep -q "Flash data integrity check passed" "$work/out1.txt" 2>/dev/null && break; sleep 0.05; done
    sleep 0.5
    pkill -KILL -f "^./utility --headless --yes --com1=$work/com1" || fail "no copy to kill"
    wait "$copy" 2>/dev/null || true
    [ "$(instances)" -eq 1 ] || fail "a killed copy left $(instances) instance directories, expected 1"
    start_sim 2
    run_utility 2 || fail "the next start failed"
    [ -z "$(ls -A "$private")" ] || fail "the next start left: $(ls -A "$private")"
    ;;
  twice-*)
    start_sim 1 --pace --account "$work/account1.json"
    run_utility 1 &
    first=$!
    sleep "${case_name#twice-}"
    kill -0 "$first" 2>/dev/null || fail "the first copy ended before the second started"
    (cd "$work" && exec timeout 180 ./utility --headless --yes --json --com1="$work/com1" --com2="$work/none2" \
       --com3="$work/none3" --com4="$work/none4" >"$work/second.txt" 2>"$work/second-err.txt" </dev/null) &
    second=$!
    status_first=0
    wait "$first" || status_first=$?
    status_second=0
    wait "$second" || status_second=$?
    # Under load the first copy may reach the port after the second: one flashes, the other is
    # refused, whichever came first.
    refusal="cannot open COM1 ($work/com1): in use by another copy of this utility"
    if grep -qF "$refusal" "$work/second.txt"; then
      [ "$status_second" -eq 1 ] || fail "the refused copy exited with $status_second, expected 1"
      [ "$status_first" -eq 0 ] || fail "the first copy exited with $status_first"
    elif grep -qF "$refusal" "$work/out1.txt"; then
      [ "$status_first" -eq 1 ] || fail "the refused copy exited with $status_first, expected 1"
      [ "$status_second" -eq 0 ] || fail "the second copy exited with $status_second"
    else
      fail "neither copy was refused the port as another copy's"
    fi
    cmp "$work/fw/BOOT.HEX" "$work/saved1/boot.hex" || fail "boot HEX differs"
    cmp "$work/fw/MAIN.HEX" "$work/saved1/main.hex" || fail "main HEX differs"
    python3 -c 'import json, sys; a = json.load(open(sys.argv[1])); sys.exit(a["held"] != "new")' "$work/account1.json" ||
      fail "the modem does not hold the new code: $(cat "$work/account1.json")"
    ;;
  *) echo "unknown case $case_name" >&2; exit 2 ;;
esac
echo "PASS: $case_name"
