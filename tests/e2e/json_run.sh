#!/usr/bin/env bash
# A --json run of the headless utility against pelmora-modem-sim: every line of stdout must be a
# JSON object of the documented schema, the last one the outcome, and the outcome must match the
# exit status.
#   json_run.sh BIN_DIR SOURCE_DIR CASE
# CASE: flashed (0), nomodem (1), uploadrefused (2: the boot loader will not take the upload),
# refused (3: wrong country), uploadfailed (the line dies mid-upload), runtimeerror (4: the line
# dies early), port (0 with --port: the rows without a device are no errors), usage (2: a refused
# command line still writes its outcome).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin json

pack_country="US/Canada"
sim_country="000"
sim_faults=()
expect=0
case "$case_name" in
  flashed|port) ;;
  nomodem) expect=1 ;;
  usage) expect=2 ;;
  uploadrefused) expect=2; sim_faults=(--error-on "AT{A}") ;;
  refused) expect=3; pack_country="Japan"; sim_country="022" ;;
  uploadfailed) expect=4; sim_faults=(--drop-after 6000) ;;
  runtimeerror) expect=4; sim_faults=(--drop-after 40) ;;
  *) echo "unknown case $case_name" >&2; exit 2 ;;
esac
e2e_make_utility 16384 --country "$pack_country"

link="$work/com2"
if [ "$case_name" != nomodem ] && [ "$case_name" != usage ]; then
  e2e_start_sim "$link" "$work/sim.log" --country "$sim_country" "${sim_faults[@]}"
fi

args=(--json --yes --com1="$work/none1" --com2="$link" --com3="$work/none3" --com4="$work/none4")
case "$case_name" in
  port) args=(--json --yes --port "$link") ;;
  # The parser stops at the bad value, before it reaches the --json after it.
  usage) args=(--yes --select 9 --json) ;;
esac
status=0
(cd "$work" && timeout 180 ./utility "${args[@]}" >"$work/out.json" 2>"$work/err.txt" </dev/null) || status=$?
[ "$status" -eq "$expect" ] || fail "exit status $status, expected $expect"

python3 "$src/tests/e2e/check_json_run.py" "$work/out.json" "$work/err.txt" "$status" "$case_name" "$link" \
  || fail "the JSON run does not hold"
echo "PASS: json $case_name"
