#!/usr/bin/env bash
# Real-time runs of the headless utility that must leave nothing behind and say what they lack.
#   safe_flash.sh BIN_DIR SOURCE_DIR CASE
# CASE: nofirmware (the bare program and a utility cut by one byte: the message, exit 4, nothing
# sent), firmware (--firmware UTILITY from the bare program flashes; stdout holds only log and row
# lines, progress on stderr within 11520 B/s with a time left), sigterm / sigint (mid-upload: exit
# 2, no temporary file left), readonly (run from a read-only directory), fullcwd (run from a full
# directory: flashes as anywhere else), fullprivate (the private directory is full: an I/O error with
# its reason, exit 4, nothing flashed, no file left).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin safe

e2e_make_utility 65536 --country "US/Canada"

link="$work/com2"
pace=()
case "$case_name" in sigterm|sigint|firmware) pace=(--pace) ;; esac
e2e_start_sim "$link" "$work/sim.log" --country 000 "${pace[@]}"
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
    # Commands show as "modem-sim: < CMD"; the log's paths may hold any letters.
    if grep -q "^modem-sim: < " "$work/sim.log"; then fail "a command reached the modem"; fi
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
    grep -q "Flash progress: main code 100%  [0-9]* of [0-9]* bytes  \([0-9]* bytes/s  \)\?done" "$work/err.txt" || fail "no progress to the end of the main code on stderr"
    while read -r rate; do
      [ "$rate" -le 11520 ] || fail "a rate of $rate B/s is more than 115200 baud carries"
    done < <(grep -o '[0-9]* bytes/s' "$work/err.txt" | cut -d' ' -f1)
    [ "$case_name" = readonly ] || grep -q ' s left' "$work/err.txt" || fail "no time left"
    [ -z "$(ls -A "$dir")" ] || fail "something was written into the current directory"
    ;;
  fullcwd|fullprivate)
    # A small file system of the test's own, filled up, in a mount namespace nobody else sees.
    ns=()
    if unshare -m true 2>/dev/null; then ns=(unshare -m)
    elif unshare -rm true 2>/dev/null; then ns=(unshare -rm)
    fi
    dir="$work/here"
    mkdir "$dir"
    if [ "$case_name" = fullcwd ]; then full="$dir"; else full="$XDG_RUNTIME_DIR"; fi
    reason="No space left on device"
    status=0
    if [ "${#ns[@]}" -gt 0 ]; then
      # The filler takes every block; what is left is too little for any firmware file.
      # shellcheck disable=SC2016
      "${ns[@]}" sh -c '
        full="$1"; dir="$2"; listing="$3"; shift 3
        mount -t tmpfs -o size=64k,mode=0700 tmpfs "$full" || exit 90
        dd if=/dev/zero of="$full/filler" bs=1k count=1024 2>/dev/null
        [ -s "$full/filler" ] || exit 91
        cd "$dir" || exit 92
        status=0
        timeout 180 "$@" || status=$?
        find "$full" -mindepth 1 >"$listing"
        exit "$status"
      ' sh "$full" "$dir" "$work/listing" \
        "$bin/pelmora-flash" --headless --yes --firmware "$work/utility" "${ports[@]}" \
        >"$work/out.txt" 2>"$work/err.txt" </dev/null || status=$?
      [ "$status" -lt 90 ] || fail "could not set up the full file system (step $status)"
    elif [ "$case_name" = fullprivate ] && command -v prlimit >/dev/null; then
      # No namespace: a file size limit on the utility fills every file it writes at 2 KiB.
      reason="File too large"
      (cd "$dir" && timeout 180 prlimit --fsize=2048 "$bin/pelmora-flash" --headless --yes --firmware "$work/utility" \
         "${ports[@]}" >"$work/out.txt" 2>"$work/err.txt" </dev/null) || status=$?
      find "$full" -mindepth 1 -type f >"$work/listing"
    else
      echo "SKIP: no mount namespace here for a small full file system, and no file size limit tells a full"
      echo "SKIP: current directory from a full private one"
      exit 0
    fi
    if [ "$case_name" = fullcwd ]; then
      [ "$status" -eq 0 ] || fail "exit status $status from a full directory, expected 0"
      grep -qx "Resetting modem..." "$work/out.txt" || fail "no reset in the log"
      [ "$(cat "$work/listing")" = "$full/filler" ] || fail "written into the current directory: $(cat "$work/listing")"
    else
      [ "$status" -eq 4 ] || fail "exit status $status with a full private directory, expected 4"
      grep -q "$reason" "$work/err.txt" || fail "the reason ($reason) is not given"
      if grep -q -x -e "modem-sim: < ATGBOOT5" -e "modem-sim: < AT{A}" "$work/sim.log"; then fail "the modem was put into its boot loader"; fi
      if grep -v -x -e "$full/filler" -e "$full/pelmora-flash" "$work/listing" | grep -q .; then
        fail "left in the private directory: $(cat "$work/listing")"
      fi
    fi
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
