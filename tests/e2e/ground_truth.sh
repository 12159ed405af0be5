#!/usr/bin/env bash
# Real-time --json runs of the utility against a paced pelmora-modem-sim, each ended at a chosen
# moment, whose verdict is held against the modem's own account of what it holds (--account), not
# against what the utility believes.
#   ground_truth.sh BIN_DIR SOURCE_DIR CASE
# CASE: sigterm, sigint, sighup (half way through the main upload, stdin no terminal: exit 2, the
# main code incomplete), ctrlc (the same at a terminal, by two Ctrl-C: the first only warns),
# pause (SIGTERM after the main code was taken whole, before the modem's code is started), head
# (stdout closed after three lines: the flash still runs to its end), nospace (a private directory
# with room for the boot code's files but not the main code's: exit 4 before the modem is touched),
# nofiles (a limit of 5, 8 and 12 open files: exit 4 with the reason and the outcome object),
# ctshold (the modem holds clear-to-send past its receive time-out during the boot upload, while
# the pty has taken the whole file: the boot code did not take),
# hangup-boot-early, hangup-boot-half, hangup-main-early, hangup-main-half (the modem hangs up 300
# bytes into, or half way through, an upload small enough for the pty to take it whole at once:
# exit 4, the cut upload is not called sent, and its stage is not claimed).
# Every case: the verdict claims nothing the account denies, the JSON stages are the stages the
# modem has whole, no command reaches the modem after the stop, the private directory is left empty.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin truth
private="$XDG_RUNTIME_DIR/pelmora-flash"
sim_pid=""
stop_sim() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  sim_pid=""
}

