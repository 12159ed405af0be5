#!/usr/bin/env bash
# Real-time runs of the Windows utility under Wine against the Linux pelmora-modem-sim, on a pty
# that the run's own Wine prefix names COM2 (COM1, COM3 and COM4 are named after nothing: they
# open and are no serial port). Each case runs the same utility, packed from the Linux and from
# the Windows program, on Linux and under Wine, and holds the two runs to the same log lines,
# JSON rows, exit status and uploads; the modem's own account says what it holds.
#   wine_flash.sh LINUX_BIN WIN_BIN SOURCE_DIR PREFIX CASE
# CASE: flash (both stages, byte for byte), nomodem, othermodel (a boot loader of another model),
# refused (another country), stop (Ctrl-C twice at the console half way through the main upload:
# exit 2, a verdict the modem's account bears out, nothing left in the private directory),
# console (a German build at the console: every letter shown, the question answered no), hangup
# (the modem hangs up during the boot upload: a lost line, exit 4, a verdict the modem bears out),
# twice-SECONDS (two copies started SECONDS apart on the same paced modem: one is refused the
# port as another copy's, the other flashes it whole), portmissing (--port COM9, which
# the prefix does not have: the verdict names it).
set -euo pipefail
linux_bin="$1"
win_bin="$2"
src_dir="$3"
prefix="$4"
wine_case="$5"
source "$src_dir/tests/e2e/lib.sh" "$linux_bin" "$src_dir" "$wine_case"
e2e_begin wine
export PELMORA_WINEPREFIX="$prefix"
export WINEDEBUG=-all

pack_options=(--country "US/Canada")
sim_options=(--country 000)
main_bytes=16384
case "$case_name" in
  othermodel) sim_options+=(--boot-model X56B) ;;
  refused) pack_options=(--country Japan) ;;
  stop) main_bytes=65536; sim_options+=(--pace) ;;
  console) pack_options+=(--language de) ;;
  hangup) sim_options+=(--drop-after 3000) ;;
  # Long enough at the line's pace that the first copy is still flashing when the second starts.
  twice-*) main_bytes=196608; sim_options+=(--pace) ;;
esac
e2e_make_utility "$main_bytes" "${pack_options[@]}"
"$linux_bin/pelmora-pack" -o "$work/utility.exe" --base "$win_bin/pelmora-flash.exe" \
  --boot "$work/fw/BOOT.HEX" --main "$work/fw/MAIN.HEX" --product STRATA56 \
  --boot-model P56B --main-model P56M "${pack_options[@]}" >/dev/null

link="$work/com2"
# On Linux the rows besides COM2 are files, no serial ports, as Wine's COM1, COM3 and COM4 are.
touch "$work/plain1" "$work/plain3" "$work/plain4"
"$src_dir/scripts/wine-com" --prefix "$prefix" COM2="$link" >/dev/null
# The server a Wine program starts keeps that program's stderr, and writes its own words there
# when it ends: started here, it writes them to a log of its own.
WINEPREFIX="$prefix" wineserver -p 2>"$work/wineserver.out"
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; e2e_cleanup' EXIT
local_app="$prefix/drive_c/users/$(id -un)/AppData/Local/pelmora-flash"

sim_pid=""
start_sim() {
  local side="$1"
  mkdir -p "$work/saved-$side"
  e2e_start_sim "$link" "$work/sim-$side.log" "${sim_options[@]}" --save-hex "$work/saved-$side" \
    --account "$work/account-$side.json"
  sim_pid=$PELMORA_SIM_PID
}
stop_sim() {
  [ -n "$sim_pid" ] || return 0
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=""
}

# run SIDE [options...]: the utility on Linux (SIDE linux) or under Wine (SIDE windows); its
# stdout in out-SIDE.txt without Windows' carriage returns, stderr in err-SIDE.txt, the exit
# status in status_SIDE.
run() {
  local side="$1"
  shift
  local status=0
  if [ "$side" = linux ]; then
    (cd "$work" && timeout 300 ./utility --headless --com1="$work/plain1" --com2="$link" --com3="$work/plain3" \
       --com4="$work/plain4" "$@" >"$work/raw-$side.txt" 2>"$work/err-$side.txt" </dev/null) || status=$?
  else
    (cd "$work" && timeout 300 "$src_dir/scripts/wine-run" ./utility.exe --headless "$@" \
       >"$work/raw-$side.txt" 2>"$work/err-$side.txt" </dev/null) || status=$?
  fi
  tr -d '\r' <"$work/raw-$side.txt" >"$work/out-$side.txt"
  printf -v "status_$side" '%s' "$status"
}

