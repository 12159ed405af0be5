#!/usr/bin/env bash
# scripts/flash-rack, and the README's rack recipes, over virtual modems.
#   flash_rack.sh BIN_DIR SOURCE_DIR CASE
# CASE: table (four modems and a port with nothing on it: the three good modems are flashed with
# their own HEX files byte for byte, the one whose boot loader refuses the upload and the empty port
# fail with their reasons, and the table says so), json (the bare program with --firmware and
# --json: one outcome object a port, in the order given, with the port and the time), nofirmware
# (the bare program without --firmware: nothing is sent, every port fails and says why), recipes
# (the README's one-liners: exit 0 when every modem was flashed, not 0 when a copy has no firmware).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
case_name="${3:-table}"
e2e_begin rack

e2e_make_utility 16384 --country US/Canada

# modems N [LAST_FAULTY]: virtual modems at $work/modem1..N, saving what they take and keeping an
# account of what they hold; modem LAST_FAULTY's boot loader refuses the upload.
modems() {
  local n
  for n in $(seq "$1"); do
    rm -rf "$work/saved$n" "$work/account$n.json"
    mkdir "$work/saved$n"
    faults=()
    [ "$n" = "${2:-}" ] && faults=(--error-on "AT{A}")
    e2e_start_sim "$work/modem$n" "$work/sim$n.log" --country 000 --save-hex "$work/saved$n" \
      --account "$work/account$n.json" "${faults[@]}"
    for _ in $(seq 100); do [ -e "$work/account$n.json" ] && break; sleep 0.05; done
  done
}
held() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["held"])' "$work/account$1.json"; }
flashed_whole() {
  [ "$(held "$1")" = new ] || fail "modem$1 does not hold the new code"
  cmp -s "$work/fw/BOOT.HEX" "$work/saved$1/boot.hex" || fail "modem$1: boot HEX differs"
  cmp -s "$work/fw/MAIN.HEX" "$work/saved$1/main.hex" || fail "modem$1: main HEX differs"
}
untouched() {
  [ "$(held "$1")" = old ] || fail "modem$1 holds $(held "$1"), expected its old code"
  [ -z "$(ls -A "$work/saved$1")" ] || fail "modem$1 took an upload"
}
private_empty() { [ -z "$(ls -A "$XDG_RUNTIME_DIR/pelmora-flash")" ] || fail "left in the private directory"; }

case "$case_name" in
  table)
    modems 4 4
    status=0
    (cd "$work" && "$src/scripts/flash-rack" --utility ./utility "$work/modem1" "$work/modem2" \
       "$work/modem3" "$work/modem4" "$work/empty" >"$work/table.txt") || status=$?
    [ "$status" -eq 1 ] || fail "exit status $status, expected 1 (two ports failed)"
    row() { grep "^$work/$1 " "$work/table.txt" || fail "no row for $1"; }
    for n in 1 2 3; do
      row "modem$n" | grep -Eq " flashed +[0-9.]+ s$" || fail "modem$n not flashed"
      flashed_whole "$n"
    done
    row modem4 | grep -q " not flashed .*COM1 (.*modem4) was not flashed: the boot loader did not take a HEX upload of the boot code; nothing was written to it" || fail "modem4's reason"
    untouched 4
    # A port path that is not there: the run names it rather than saying no modem answered.
    row empty | grep -qF "no modem was flashed: cannot open COM1 ($work/empty): the device does not exist" ||
      fail "the empty port's reason"
    head -n 1 "$work/table.txt" | grep -Eq "^PORT +OUTCOME +TIME +REASON$" || fail "no table head"
    private_empty
    ;;
  json)
    modems 2 2
    status=0
    # A relative firmware path is the current directory's, for every copy.
    (cd "$work" && "$src/scripts/flash-rack" --utility "$bin/pelmora-flash" --firmware utility --json \
       "$work/empty" "$work/modem2" "$work/modem1" >"$work/table.txt" 2>"$work/err.txt") || status=$?
    [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
    python3 - "$work" "$work/table.txt" <<'PY' || fail "the outcome objects"
import json, sys
work, lines = sys.argv[1], open(sys.argv[2]).read().splitlines()
objs = [json.loads(line) for line in lines]
assert [o["type"] for o in objs] == ["outcome"] * 3, objs
assert [o["rack_port"] for o in objs] == [f"{work}/empty", f"{work}/modem2", f"{work}/modem1"], objs
assert [(o["result"], o["status"]) for o in objs] == [("no modem", 1), ("not flashed", 2), ("flashed", 0)], objs
assert objs[2]["stages"] == ["boot", "main"] and objs[2]["verdict"] is None, objs[2]
assert "did not take a HEX upload" in objs[1]["verdict"], objs[1]
assert all(isinstance(o["seconds"], float) and o["seconds"] > 0 for o in objs), objs
PY
    flashed_whole 1
    untouched 2
    private_empty
    ;;
  nofirmware)
    modems 2
    status=0
    "$src/scripts/flash-rack" --utility "$bin/pelmora-flash" "$work/modem1" "$work/modem2" \
      >"$work/table.txt" 2>"$work/err.txt" || status=$?
    [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
    for n in 1 2; do
      grep -Eq "^$work/modem$n +run-time error .*carries no firmware.*The modem was not flashed" "$work/table.txt" ||
        fail "modem$n's reason"
      untouched "$n"
    done
    # A firmware file that is not there is the rack's one refusal, before any port is opened.
    status=0
    "$src/scripts/flash-rack" --utility "$bin/pelmora-flash" --firmware "$work/none" "$work/modem1" \
      >"$work/table.txt" 2>"$work/err.txt" || status=$?
    [ "$status" -eq 2 ] || fail "a missing firmware file: exit status $status, expected 2"
    grep -qx "flash-rack: no firmware file '$work/none'" "$work/err.txt" || fail "no word about the missing firmware"
    [ ! -s "$work/table.txt" ] || fail "a table without a firmware file"
    untouched 1
    ;;
  recipes)
    # The README's rack recipes, each command of its block as written, the ports made ours.
    python3 - "$src/README.md" >"$work/recipes" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
