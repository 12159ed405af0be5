#!/usr/bin/env bash
# The window is a module the program loads only when it opens one. Cases: headless (a headless
# flash loads no Qt library at all, the loader's own account says so), noqt (a display, but Qt's
# libraries cannot be loaded: the program says once why and flashes without a window).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin window-module

e2e_make_utility 16384 --country US/Canada
link="$work/com2"
mkdir "$work/saved"
e2e_start_sim "$link" "$work/sim.log" --country 000 --save-hex "$work/saved"

# flash [COMMAND...] [-- OPTIONS...]: the utility run through COMMAND, with OPTIONS.
flash() {
  local wrapper=() options=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do wrapper+=("$1"); shift; done
  [ $# -gt 0 ] && { shift; options=("$@"); }
  (cd "$work" && timeout 180 "${wrapper[@]}" ./utility "${options[@]}" --yes --com1="$work/none1" --com2="$link" \
     --com3="$work/none3" --com4="$work/none4" >"$work/out.txt" 2>"$work/err.txt" </dev/null)
}

status=0
case "$case_name" in
  headless)
    flash env LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loader" -- --headless || status=$?
    cat "$work"/loader.* >"$work/loader.log"
    grep -q 'calling init' "$work/loader.log" || fail "the loader's account is empty"
    ! grep -q 'libQt6' "$work/loader.log" || fail "a headless run loaded Qt: $(grep -m1 libQt6 "$work/loader.log")"
    ;;
  noqt)
    # A Qt library that is no library, found before the real one.
    mkdir "$work/noqt"
    : >"$work/noqt/libQt6Widgets.so.6"
    flash env LD_LIBRARY_PATH="$work/noqt" "$src/scripts/with-xvfb" || status=$?
    [ "$(grep -c 'the window cannot be opened' "$work/err.txt")" -eq 1 ] || fail "the reason is not said once on stderr"
    grep -q 'libQt6Widgets' "$work/err.txt" || fail "the reason does not name the library"
    grep -q 'running without a window' "$work/err.txt" || fail "no word of the headless run"
    ;;
  *) fail "unknown case" ;;
esac
[ "$status" -eq 0 ] || fail "exit status $status, expected 0"
cmp -s "$work/fw/MAIN.HEX" "$work/saved/main.hex" || fail "the modem does not hold the main code"
echo "PASS: $case_name"
