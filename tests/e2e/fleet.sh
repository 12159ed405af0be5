#!/usr/bin/env bash
# The fleet playbook as the README runs it, against the simulated fleet of example-inventory:
# three stations on this machine, each with the package unpacked into a prefix of its own.
#   fleet.sh BUILD_DIR SOURCE_DIR CASE
# CASE: example (the README's command: station1 and station2 flash their modems byte for byte,
# station3's modems are refused and not flashed, and the table and the exit status say so),
# faults (an unreachable station and one without its utility are reported beside station1, which
# flashes, and a station that finds its ports itself tries every one --list-ports names), serial (pelmora_serial=1: two stations one after the other, every port flashed, exit 0).
# Skipped (77) without ansible-playbook or without the package cpack makes in BUILD_DIR.
set -euo pipefail
build="$1"
src="$2"
case_name="$3"

command -v ansible-playbook >/dev/null || { echo "SKIP: no ansible-playbook (Debian's ansible-core)"; exit 77; }
shopt -s nullglob
debs=("$build"/pelmora-flash_*.deb)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] || { echo "SKIP: ${#debs[@]} packages in $build; (cd $build && cpack -G DEB) makes one"; exit 77; }

work="$(mktemp -d "${TMPDIR:-/tmp}/pelmora-fleet-XXXXXX")"
fleet_pid=""
cleanup() {
  if [ -n "$fleet_pid" ]; then kill "$fleet_pid" 2>/dev/null || true; wait "$fleet_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; echo "--- ansible-playbook" >&2; cat "$work/out.txt" >&2 || true; exit 1; }

export PELMORA_FLEET="$work/fleet" PELMORA_PACKAGE="${debs[0]}"
# Ansible's own files stay in the test's directory, and no configuration of this machine's
# changes what it prints.
touch "$work/ansible.cfg"
export ANSIBLE_CONFIG="$work/ansible.cfg" ANSIBLE_LOCAL_TEMP="$work/ansible/local" \
  ANSIBLE_REMOTE_TEMP="$work/ansible/remote" ANSIBLE_SSH_CONTROL_PATH_DIR="$work/ansible/cp" \
  ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0
unset DISPLAY WAYLAND_DISPLAY

"$src/deploy/ansible/simulate-fleet" --bin "$build/bin" "$PELMORA_FLEET" 2>"$work/fleet.log" &
fleet_pid=$!
for _ in $(seq 200); do [ -e "$PELMORA_FLEET/ready" ] && break; sleep 0.05; done
[ -e "$PELMORA_FLEET/ready" ] || { cat "$work/fleet.log" >&2; fail "the simulated fleet did not come up"; }

usr_bin_rack_before=no
[ -e /usr/bin/flash-rack ] && usr_bin_rack_before=yes

extra=()
case "$case_name" in
  example) ;;
  faults)
    # The discovering station's machine: the console on its UART, which is never a port to flash,
    # and five USB modems, the fifth past COM4, under names no real machine here has.
    root="$PELMORA_FLEET/machine"
    mkdir -p "$root/proc" "$root/sys/class/tty" "$root/sys/devices/platform/serial8250/tty/ttyS0"
    echo 'ttyS0                -W- (EC  p a)    4:64' >"$root/proc/consoles"
    echo 4 >"$root/sys/devices/platform/serial8250/tty/ttyS0/type"
    ln -s ../../../serial8250 "$root/sys/devices/platform/serial8250/tty/ttyS0/device"
    ln -s ../../devices/platform/serial8250/tty/ttyS0 "$root/sys/class/tty/ttyS0"
    for n in 91 92 93 94 95; do
      usb="$root/sys/devices/usb1/1-$n"
      mkdir -p "$usb/1-$n:1.0/tty/ttyACM$n"
      printf '0572\n' >"$usb/idVendor"
      printf '1340\n' >"$usb/idProduct"
      ln -s "../../../1-$n:1.0" "$usb/1-$n:1.0/tty/ttyACM$n/device"
      ln -s "../../devices/usb1/1-$n/1-$n:1.0/tty/ttyACM$n" "$root/sys/class/tty/ttyACM$n"
    done
    extra=(-i tests/e2e/fleet_faults_inventory.yml -e pelmora_stations=station1,offline,nokit,discover) ;;
  serial) extra=(-e pelmora_stations=station1,station2 -e pelmora_serial=1) ;;
  *) echo "unknown case $case_name" >&2; exit 2 ;;
esac
status=0
(cd "$src" && ansible-playbook -i deploy/ansible/example-inventory deploy/ansible/flash.yml "${extra[@]}") \
  >"$work/out.txt" 2>&1 || status=$?

