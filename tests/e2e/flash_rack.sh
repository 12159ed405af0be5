#!/usr/bin/env bash
# scripts/flash-rack over four virtual modems and a port with nothing on it: the three good modems
# are flashed with their own HEX files byte for byte, the one whose boot loader refuses the upload
# and the empty port fail with their reasons, and the table says so.
#   flash_rack.sh BIN_DIR SOURCE_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin rack

e2e_make_utility 16384 --country US/Canada
for n in 1 2 3 4; do
  mkdir "$work/saved$n"
  faults=()
  [ "$n" = 4 ] && faults=(--error-on "AT{A}")
  e2e_start_sim "$work/modem$n" "$work/sim$n.log" --country 000 --save-hex "$work/saved$n" "${faults[@]}"
done

status=0
(cd "$work" && "$src/scripts/flash-rack" --utility ./utility "$work/modem1" "$work/modem2" \
   "$work/modem3" "$work/modem4" "$work/empty" >"$work/table.txt") || status=$?
[ "$status" -eq 1 ] || fail "exit status $status, expected 1 (two ports failed)"
row() { grep "^$work/$1 " "$work/table.txt" || fail "no row for $1"; }
for n in 1 2 3; do
  row "modem$n" | grep -Eq " flashed +[0-9.]+ s *$" || fail "modem$n not flashed"
  cmp -s "$work/fw/BOOT.HEX" "$work/saved$n/boot.hex" || fail "modem$n: boot HEX differs"
  cmp -s "$work/fw/MAIN.HEX" "$work/saved$n/main.hex" || fail "modem$n: main HEX differs"
done
row modem4 | grep -q " not flashed .*COM1 (.*modem4) was not flashed: the boot loader did not take a HEX upload of the boot code; nothing was written to it" || fail "modem4's reason"
row empty | grep -q " no modem .*no modem was flashed: none answered on COM1 to COM4" || fail "the empty port's reason"
head -n 1 "$work/table.txt" | grep -Eq "^PORT +OUTCOME +TIME +REASON$" || fail "no table head"
[ -z "$(ls -A "$XDG_RUNTIME_DIR/pelmora-flash")" ] || fail "left in the private directory"
echo "PASS: rack"