section = text.split("### A rack of modems", 1)[1]
block = re.search(r"```sh\n(.*?)```", section, re.S).group(1)
commands = []
for line in block.splitlines():
    if line[:1].isspace() and commands:
        commands[-1] += "\n" + line
    elif line.strip():
        commands.append(line)
sys.stdout.write("\0".join(commands))
PY
    stop_modems() {
      for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
      pids=()
    }
    ran=0
    while IFS= read -r -d '' recipe || [ -n "$recipe" ]; do
      tool="${recipe%% *}"
      [ "$tool" = printf ] && tool=xargs
      if [ "$tool" = parallel ] && ! { command -v parallel >/dev/null && parallel --version 2>/dev/null | grep -q GNU; }; then
        echo "no GNU parallel here: its recipe is not run"
        continue
      fi
      for n in 0 1 2 3; do recipe="${recipe//\/dev\/ttyUSB$n/$work/modem$((n + 1))}"; done
      # The bare program as the vendor's file: no firmware, four runs that say so.
      stop_modems
      modems 4
      cp "$bin/pelmora-flash" "$work/strata-flash"
      status=0
      (cd "$work" && PATH="$bin:$PATH" sh -c "$recipe" >"$work/table.txt" 2>"$work/err.txt") || status=$?
      [ "$status" -ne 0 ] || fail "$tool: exit status 0 from four copies without firmware"
      [ "$(grep -c '"result":"run-time error"' "$work/table.txt")" -eq 4 ] || fail "$tool: not four run-time errors"
      [ "$(grep -c 'carries no firmware' "$work/err.txt")" -eq 4 ] || fail "$tool: the copies did not say why"
      for n in 1 2 3 4; do untouched "$n"; done
      cp "$work/utility" "$work/strata-flash"
      status=0
      (cd "$work" && PATH="$bin:$PATH" sh -c "$recipe" >"$work/table.txt" 2>"$work/err.txt") || status=$?
      [ "$status" -eq 0 ] || fail "$tool: exit status $status with every modem flashed"
      [ "$(grep -c '"result":"flashed"' "$work/table.txt")" -eq 4 ] || fail "$tool: not four outcomes flashed"
      for n in 1 2 3 4; do flashed_whole "$n"; done
      ran=$((ran + 1))
    done <"$work/recipes"
    [ "$ran" -gt 0 ] || fail "no recipe in the README was run"
    ;;
  *) echo "unknown case $case_name" >&2; exit 2 ;;
esac
echo "PASS: rack $case_name"