# A row of the table as the debug task prints it: HOST PORT OUTCOME TIME, then the verdict.
row() { # HOST PORT OUTCOME [VERDICT PATTERN]; PORT is a name in the station's dev, a path or -
  local port="$PELMORA_FLEET/$1/dev/$2"
  case "$2" in -|/*) port="$2" ;; esac
  local verdict="()"
  [ -z "${4:-}" ] || verdict=" .*($4).*"
  grep -E "^ *\"$1 +$port +$3 +([0-9.]+ s|-)$verdict\",?\$" "$work/out.txt" >/dev/null ||
    fail "no row '$1 $2 $3${4:+ ... $4}'"
}
summary() { grep -q "\"$1\"" "$work/out.txt" || fail "no summary '$1'"; }
account() { # STATION PORT FIELD: what the modem itself says it holds
  python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' \
    "$PELMORA_FLEET/$1/modems/$2/account.json" "$3"
}
flashed_whole() { # STATION PORT
  local modem="$PELMORA_FLEET/$1/modems/$2"
  row "$1" "$2" flashed
  [ "$(account "$1" "$2" held)" = new ] || fail "$1 $2 does not hold the new code: $(cat "$modem/account.json")"
  [ "$(account "$1" "$2" reset_whole)" = True ] || fail "$1 $2 was not reset"
  cmp -s "$PELMORA_FLEET/firmware/BOOT.HEX" "$modem/saved/boot.hex" || fail "$1 $2: boot HEX differs"
  cmp -s "$PELMORA_FLEET/firmware/MAIN.HEX" "$modem/saved/main.hex" || fail "$1 $2: main HEX differs"
}
untouched() { # STATION PORT
  [ "$(account "$1" "$2" held)" = old ] || fail "$1 $2 holds $(account "$1" "$2" held), expected its old code"
  [ -z "$(ls -A "$PELMORA_FLEET/$1/modems/$2/saved")" ] || fail "$1 $2 took an upload"
}
installed_apart() { # STATION: the package in the station's prefix, its private directory used and left empty
  local dir="$PELMORA_FLEET/$1"
  [ -x "$dir/root/usr/bin/flash-rack" ] && [ -x "$dir/root/usr/bin/pelmora-flash" ] ||
    fail "$1: the package is not unpacked in its prefix"
  [ -d "$dir/runtime/pelmora-flash" ] || fail "$1: its private directory was not used"
  [ -z "$(ls -A "$dir/runtime/pelmora-flash")" ] || fail "$1: left in its private directory"
  [ "$(wc -l <"$dir/station/outcomes.json")" -eq 2 ] || fail "$1: not two outcomes kept on the station"
}
run_dir() { find "$PELMORA_FLEET/results" -mindepth 1 -maxdepth 1 -type d | head -n 1; }

if [ "$usr_bin_rack_before" = no ] && [ -e /usr/bin/flash-rack ]; then fail "something landed in /usr/bin"; fi
head -n 1 "$(run_dir)/fleet.txt" | grep -Eq "^HOST +PORT +OUTCOME +TIME +VERDICT$" || fail "no table in the run's record"

case "$case_name" in
  example)
    # The inventory the README shows is the one that ran.
    python3 - "$src/README.md" "$src/deploy/ansible/example-inventory" <<'PY' || fail "README shows another inventory"
import re, sys
section = open(sys.argv[1], encoding="utf-8").read().split("## Flashing many machines", 1)[1]
shown = re.search(r"```yaml\n(.*?)```", section, re.S).group(1)
sys.exit(shown.strip() != open(sys.argv[2], encoding="utf-8").read().strip())
PY
    grep -qx "ansible-playbook -i deploy/ansible/example-inventory deploy/ansible/flash.yml" "$src/README.md" ||
      fail "README runs another command"
    [ "$status" -ne 0 ] || fail "exit status 0 although two ports were not flashed"
    grep -q "Fail unless every port was flashed" "$work/out.txt" || fail "the run did not fail on the table"
    for station in station1 station2; do
      for port in ttyUSB0 ttyUSB1; do flashed_whole "$station" "$port"; done
      installed_apart "$station"
    done
    row station3 ttyUSB0 refused 'this utility is not meant for that modem \(\\"Incorrect flash utility for modem.\\"\)'
    untouched station3 ttyUSB0
    row station3 ttyUSB1 "not flashed" "the boot loader did not take a HEX upload of the boot code"
    untouched station3 ttyUSB1
    installed_apart station3
    summary "4 flashed, 1 refused, 1 failed on 6 ports"
    tail -n 1 "$(run_dir)/fleet.txt" | grep -qx "4 flashed, 1 refused, 1 failed on 6 ports" ||
      fail "the run's record has another summary"
    for station in station1 station2 station3; do
      [ "$(wc -l <"$(run_dir)/$station.json")" -eq 2 ] || fail "$station: its outcomes did not come back"
    done
    ;;
  faults)
    [ "$status" -ne 0 ] || fail "exit status 0 with two stations that flashed nothing"
    for port in ttyUSB0 ttyUSB1; do flashed_whole station1 "$port"; done
    row offline - "station failed" "unreachable: .*Connection refused"
    row nokit - "station failed" "no vendor utility: $PELMORA_FLEET/no-such-utility is not a file on the control machine"
    for n in 91 92 93 94 95; do
      # The port's own cause: the listed device is not there.
      row discover "/dev/ttyACM$n" "no modem" "no modem was flashed: cannot open COM1 \\(/dev/ttyACM$n\\): the device does not exist"
    done
    ! grep -q '"discover .*ttyS0' "$work/out.txt" || fail "the console was taken for a port"
    summary "2 flashed, 0 refused, 5 failed on 7 ports; 1 station unreachable; 1 station failed"
    ;;
  serial)
    [ "$status" -eq 0 ] || fail "exit status $status with every port flashed"
    for station in station1 station2; do
      for port in ttyUSB0 ttyUSB1; do flashed_whole "$station" "$port"; done
    done
    summary "4 flashed, 0 refused, 0 failed on 4 ports"
    [ "$(grep -c '^PLAY \[Flash the stations\]' "$work/out.txt")" -eq 2 ] || fail "not one batch a station"
    # station2 starts only once station1 is done.
    first2="$(grep -n '\[station2' "$work/out.txt" | head -n 1 | cut -d: -f1)"
    last1="$(grep -n '\[station1' "$work/out.txt" | tail -n 1 | cut -d: -f1)"
    [ "$last1" -lt "$first2" ] || fail "station2 began before station1 was done"
    ;;
esac
echo "PASS: fleet $case_name"
