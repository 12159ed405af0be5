#!/usr/bin/env bash
# Real-time runs of the headless utility on real ptys served by pelmora-modem-sim: ports that are
# refused and why, ports held by other programs, UUCP locks, one device under two numbers, the
# port options (and a port named that is not there), the choice among several modems, and the port
# list of a machine made for the test.
#   serial_ports.sh BIN_DIR SOURCE_DIR CASE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin ports
chmod 755 "$work"
# Locks of this test alone: /var/lock belongs to the whole machine.
export PELMORA_LOCK_DIR="$work/locks"
mkdir -m 1777 "$PELMORA_LOCK_DIR"

# An unprivileged user for the cases where permissions matter; root opens every device.
as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
needs_user() {
  if ! command -v setpriv >/dev/null || ! id nobody >/dev/null 2>&1 || [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: $case_name needs root, setpriv and the user nobody"; exit 0
  fi
  mkdir -p "$work/user-runtime" "$work/user-dir"; chown nobody "$work/user-runtime" "$work/user-dir"
  chmod 700 "$work/user-runtime"
  # The utility writes some of its temporary files in the current directory.
  rundir="$work/user-dir"
}

e2e_make_utility 8192 --country US/Canada --language en
chmod 755 "$work/utility"

# start_sim N: a virtual modem linked at $work/comN, saving its uploads in $work/savedN.
start_sim() {
  local n="$1"
  mkdir -p "$work/saved$n"
  e2e_start_sim "$work/com$n" "$work/sim$n.log" --country 000 --save-hex "$work/saved$n"
}
pty_of() { readlink -f "$work/com$1"; }
# What a simulator received: it logs every command it answers.
commands_seen() { grep -c 'AT' "$work/sim$1.log" || true; }

# run NAME [utility arguments...]: headless, no terminal, from $work; status in $status.
run() {
  local name="$1"; shift
  status=0
  (cd "$rundir" && timeout 180 "${prefix[@]}" "$work/utility" "$@" >"$work/out-$name.txt" 2>"$work/err-$name.txt" </dev/null) ||
    status=$?
}
prefix=()
rundir="$work"
expect_status() { [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"; }
expect_err() { grep -qxF -- "$2" "$work/err-$1.txt" || fail "no line on stderr: $2"; }
expect_out() { grep -qxF -- "$2" "$work/out-$1.txt" || fail "no line on stdout: $2"; }
flashed() { [ -s "$work/saved$1/main.hex" ]; }

# hold_with NAME COMMAND...: a process of another program holding the port; waits until it does.
hold_with() {
  local ready="$work/held-$1"; shift
  # One process, killed at the end; its output must not keep the test's streams open.
  "$@" "$ready" >/dev/null 2>&1 &
  pids+=($!)
  holder=$!
  for _ in $(seq 100); do [ -e "$ready" ] && break; sleep 0.05; done
  [ -e "$ready" ] || fail "the holder did not take the port"
}

case "$case_name" in
  permission)
    needs_user
    start_sim 1
    export XDG_RUNTIME_DIR="$work/user-runtime"
    prefix=("${as_user[@]}")
    # The group advice only where it helps: a device its group may read and write. The pty as
    # made is no such device, and is named by owner, group and mode.
    pty="$(pty_of 1)"
    mode_line="cannot open COM1 ($work/com1): permission denied: the device belongs to $(stat -c %U "$pty"), group $(stat -c %G "$pty"), mode $(stat -c %04a "$pty")"
    run pmode --headless --port "$work/com1"
    expect_status 1
    expect_err pmode "pelmora-flash: $mode_line"
    if grep -q "dialout" "$work/err-pmode.txt"; then fail "the group advice for a device its group may not use"; fi
    chgrp dialout "$pty"
    chmod 660 "$pty"
    for debug in "" /kx; do
      name="p${debug#/}"
      run "$name" ${debug:+"$debug"} --headless --port "$work/com1"
      expect_status 1
      line="cannot open COM1 ($work/com1): permission denied - add your user to the dialout group and log in again"
      expect_err "$name" "pelmora-flash: $line"
      expect_out "$name" "COM1: No modem found."
      expect_out "$name" "No modems found to FLASH."
      ! grep -qF "$line" "$work/out-$name.txt" || fail "the reason is in the event log (${debug:-plain})"
    done
    [ "$(commands_seen 1)" -eq 0 ] || fail "the refused port received commands"
    ;;
  tiocexcl)
    needs_user
    start_sim 1
    pty="$(pty_of 1)"
    # The user may open the pty; another program holds it in exclusive mode.
    chown nobody "$pty"
    hold_with excl python3 -c '
import fcntl, os, sys, termios, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
fcntl.ioctl(fd, termios.TIOCEXCL)
open(sys.argv[2], "w").close()
time.sleep(300)' "$pty"
    export XDG_RUNTIME_DIR="$work/user-runtime"
    prefix=("${as_user[@]}")
    run x --headless --port "$work/com1"
    expect_status 1
    expect_err x "pelmora-flash: cannot open COM1 ($work/com1): in use by another program"
    expect_out x "COM1: No modem found."
    [ "$(commands_seen 1)" -eq 0 ] || fail "the held port received commands"
    ;;
  flock)
    start_sim 1
    pty="$(pty_of 1)"
    hold_with flock python3 -c '
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
fcntl.flock(fd, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(300)' "$pty"
    run f --headless --port "$work/com1"
    expect_status 1
    expect_err f "pelmora-flash: cannot open COM1 ($work/com1): in use by another program"
    [ "$(commands_seen 1)" -eq 0 ] || fail "the held port received commands"
    ;;
  uucplock)
    start_sim 1
    pty="$(pty_of 1)"
    lock="$PELMORA_LOCK_DIR/LCK..${pty#/dev/}"; lock="${lock//pts\//pts_}"
    sleep 300 >/dev/null 2>&1 &
    pids+=($!)
    printf '%10d\n' "$!" >"$lock"
    run u --headless --com1="$work/com1" --com2="$work/none2" --com3="$work/none3" --com4="$work/none4"
    expect_status 1
    expect_err u "pelmora-flash: cannot open COM1 ($work/com1): in use by PID $! (sleep)"
    [ "$(commands_seen 1)" -eq 0 ] || fail "the locked port received commands"
    [ "$(cat "$lock")" = "$(printf '%10d' "$!")" ] || fail "the live lock was touched"
    ;;
  stalelock)
    start_sim 1
    pty="$(pty_of 1)"
    lock="$PELMORA_LOCK_DIR/LCK..${pty#/dev/}"; lock="${lock//pts\//pts_}"
    sh -c 'exit 0' &
    dead=$!
    wait "$dead"
    printf '%10d\n' "$dead" >"$lock"
    run s --headless --port "$work/com1"
    expect_status 2
    expect_out s "COM1: STRATA56 modem found."
    [ ! -e "$lock" ] || fail "the lock is still there after the run: $(cat "$lock")"
    [ ! -s "$work/err-s.txt" ] || ! grep -q "cannot open" "$work/err-s.txt" || fail "a reason for a free port"
    ;;
  samedevice)
    start_sim 1
    run d --headless --com1="$work/com1" --com2="$(pty_of 1)" --com3="$work/none3" --com4="$work/none4"
    expect_status 2
    expect_out d "COM1: STRATA56 modem found."
    expect_out d "COM2: No modem found."
    expect_err d "pelmora-flash: cannot open COM2 ($(pty_of 1)): the same device as COM1"
    [ "$(grep -c 'ATI3' "$work/sim1.log")" -eq 1 ] || fail "the device was probed more than once"
    ;;
  relative)
    start_sim 2
    run r --headless --com1=none1 --com2=com2 --com3=none3 --com4=none4
    expect_status 2
    expect_out r "COM2: STRATA56 modem found."
    expect_err r "pelmora-flash: cannot open COM1 ($work/none1): the device does not exist"
    ;;
  port)
    start_sim 1
    start_sim 2
    run p --headless --yes --port "$work/com2"
    expect_status 0
    flashed 2 || fail "the modem on --port was not flashed"
    ! flashed 1 || fail "the other modem was flashed"
    [ "$(commands_seen 1)" -eq 0 ] || fail "a port outside the mapping was probed"
    cmp -s "$work/fw/MAIN.HEX" "$work/saved2/main.hex" || fail "main HEX differs"
    ;;
  portmissing)
    # The port named is not there: the verdict says so, not that no modem answered.
    run m --headless --yes --port "$work/gone"
    expect_status 1
    tail -n 1 "$work/err-m.txt" | grep -qF "no modem was flashed: cannot open COM1 ($work/gone): the device does not exist;" ||
      fail "the verdict does not name the missing port: $(tail -n 1 "$work/err-m.txt")"
    ;;
  select)
    start_sim 1
    start_sim 2
    run s --headless --yes --select 1 --com1=com1 --com2=com2 --com3=none3 --com4=none4
    expect_status 0
    flashed 1 || fail "the selected modem was not flashed"
    ! flashed 2 || fail "the other modem was flashed"
    ! grep -q "modems found" "$work/err-s.txt" || fail "a word about two modems although one was chosen"
    ;;
  twomodems)
    start_sim 1
    start_sim 2
    run t --headless --yes --com1=com1 --com2=com2 --com3=none3 --com4=none4
    expect_status 0
    expect_err t "pelmora-flash: two modems found (COM1, COM2); flashing COM2 - choose another with --select N"
    flashed 2 || fail "the later modem was not flashed"
    ! flashed 1 || fail "the earlier modem was flashed too"
    ;;
  listports)
    # A machine with the console on its only UART and a USB modem.
    root="$work/machine"
    mkdir -p "$root/proc" "$root/sys/class/tty" "$root/sys/devices/platform/serial8250/tty/ttyS0" \
      "$root/sys/devices/usb1/1-1/1-1:1.0/tty/ttyACM0"
    echo 'ttyS0                -W- (EC  p a)    4:64' >"$root/proc/consoles"
    echo 4 >"$root/sys/devices/platform/serial8250/tty/ttyS0/type"
    ln -s ../../../serial8250 "$root/sys/devices/platform/serial8250/tty/ttyS0/device"
    ln -s ../../devices/platform/serial8250/tty/ttyS0 "$root/sys/class/tty/ttyS0"
    printf '0572\n' >"$root/sys/devices/usb1/1-1/idVendor"
    printf '1340\n' >"$root/sys/devices/usb1/1-1/idProduct"
    printf '0001\n' >"$root/sys/devices/usb1/1-1/serial"
    ln -s ../../../1-1:1.0 "$root/sys/devices/usb1/1-1/1-1:1.0/tty/ttyACM0/device"
    ln -s ../../devices/usb1/1-1/1-1:1.0/tty/ttyACM0 "$root/sys/class/tty/ttyACM0"
    export PELMORA_SYSTEM_ROOT="$root"
    run l --list-ports
    expect_status 0
    printf 'COM1  /dev/ttyACM0  USB modem (0572:1340, 0001)\nCOM2  -  no device\nCOM3  -  no device\nCOM4  -  no device\n' |
      cmp -s - "$work/out-l.txt" || fail "the port list differs"
    run c --list-ports --com3=here
    expect_status 0
    expect_out c "COM3  $work/here  given on the command line"
    expect_out c "COM1  /dev/ttyACM0  USB modem (0572:1340, 0001)"
    run b --list-ports --port /dev/ttyACM0 --com2=/dev/ttyUSB0
    expect_status 2
    grep -q -- "--port and --com2 cannot be used together" "$work/err-b.txt" || fail "no usage error"
    ;;
  *) echo "unknown case $case_name" >&2; exit 2 ;;
esac
echo "PASS: $case_name"
