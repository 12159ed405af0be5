#!/usr/bin/env bash
# What the utility says before it flashes: --info and --dry-run, run as a user runs them.
#   before_flash.sh BIN_DIR SOURCE_DIR CASE
# CASE: info (what a utility, a damaged copy and the bare program carry, in text and JSON, with the
# same settings as pelmora-pack --dump and each member's SHA-256 as the file holds it), dryrun
# (the exit status a flash would have for a modem it would flash, a refused country, a damaged
# member, no firmware and no modem, with nothing but the probe and the country query reaching the
# modem).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin before

e2e_make_utility 16384 --country Germany --country Japan --built-for "Shop 7" --language de
size=$(stat -c %s "$work/utility")
boot_length=$("$bin/pelmora-pack" --dump "$work/utility" | sed -n 's/^Boot Length  = //p')
main_length=$("$bin/pelmora-pack" --dump "$work/utility" | sed -n 's/^Main Length  = //p')
# The last stream byte of the main member, behind the trailer's 193 bytes.
cp "$work/utility" "$work/damaged"
printf '\x55' | dd of="$work/damaged" bs=1 seek=$((size - 194)) conv=notrunc status=none

member_sha() { # FILE OFFSET LENGTH
  tail -c +$(($2 + 1)) "$1" | head -c "$3" | sha256sum | cut -d' ' -f1
}

case "$case_name" in
  info)
    status=0
    "$bin/pelmora-flash" --info --firmware "$work/utility" >"$work/info.txt" 2>"$work/err.txt" || status=$?
    [ "$status" -eq 0 ] || fail "--info: exit status $status, expected 0"
    [ ! -s "$work/err.txt" ] || fail "--info wrote to stderr"
    boot_sha=$(member_sha "$work/utility" $((size - 193 - main_length - boot_length)) "$boot_length")
    main_sha=$(member_sha "$work/utility" $((size - 193 - main_length)) "$main_length")
    expected="Product:     STRATA56
Boot code:   for model P56B, $boot_length bytes, SHA-256 $boot_sha, intact
Main code:   for model P56M, $main_length bytes, SHA-256 $main_sha, intact
Model check: yes
Language:    German
Countries:   Japan, Germany
Built for:   Shop 7"
    [ "$(cat "$work/info.txt")" = "$expected" ] || fail "--info said something else than: $expected"
    # The vendor's view: the same settings.
    "$bin/pelmora-pack" --dump "$work/utility" >"$work/dump.txt"
    for pair in "Boot Model   = P56B" "Main Model   = P56M" "Built For    = Shop 7" "ATI3 Response= STRATA56" \
      "Language     = German" "Countries    = JapanGermany"; do
      grep -qxF "$pair" "$work/dump.txt" || fail "--dump lacks $pair"
    done

    status=0
    "$bin/pelmora-flash" --info --json --firmware "$work/damaged" >"$work/info.json" || status=$?
    [ "$status" -eq 2 ] || fail "--info of a damaged copy: exit status $status, expected 2"
    python3 - "$work/info.json" "$boot_sha" <<'PY' || fail "the info object of the damaged copy"
import json, sys
lines = open(sys.argv[1]).read().splitlines()
assert len(lines) == 1, lines
info = json.loads(lines[0])
assert info["type"] == "info" and info["version"] == 1 and info["status"] == 2, info
assert info["product"] == "STRATA56" and info["countries"] == ["Japan", "Germany"], info
assert info["language"] == "German" and info["built_for"] == "Shop 7" and info["error"] is None, info
boot, main = info["members"]
assert boot == {"stage": "boot", "model": "P56B", "size": boot["size"], "sha256": sys.argv[2], "intact": True,
                "failure_code": None}, boot
assert main["stage"] == "main" and not main["intact"] and main["failure_code"] < 0, main
PY
    status=0
    "$bin/pelmora-flash" --info >"$work/bare.txt" || status=$?
    [ "$status" -eq 4 ] || fail "--info of the bare program: exit status $status, expected 4"
    grep -q "carries no firmware" "$work/bare.txt" || fail "--info of the bare program did not say so"
    ;;
  dryrun)
    "$bin/pelmora-pack" -o "$work/for-japan" --base "$bin/pelmora-flash" --boot "$work/fw/BOOT.HEX" \
      --main "$work/fw/MAIN.HEX" --product STRATA56 --main-model P56M --country Japan >/dev/null
    link="$work/com2"
    e2e_start_sim "$link" "$work/sim.log" --country 016 --account "$work/account"
    cp "$work/account" "$work/account.before"
    ports=(--com1="$work/none1" --com2="$link" --com3="$work/none3" --com4="$work/none4")
    nomodem=(--port "$work/none1")
    # firmware, ports, expected status, the verdict's words: in German where the firmware speaks it
    while IFS='|' read -r firmware which expected words; do
      [ "$which" = ports ] && given=("${ports[@]}") || given=("${nomodem[@]}")
      from=()
      [ -n "$firmware" ] && from=(--firmware "$work/$firmware")
      status=0
      timeout 60 "$bin/pelmora-flash" --dry-run "${from[@]}" "${given[@]}" >"$work/out.txt" 2>"$work/err.txt" \
        </dev/null || status=$?
      [ "$status" -eq "$expected" ] || fail "${firmware:-bare}: exit status $status, expected $expected"
      grep -qF "$words" "$work/err.txt" || fail "${firmware:-bare}: no \"$words\" on stderr"
    done <<CASES
utility|ports|0|COM2 ($link) würde mit dem Boot- und dem Hauptcode geflasht: ein Probelauf, darum haben nur die Erkennung und die Länderabfrage das Modem erreicht.
for-japan|ports|3|this utility is not meant for that modem
damaged|ports|2|die Firmware in diesem Programm ist beschädigt
|ports|4|carries no firmware
utility|nomodem|1|kein Modem wurde geflasht
CASES
    timeout 60 "$bin/pelmora-flash" --dry-run --json --firmware "$work/utility" "${ports[@]}" >"$work/dry.json" \
      2>/dev/null </dev/null || fail "--dry-run --json: exit status $?"
    [ "$(tail -n 1 "$work/dry.json" | jq -r .result)" = "would flash" ] || fail "--dry-run --json: no \"would flash\""
    if grep "^modem-sim: < " "$work/sim.log" | grep -vqE "^modem-sim: < (AT|ATI3|ATY[0-9]+)$"; then
      fail "more than the probe and the country query reached the modem"
    fi
    cmp -s "$work/account" "$work/account.before" || fail "the modem's account changed"
    ;;
  *) fail "unknown case" ;;
esac
echo "PASS: $case_name"
