#!/usr/bin/env bash
# Real-time runs of the headless utility against pelmora-modem-sim where its surroundings press on
# it: a reader of its output that goes away, a stop the moment it starts, keys typed before the
# question, a narrow terminal.
#   headless_edges.sh BIN_DIR SOURCE_DIR CASE
# CASE: pipe (stdout into "head -n 5": the modem still takes both uploads whole, exit 0, nothing
# left in the private directory; a failing --json run into "head -n 1" still ends stderr with its
# verdict, exit 2), stop (SIGTERM 0, 5, 20 and 50 ms after the program's code began: exit 2 and a
# verdict line last on stderr every time), typeahead ("y" typed on the terminal before the
# question answers nothing: the "n" typed after it does), narrow (a 50-column terminal: every
# redraw of the progress line fits in 49 columns, names its stage, and the last says "done").
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin edges

# A pty swallows some 40 KB at once: the narrow terminal needs a main code long enough for the
# upload to be paced by the line, so that its progress has a rate and a time left.
main_bytes=16384
[ "$case_name" = narrow ] && main_bytes=65536
e2e_make_utility "$main_bytes" --country "US/Canada"

# start_sim NAME [OPTIONS...]: a modem on $work/NAME that saves what it is sent in $work/NAME.saved.
start_sim() {
  local name="$1"
  shift
  mkdir "$work/$name.saved"
  e2e_start_sim "$work/$name" "$work/$name.log" --country 000 --save-hex "$work/$name.saved" "$@"
}

# The modem holds the new code exactly as the payload carries it.
flashed_whole() {
  cmp -s "$work/fw/BOOT.HEX" "$work/$1.saved/boot.hex" || fail "the boot code the modem took differs"
  cmp -s "$work/fw/MAIN.HEX" "$work/$1.saved/main.hex" || fail "the main code the modem took differs"
}

nothing_left() {
  local left
  left="$(find "$XDG_RUNTIME_DIR" -mindepth 2 2>/dev/null)"
  [ -z "$left" ] || fail "left in the private directory: $left"
}

# "pelmora-flash: COM1 (...) was not flashed: ...", "pelmora-flash: the modem was not flashed: ..."
verdict_last() {
  local last
  last="$(tail -n 1 "$1")"
  [[ "$last" =~ ^pelmora-flash:\ (COM[1-4].*|the\ modem|no\ modem)\ was\ (not\ )?flashed:\  ]] ||
    fail "the last line on stderr is no verdict: $last"
}

case "$case_name" in
  pipe)
    start_sim com1
    (set +e +o pipefail; cd "$work"; timeout 180 ./utility --headless --yes --port "$work/com1" 2>"$work/err.txt" </dev/null |
       head -n 5 >"$work/head.txt"; echo "${PIPESTATUS[*]}" >"$work/status")
    read -r -a status <"$work/status"
    [ "${status[0]}" -eq 0 ] || fail "exit status ${status[0]} with stdout closed, expected 0"
    [ "$(wc -l <"$work/head.txt")" -eq 5 ] || fail "head did not get its five lines"
    flashed_whole com1
    nothing_left
    grep -q "Flash progress: main code 100%" "$work/err.txt" || fail "the progress on stderr stopped short"

    # A run that fails, its JSON cut off after the first object: the verdict still reaches stderr.
    start_sim com2 --error-on "AT{A}"
    (set +e +o pipefail; cd "$work"; timeout 180 ./utility --json --yes --port "$work/com2" 2>"$work/err-json.txt" </dev/null |
       head -n 1 >"$work/head-json.txt"; echo "${PIPESTATUS[*]}" >"$work/status")
    read -r -a status <"$work/status"
    [ "${status[0]}" -eq 2 ] || fail "exit status ${status[0]} of the failing JSON run, expected 2"
    verdict_last "$work/err-json.txt"
    nothing_left
    ;;
  stop)
    start_sim com1
    for ms in 0 5 20 50; do
      status=0
      (cd "$work" && python3 "$src/tests/e2e/edge_run.py" stop "$ms" "$work/out-$ms.txt" "$work/err-$ms.txt" -- \
         ./utility --headless --yes --port "$work/com1") || status=$?
      [ "$status" -eq 2 ] || fail "SIGTERM $ms ms after the start: exit status $status, expected 2"
      verdict_last "$work/err-$ms.txt"
      grep -q "stopped by a signal (SIGTERM)" "$work/err-$ms.txt" || fail "SIGTERM $ms ms after the start: no word of it"
      nothing_left
    done
    ;;
  typeahead)
    start_sim com1
    status=0
    (cd "$work" && python3 "$src/tests/e2e/edge_run.py" terminal --stdin --type-ahead $'y\n' \
       --answer "[y/N] " $'n\n' "$work/out.txt" "$work/screen.txt" -- ./utility --headless --port "$work/com1") ||
      status=$?
    [ "$status" -eq 2 ] || fail "exit status $status, expected 2: the typed-ahead y answered the question"
    grep -q "Flash the modem on COM1? .*\[y/N\] " "$work/screen.txt" || fail "the question was not asked"
    grep -q "Nothing was flashed." "$work/screen.txt" || fail "the answer n was not taken"
    if grep -q -e "^modem-sim: < ATGBOOT5" -e "^modem-sim: < AT{A}" "$work/com1.log"; then
      fail "the modem was put into its boot loader"
    fi
    [ -z "$(ls -A "$work/com1.saved")" ] || fail "the modem took an upload"
    ;;
  narrow)
    start_sim com1 --pace
    status=0
    (cd "$work" && python3 "$src/tests/e2e/edge_run.py" terminal --columns 50 "$work/out.txt" "$work/screen.txt" -- \
       ./utility --headless --yes --port "$work/com1" </dev/null) || status=$?
    [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
    flashed_whole com1
    python3 - "$work/screen.txt" <<'EOF' || fail "the progress line does not fit the terminal"
import re, sys
screen = open(sys.argv[1], "rb").read().decode()
# Each redraw: a carriage return, the text, the erase to the end of the line.
redraws = re.findall(r"\r([^\r\n]*)\x1b\[K", screen)
problems = [f"{len(r)} columns: {r!r}" for r in redraws if len(r) > 49]
for stage in ("boot code", "main code"):
    mine = [r for r in redraws if stage in r]
    if not mine:
        problems.append(f"no redraw names the {stage}")
    elif not mine[-1].endswith("100%  done"):
        problems.append(f"the {stage} ends with {mine[-1]!r}")
    # One line on the screen for each upload: no line end comes between its redraws.
    lines = [line for line in screen.split("\n") if stage in line]
    if len(lines) != 1:
        problems.append(f"the {stage} progress takes {len(lines)} lines")
if not any("s left" in r for r in redraws):
    problems.append("no redraw says the time left")
if any("100%" in r and "left" in r for r in redraws):
    problems.append("a time left at 100 %")
print("\n".join(problems), file=sys.stderr)
sys.exit(1 if problems else 0)
EOF
    ;;
  *) echo "unknown case $case_name" >&2; exit 2 ;;
esac
echo "PASS: $case_name"