# The ports are named differently on the two systems, and a port that cannot be opened is refused
# in each system's words (Wine opens a COM name with nothing behind it, and it is then no serial
# port); the advice names the program as it was run (utility.exe on Windows); everything else must
# match.
rows() {
  grep -v '"progress"' "$1" |
    sed -E -e 's#"(device|port)":"[^"]*"#"\1":D#g' -e 's#COM2 \([^)]*\) was#COM2 was#g' -e 's#cannot open (COM[0-9])( \([^)]*\))?: [^;"]*#cannot open \1: R#g' \
      -e 's#running utility\.exe #running utility #g'
}

both() {
  for side in linux windows; do
    if [ "$case_name" != nomodem ]; then start_sim "$side"; fi
    run "$side" "$@"
    stop_sim
  done
  [ "$status_linux" = "$status_windows" ] ||
    fail "exit status $status_linux on Linux, $status_windows under Wine"
}

# same FILE-STEM: FILE-STEM-linux.txt and FILE-STEM-windows.txt hold the same lines.
same() {
  cmp -s "$work/$1-linux.txt" "$work/$1-windows.txt" ||
    fail "$1 differs between Linux and Wine: $(diff "$work/$1-linux.txt" "$work/$1-windows.txt" | head -20)"
}

expected_status=0
case "$case_name" in
  # No modem on COM2: a file there, no serial port, as Wine makes of a COM name with no device.
  nomodem) expected_status=1; touch "$link" ;;
  othermodel) expected_status=2 ;;
  refused) expected_status=3 ;;
  hangup) expected_status=4 ;;
esac

if [ "$case_name" = console ]; then
  # The console is a pty, which Wine shows in the Unix locale's character set.
  start_sim windows
  status=0
  (cd "$work" && LC_ALL=C.UTF-8 python3 "$src_dir/tests/windows/console_run.py" "$work/console.txt" "[j/N]" n -- \
     "$src_dir/scripts/wine-run" ./utility.exe --headless) || status=$?
  stop_sim
  tr -d '\r' <"$work/console.txt" >"$work/console-shown.txt"
  [ "$status" -eq 2 ] || fail "exit status $status after the answer no, expected 2"
  grep -q $'Ein Ger\xC3\xA4t wurde gefunden an COM2.' "$work/console-shown.txt" || fail "the console lost the umlaut"
  # The firmware is German, and so are the question and the answer to it.
  grep -q "Es wurde nichts geflasht." "$work/console-shown.txt" || fail "no German word that nothing was flashed"
  grep -q '"boot":"none","main":"none","held":"old"' "$work/account-windows.json" ||
    fail "the modem was touched: $(cat "$work/account-windows.json")"
  echo "PASS: $case_name"
  exit 0
fi

if [ "$case_name" = hangup ]; then
  # On Linux the pty takes the whole boot code into its buffer before the modem hangs up, and Wine's
  # writes wait until the modem has read them: on both the hang-up within the file's line time is a
  # failed upload, and what each says must be what the modem holds.
  both --yes --json
  [ "$status_windows" -eq 4 ] || fail "exit status $status_windows after the hang-up, expected 4"
  for side in linux windows; do
    tr -d '\r' <"$work/err-$side.txt" >"$work/verdict-$side.txt"
    python3 "$src_dir/tests/e2e/ground_truth.py" check --account "$work/account-$side.json" \
      --err "$work/verdict-$side.txt" --json "$work/out-$side.txt" || fail "$side: the verdict is not what the modem holds"
    grep -q '"boot":"partial"' "$work/account-$side.json" || fail "$side: the modem holds more than a partial boot code"
    if grep -q '"text":"Flash file upload sent successfully."' "$work/out-$side.txt"; then
      fail "$side: the cut upload was called sent"
    fi
  done
  leftovers="$(find "$local_app" -mindepth 1 2>/dev/null | head -5)"
  [ -z "$leftovers" ] || fail "the run left files behind: $leftovers"
  echo "PASS: $case_name"
  exit 0
fi

if [ "$case_name" = portmissing ]; then
  run windows --yes --port COM9
  tr -d '\r' <"$work/err-windows.txt" >"$work/verdict-windows.txt"
  [ "$status_windows" -eq 1 ] || fail "exit status $status_windows, expected 1"
  grep -qF "no modem was flashed: cannot open COM1 (COM9): the device does not exist;" "$work/verdict-windows.txt" ||
    fail "the verdict does not name the missing port"
  # The hint after it names every COM port there is.
  grep "This computer has other COM ports" "$work/verdict-windows.txt" | grep -q "COM1 .*COM5 " ||
    fail "the hint does not name every other COM port"
  echo "PASS: $case_name"
  exit 0
fi