# The shared fail, but without the progress objects: they would bury the rest.
fail() {
  echo "FAIL: $case_name: $*" >&2
  for f in "$work"/*.txt "$work"/*.json "$work"/*.log; do [ -e "$f" ] && { echo "--- ${f#"$work"/}" >&2; grep -v '"progress"' "$f" | cat -v >&2; }; done
  exit 1
}

link="$work/com1"
faults=()
case "$case_name" in
  hangup-*)
    # Both files fit in what the pty takes at once, so its queue reads empty from the start.
    e2e_make_utility 2048 --country "US/Canada"
    stage="${case_name#hangup-}"
    stage="${stage%-*}"
    upload=1
    file="$work/fw/BOOT.HEX"
    if [ "$stage" = main ]; then upload=2; file="$work/fw/MAIN.HEX"; fi
    at=300
    [ "${case_name##*-}" = half ] && at=$(($(stat -c %s "$file") / 2))
    faults=(--drop-in-upload "$at" --faulty-upload "$upload")
    ;;
  *)
    # A main code long enough that its upload takes seconds of line time, well beyond what the
    # pty swallows at once.
    e2e_make_utility 65536 --country "US/Canada"
    ;;
esac

e2e_start_sim "$link" "$work/sim.log" --country 000 --pace --account "$work/account.json" "${faults[@]}"
sim_pid=$PELMORA_SIM_PID
for _ in $(seq 100); do [ -e "$work/account.json" ] && break; sleep 0.05; done
run=(./utility --json --yes --port "$link")

# The modem has taken everything still on its way (a stopped upload ends at its receive timeout);
# its account is then final once it stops.
settle() {
  for _ in $(seq 1200); do grep -q "^modem-sim: upload 2: " "$work/sim.log" && break; sleep 0.05; done
  grep -q "^modem-sim: upload 2: " "$work/sim.log" || fail "the modem never ended the main upload"
  stop_sim
}

account() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$work/account.json" "$1"; }

expect_account() {
  local field="$1" want="$2" got
  got="$(account "$field")"
  [ "$got" = "$want" ] || fail "the modem's account has $field=$got, expected $want: $(cat "$work/account.json")"
}

verdict() { tail -n 1 "$work/err.txt"; }

expect_verdict() {
  local words
  for words in "$@"; do
    [[ "$(verdict)" == *"$words"* ]] || fail "the verdict does not say \"$words\": $(verdict)"
  done
}

private_empty() {
  [ -d "$private" ] || fail "no private directory at $private"
  local left
  left="$(find "$private" -mindepth 1)"
  [ -z "$left" ] || fail "left in the private directory: $left"
}

truth() {
  python3 "$src/tests/e2e/ground_truth.py" check --account "$work/account.json" --err "$work/err.txt" "$@" ||
    fail "the run's word is not the modem's account"
}

stop_run() {
  status=0
  (cd "$work" && python3 "$src/tests/e2e/ground_truth.py" stop "$@" --sim-log "$work/sim.log" --mark "$work/mark" \
     "$work/out.json" "$work/err.txt" -- "${run[@]}") || status=$?
  [ "$status" -lt 125 ] || fail "the run could not be stopped as planned (status $status)"
}

case "$case_name" in
  sigterm|sigint|sighup|ctrlc)
    if [ "$case_name" = ctrlc ]; then
      signal=SIGINT
      stop_run --at main-half --ctrl-c
      grep -qx "A flash is in progress; stopping now leaves the modem in its boot loader until the next run. Press Ctrl-C again to stop." \
        "$work/err.txt" || fail "the first Ctrl-C was not warned of on a line of its own"
    else
      signal="${case_name^^}"
      stop_run --at main-half --signal "${signal#SIG}"
    fi
    [ "$status" -eq 2 ] || fail "exit status $status, expected 2"
    settle
    expect_verdict "stopped by a signal ($signal)" "during the main code upload" "the main code did not arrive whole"
    expect_account held incomplete
    expect_account boot whole
    truth --json "$work/out.json" --sim-log "$work/sim.log" --mark "$work/mark"
    private_empty
    ;;
  pause)
    stop_run --at main-pause --signal TERM
    [ "$status" -eq 2 ] || fail "exit status $status, expected 2"
    settle
    expect_verdict "stopped by a signal (SIGTERM)" "the main code was sent whole"
    [[ "$(verdict)" != *"the main code was not"* ]] || fail "the verdict denies the main code: $(verdict)"
    expect_account main whole
    truth --json "$work/out.json" --sim-log "$work/sim.log" --mark "$work/mark"
    private_empty
    ;;
  head)
    (set +e +o pipefail; cd "$work"; timeout 180 "${run[@]}" 2>"$work/err.txt" </dev/null | head -n 3 >"$work/head.txt"
     echo "${PIPESTATUS[*]}" >"$work/status")
    read -r -a statuses <"$work/status"
    [ "${statuses[0]}" -eq 0 ] || fail "exit status ${statuses[0]} with stdout closed early, expected 0"
    [ "$(wc -l <"$work/head.txt")" -eq 3 ] || fail "head did not get its three lines"
    settle
    expect_account held new
    expect_account reset_whole True
    if grep -q "^pelmora-flash: .* was \(not \)\?flashed: " "$work/err.txt"; then
      fail "a verdict line from a run that flashed and was not stopped"
    fi
    truth
    private_empty
    ;;
  nospace)
    if ! unshare -m true 2>/dev/null; then
      echo "SKIP: no mount namespace here for a small private directory"
      exit 77
    fi
    # 64 KiB hold the boot code's archive and HEX file; the main code's need some 200 KiB.
    status=0
    # shellcheck disable=SC2016
    (cd "$work" && unshare -m sh -c '
      private="$1"; listing="$2"; shift 2
      mount -t tmpfs -o size=64k,mode=0700 tmpfs "$XDG_RUNTIME_DIR" || exit 90
      status=0
      timeout 180 "$@" || status=$?
      if [ -d "$private" ]; then find "$private" -mindepth 1 >"$listing"; else echo "no $private" >"$listing"; fi
      exit "$status"
    ' sh "$private" "$work/listing" "${run[@]}" >"$work/out.json" 2>"$work/err.txt" </dev/null) || status=$?
    [ "$status" -lt 90 ] || fail "could not set up the small private directory (step $status)"
    [ "$status" -eq 4 ] || fail "exit status $status with a small private directory, expected 4"
    grep -q "No space left on device" "$work/err.txt" || fail "the reason (No space left on device) is not on stderr"
    grep -q '"text":"Flash data integrity check passed..  (1)"' "$work/out.json" || fail "the boot code's files did not fit"
    stop_sim
    expect_account held old
    if grep -qx "modem-sim: < ATGBOOT5" "$work/sim.log"; then fail "the modem was put into its boot loader"; fi
    truth --json "$work/out.json"
    [ ! -s "$work/listing" ] || fail "left in the private directory: $(cat "$work/listing")"
    ;;
  nofiles)
    # Out of open files at start-up, while setting up the private directory, and when the firmware
    # is opened: the system's shortage, named, never a fault of the program or a damaged firmware.
    # A sanitizer's runtime needs descriptors of its own before the program's code runs.
    if grep -aq "__asan_init" "$bin/pelmora-flash"; then
      echo "SKIP: a sanitizer's runtime cannot run with a handful of open files"
      exit 77
    fi
    for limit in 5 8 12; do
      status=0
      # The redirections first: the shell needs descriptors of its own to make them.
      (cd "$work" && exec >"$work/out.json" 2>"$work/err.txt" </dev/null && ulimit -n "$limit" &&
       exec timeout 60 "${run[@]}") || status=$?
      [ "$status" -eq 4 ] || fail "exit status $status with $limit open files, expected 4"
      grep -q "Too many open files" "$work/err.txt" || fail "the reason (Too many open files) is not on stderr at $limit"
      if grep -q "fault of the program\|Failure code" "$work/err.txt"; then fail "blamed on the program at $limit"; fi
      grep -q '"type":"outcome","version":1,"status":4,"result":"run-time error"' "$work/out.json" ||
        fail "no run-time error outcome at $limit"
      truth --json "$work/out.json"
    done
    stop_sim
    expect_account held old
    private_empty
    ;;
  ctshold)
    # A paced line with the boot code sitting in the pty: the verdict comes from what followed.
    stop_sim
    rm -f "$work/account.json"
    e2e_start_sim "$link" "$work/sim.log" --country 000 --pace --account "$work/account.json" --cts-hold 4000:3000
    sim_pid=$PELMORA_SIM_PID
    for _ in $(seq 100); do [ -e "$work/account.json" ] && break; sleep 0.05; done
    status=0
    (cd "$work" && timeout 180 "${run[@]}" >"$work/out.json" 2>"$work/err.txt" </dev/null) || status=$?
    [ "$status" -eq 2 ] || fail "exit status $status, expected 2"
    sleep 1
    stop_sim
    expect_account boot partial
    expect_verdict "the boot code did not" "incomplete code"
    truth --json "$work/out.json"
    private_empty
    ;;
  hangup-*)
    status=0
    (cd "$work" && timeout 180 "${run[@]}" >"$work/out.json" 2>"$work/err.txt" </dev/null) || status=$?
    [ "$status" -eq 4 ] || fail "exit status $status after the hang-up, expected 4"
    stop_sim
    sent="$(grep -c '"text":"Flash file upload sent successfully."' "$work/out.json" || true)"
    want=0
    [ "$stage" = main ] && want=1
    [ "$sent" -eq "$want" ] || fail "\"Flash file upload sent successfully.\" $sent times, expected $want"
    grep -q '"text":"Flash file upload did not complete successfully."' "$work/out.json" ||
      fail "the cut upload was not logged as failed"
    expect_account "$stage" partial
    expect_verdict "the line was lost during the $stage code upload" "the $stage code did not arrive whole"
    truth --json "$work/out.json"
    private_empty
    ;;
  *) echo "unknown case $case_name" >&2; exit 2 ;;
esac
echo "PASS: $case_name"
