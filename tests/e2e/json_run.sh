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
bin="$1"
src="$2"
case_name="$3"

work="$(mktemp -d "${TMPDIR:-/tmp}/pelmora-json-XXXXXX")"
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY

fail() { echo "FAIL: $*" >&2; echo "--- stdout" >&2; cat "$work/out.json" >&2 || true;
         echo "--- stderr" >&2; cat "$work/err.txt" >&2 || true; exit 1; }

"$src/scripts/make-sample-firmware" "$work/fw" --boot-bytes 2048 --main-bytes 16384 >/dev/null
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
"$bin/pelmora-pack" -o "$work/utility" --base "$bin/pelmora-flash" \
  --boot "$work/fw/BOOT.HEX" --main "$work/fw/MAIN.HEX" --product STRATA56 \
  --boot-model P56B --main-model P56M --country "$pack_country" >/dev/null

link="$work/com2"
if [ "$case_name" != nomodem ] && [ "$case_name" != usage ]; then
  "$bin/pelmora-modem-sim" --link "$link" --product STRATA56 --boot-model P56B --main-model P56M \
    --country "$sim_country" "${sim_faults[@]}" 2>"$work/sim.log" &
  sim_pid=$!
  for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.05; done
  [ -e "$link" ] || fail "the simulator did not create $link"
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
