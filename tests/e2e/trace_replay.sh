#!/usr/bin/env bash
# A run recorded through pelmora-modem-sim on a pseudo-terminal, and replayed by the simulator from
# its trace alone.
#   trace_replay.sh BIN_DIR SOURCE_DIR CASE
# CASE: demo (a whole flash, replayed --fast: the same stdout and exit status; the trace is small,
# carries no firmware, reads with jq and --explain), faulty (a failed main upload, replayed at the
# recorded delays by a simulator given no fault switch: the same stdout and exit status 2),
# unwritable (--record onto a device, the utility itself or a folder: refused before any port).
set -euo pipefail
bin="$1"
src="$2"
case_name="$3"

work="$(mktemp -d "${TMPDIR:-/tmp}/pelmora-trace-XXXXXX")"
sim_pid=""
stop_sim() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  sim_pid=""
}
cleanup() { stop_sim; rm -rf "$work"; }
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$work/private"
export PELMORA_TEMP_DIR="$work/private"
unset DISPLAY WAYLAND_DISPLAY

fail() { echo "FAIL: $*" >&2; for f in "$work"/*.txt "$work"/*.log; do echo "--- $f" >&2; cat "$f" >&2; done; exit 1; }

"$src/scripts/make-sample-firmware" "$work/fw" --boot-bytes 2048 --main-bytes 16384 >/dev/null
"$bin/pelmora-pack" -o "$work/utility" --base "$bin/pelmora-flash" \
  --boot "$work/fw/BOOT.HEX" --main "$work/fw/MAIN.HEX" --product STRATA56 \
  --boot-model P56B --main-model P56M --country US/Canada --language en >/dev/null

link="$work/com2"
# serve NAME SIM-ARGS...: starts the simulator on the link, its stderr in NAME.log.
serve() {
  local name="$1"
  shift
  rm -f "$link"
  "$bin/pelmora-modem-sim" --link "$link" "$@" 2>"$work/$name.log" &
  sim_pid=$!
  for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.05; done
  [ -e "$link" ] || fail "the simulator did not create $link"
}
# flash NAME ARGS...: one headless run, stdout in NAME.txt, stderr in NAME-err.txt; sets status.
flash() {
  local name="$1"
  shift
  status=0
  (cd "$work" && timeout 180 ./utility --headless --yes --com1="$work/none1" --com2="$link" \
     --com3="$work/none3" --com4="$work/none4" "$@" >"$work/$name.txt" 2>"$work/$name-err.txt" </dev/null) || status=$?
}
modem=(--product STRATA56 --boot-model P56B --main-model P56M --country 000 --pace)

case "$case_name" in
  demo|faulty)
    faults=()
    replay=(--replay "$work/run.trace" --fast)
    expected=0
    if [ "$case_name" = faulty ]; then
      faults=(--verdict fail --faulty-upload 2)
      replay=(--replay "$work/run.trace")
      expected=2
    fi
    serve recording "${modem[@]}" "${faults[@]}"
    flash recorded --record "$work/run.trace"
    stop_sim
    [ "$status" -eq "$expected" ] || fail "recorded run: exit status $status, expected $expected"
    recorded_status=$status
    size=$(stat -c %s "$work/run.trace")
    [ "$size" -lt 65536 ] || fail "the trace is $size bytes"
    ! grep -q ':10' <(jq -r 'select(.k == "tx") | .d // empty' "$work/run.trace") || fail "firmware in the trace"
    [ "$(jq -s 'map(select(.sha256)) | length' "$work/run.trace")" -eq 2 ] || fail "not two uploads by digest"
    [ "$(jq -s 'last | .status' "$work/run.trace")" -eq "$expected" ] || fail "the trace's end is not status $expected"
    "$bin/pelmora-flash" --explain "$work/run.trace" >"$work/timeline.txt" || fail "--explain failed"
    grep -q 'COM2  ->  ATGBOOT5<CR>' "$work/timeline.txt" || fail "no ATGBOOT5 in the timeline"

    serve replay "${replay[@]}"
    flash replayed
    stop_sim
    [ "$status" -eq "$recorded_status" ] || fail "replayed run: exit status $status, recorded $recorded_status"
    cmp -s "$work/recorded.txt" "$work/replayed.txt" || fail "the replayed run's stdout differs: $(diff "$work/recorded.txt" "$work/replayed.txt")"
    records=$(($(wc -l <"$work/run.trace") - 1))
    grep -qx "modem-sim: replay: the run matched the trace: $records records" "$work/replay.log" ||
      fail "the replay did not say it matched to the end"
    # Support reads the run's start and the report's conclusion first and last.
    grep -q "^  command: pelmora-flash " "$work/timeline.txt" || fail "no command line in the timeline"
    grep -q "^  boot: [0-9]* bytes, SHA-256 [0-9a-f]\{64\}, intact$" "$work/timeline.txt" || fail "no boot member"
    grep -q "^report: exit status $expected" "$work/timeline.txt" || fail "no conclusion in the timeline"
    # A failed run ends stderr with its verdict.
    if [ "$expected" -ne 0 ]; then
      [ "$(tail -n 1 "$work/recorded-err.txt")" = "$(tail -n 1 "$work/replayed-err.txt")" ] || fail "the verdicts differ"
    fi
    ;;
  unwritable)
    # A --record that would overwrite what is no trace, or cannot be a file, is refused before
    # any port is opened: exit 2, the reason on stderr, nothing on stdout, the modem not asked.
    serve recording "${modem[@]}"
    before="$(sha256sum <"$work/utility")"
    for target in /dev/full "$work/utility" "$work"; do
      flash refused --record "$target"
      [ "$status" -eq 2 ] || fail "--record $target: exit status $status"
      [ ! -s "$work/refused.txt" ] || fail "--record $target: stdout is not empty"
      grep -q "^pelmora-flash: --record $target: " "$work/refused-err.txt" || fail "--record $target: no reason"
    done
    [ "$(sha256sum <"$work/utility")" = "$before" ] || fail "the utility was changed"
    ! grep -q 'AT' "$work/recording.log" || fail "the modem was asked"
    stop_sim
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "PASS: $case_name"
