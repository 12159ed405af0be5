#!/usr/bin/env bash
# Real-time runs of the headless utility against pelmora-modem-sim on a pseudo-terminal.
#   headless_flash.sh BIN_DIR SOURCE_DIR CASE
# CASE: flash (both stages, the saved HEX must equal the payload's), nomodem (exit 1),
# refused (exit 3), staledisplay (a DISPLAY nobody serves: headless instead, exit 1),
# charset (a German build under LC_ALL=C prints ASCII, under LC_ALL=C.UTF-8 the umlauts).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e

pack_country="US/Canada"
sim_country="000"
pack_language="en"
[ "$case_name" = refused ] && { pack_country="Japan"; sim_country="022"; }
[ "$case_name" = charset ] && pack_language="de"
e2e_make_utility 16384 --country "$pack_country" --language "$pack_language"

link="$work/com2"
if [ "$case_name" != nomodem ] && [ "$case_name" != staledisplay ]; then
  mkdir "$work/saved"
  e2e_start_sim "$link" "$work/sim.log" --country "$sim_country" --save-hex "$work/saved"
fi

if [ "$case_name" = charset ]; then
  # No --yes and no terminal: the run stops before flashing, after the German lines with umlauts.
  for locale in C C.UTF-8; do
    status=0
    (cd "$work" && LC_ALL="$locale" timeout 180 ./utility --headless --com1="$work/none1" --com2="$link" \
       --com3="$work/none3" --com4="$work/none4" >"$work/out-$locale.txt" 2>&1 </dev/null) || status=$?
    cp "$work/out-$locale.txt" "$work/out.txt"
    [ "$status" -eq 2 ] || fail "LC_ALL=$locale: exit status $status, expected 2"
  done
  cp "$work/out-C.txt" "$work/out.txt"
  ! LC_ALL=C grep -q '[^ -~]' "$work/out-C.txt" || fail "LC_ALL=C: bytes outside printable ASCII"
  grep -qx 'Ein Geraet wurde gefunden an COM2.' "$work/out-C.txt" || fail "LC_ALL=C: no transliterated line"
  cp "$work/out-C.UTF-8.txt" "$work/out.txt"
  grep -qx $'Ein Ger\xC3\xA4t wurde gefunden an COM2.' "$work/out-C.UTF-8.txt" || fail "LC_ALL=C.UTF-8: no umlaut"
  # Apart from the umlauts, spelled out in ASCII, the two runs print the same.
  LC_ALL=C.UTF-8 sed 's/\xC3\xA4/ae/g; s/\xC3\xB6/oe/g; s/\xC3\xBC/ue/g; s/\xC3\x84/Ae/g; s/\xC3\x96/Oe/g; s/\xC3\x9C/Ue/g; s/\xC3\x9F/ss/g' \
    "$work/out-C.UTF-8.txt" | cmp -s - "$work/out-C.txt" || fail "the two runs differ in more than the umlauts"
  echo "PASS: $case_name"
  exit 0
fi

headless=(--headless)
if [ "$case_name" = staledisplay ]; then
  headless=()
  export DISPLAY=:7913
fi
status=0
(cd "$work" && timeout 180 ./utility "${headless[@]}" --yes --com1="$work/none1" --com2="$link" \
   --com3="$work/none3" --com4="$work/none4" >"$work/out.txt" 2>&1 </dev/null) || status=$?

case "$case_name" in
  flash)
    [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
    grep -qx "Resetting modem..." "$work/out.txt" || fail "no reset in the log"
    [ "$(tail -n 1 "$work/out.txt")" = "Complete." ] || grep -qx "Complete." "$work/out.txt" || fail "no Complete."
    cmp "$work/fw/BOOT.HEX" "$work/saved/boot.hex" || fail "boot HEX differs"
    cmp "$work/fw/MAIN.HEX" "$work/saved/main.hex" || fail "main HEX differs"
    grep -q "AT&F1S0=0&W&F2S0=0&W1YZ" "$work/sim.log" || fail "the simulator saw no reset command"
    ;;
  nomodem)
    [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
    grep -qx "No modems found to FLASH." "$work/out.txt" || fail "no 'No modems found' line"
    ;;
  refused)
    [ "$status" -eq 3 ] || fail "exit status $status, expected 3"
    grep -q "Incorrect flash utility for modem." "$work/out.txt" || fail "no refusal message"
    ;;
  staledisplay)
    [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
    grep -q "does not answer; running without a window" "$work/out.txt" || fail "no word about the display"
    ;;
  *) echo "unknown case $case_name" >&2; exit 2 ;;
esac
echo "PASS: $case_name"