if [ "${case_name%%-*}" = twice ]; then
  # copy NAME: one copy in the background, its stdout in out-NAME.txt, stderr in err-NAME.txt.
  copy() {
    (cd "$work" && exec timeout 300 "$src_dir/scripts/wine-run" ./utility.exe --headless --yes --json \
       >"$work/out-$1.txt" 2>"$work/err-$1.txt" </dev/null) &
  }
  start_sim windows
  copy first
  first=$!
  sleep "${case_name#twice-}"
  kill -0 "$first" 2>/dev/null || fail "the first copy ended before the second started"
  copy second
  second=$!
  status_first=0
  wait "$first" || status_first=$?
  status_second=0
  wait "$second" || status_second=$?
  stop_sim
  # Wine starts a program in one to a few seconds: copies started close together may reach the
  # port in either order. One flashes it, the other is refused it.
  refused=""
  for name in first second; do
    if tr -d '\r' <"$work/err-$name.txt" | grep -qx "pelmora-flash: cannot open COM2: in use by another copy of this utility"; then
      refused="$refused $name"
    fi
  done
  case "$refused" in
    " first") winner=second ;;
    " second") winner=first ;;
    *) fail "not one copy refused the port as another copy's:${refused:- none}" ;;
  esac
  loser=first; [ "$winner" = first ] && loser=second
  [ "$(eval echo "\$status_$winner")" -eq 0 ] || fail "the copy that flashed exited with $(eval echo "\$status_$winner")"
  [ "$(eval echo "\$status_$loser")" -eq 1 ] || fail "the refused copy exited with $(eval echo "\$status_$loser"), expected 1"
  cmp -s "$work/fw/BOOT.HEX" "$work/saved-windows/boot.hex" || fail "the boot HEX differs"
  cmp -s "$work/fw/MAIN.HEX" "$work/saved-windows/main.hex" || fail "the main HEX differs"
  grep -q '"held":"new"' "$work/account-windows.json" || fail "the modem does not hold the new code"
  echo "PASS: $case_name"
  exit 0
fi

if [ "$case_name" = stop ]; then
  # Ctrl-C typed twice at the console (a pty, which Wine makes the program's console) half way
  # through the main upload: the first only warns, the second stops the run.
  start_sim windows
  status=0
  (cd "$work" && python3 "$src_dir/tests/e2e/ground_truth.py" stop --at main-half --ctrl-c \
     --sim-log "$work/sim-windows.log" --mark "$work/mark" "$work/raw-windows.txt" "$work/err-windows.txt" -- \
     "$src_dir/scripts/wine-run" ./utility.exe --headless --json --yes) || status=$?
  stop_sim
  tr -d '\r' <"$work/raw-windows.txt" >"$work/out-windows.txt"
  tr -d '\r' <"$work/err-windows.txt" >"$work/verdict-windows.txt"
  [ "$status" -eq 2 ] || fail "exit status $status after two Ctrl-C, expected 2"
  tail -n 1 "$work/verdict-windows.txt" | grep -q "stopped by Ctrl-C" || fail "the verdict does not name the Ctrl-C"
  python3 "$src_dir/tests/e2e/ground_truth.py" check --account "$work/account-windows.json" \
    --err "$work/verdict-windows.txt" --json "$work/out-windows.txt" --sim-log "$work/sim-windows.log" \
    --mark "$work/mark" || fail "the verdict is not what the modem holds"
  leftovers="$(find "$local_app" -mindepth 1 2>/dev/null | head -5)"
  [ -z "$leftovers" ] || fail "the run left files behind: $leftovers"
  echo "PASS: $case_name"
  exit 0
fi

# A copy killed before it could clean up leaves its marked directory; the next start sweeps it.
mkdir -p "$local_app/run.KILLED"
printf 'pelmora-flash run directory\n' >"$local_app/run.KILLED/pelmora-flash.lock"
echo "member" >"$local_app/run.KILLED/BOOT.HEX"
both --yes
same out
[ "$status_windows" -eq "$expected_status" ] || fail "exit status $status_windows, expected $expected_status"
if [ "$case_name" = flash ]; then
  for side in linux windows; do
    cmp -s "$work/fw/BOOT.HEX" "$work/saved-$side/boot.hex" || fail "$side: the boot HEX differs"
    cmp -s "$work/fw/MAIN.HEX" "$work/saved-$side/main.hex" || fail "$side: the main HEX differs"
  done
  cmp -s "$work/account-linux.json" "$work/account-windows.json" || fail "the modem's accounts differ"
fi
# The same run as JSON: the same rows, stages and outcome.
mv "$work/out-linux.txt" "$work/log-linux.txt"
mv "$work/out-windows.txt" "$work/log-windows.txt"
both --yes --json
rows "$work/out-linux.txt" >"$work/rows-linux.txt"
rows "$work/out-windows.txt" >"$work/rows-windows.txt"
same rows
leftovers="$(find "$local_app" -mindepth 1 2>/dev/null | head -5)"
[ -z "$leftovers" ] || fail "the run left files behind: $leftovers"
echo "PASS: $case_name"
