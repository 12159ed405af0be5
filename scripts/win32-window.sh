# Driving the Windows utility's window under Wine on an X server without a window manager, for
# the end-to-end window test and the Windows screenshots: packing a utility, naming its COM
# port, finding its windows, pressing keys, waiting for what the virtual modem heard.
# Sourced after scripts/lib.sh; DISPLAY must be set (scripts/with-xvfb).
# shellcheck shell=bash

# win32_pack PREFIX WIN_BIN BASE.exe OUT.exe FIRMWARE_DIR [pelmora-pack options...]: the utility
# packed by the Windows pelmora-pack, for the STRATA56 with its P56B and P56M models.
win32_pack() {
  local prefix="$1" winbin="$2" base="$3" out="$4" fw="$5"
  shift 5
  "$PELMORA_ROOT/scripts/wine-run" --prefix "$prefix" "$winbin/pelmora-pack.exe" -o "Z:$out" --base "Z:$base" \
    --boot "Z:$fw/BOOT.HEX" --main "Z:$fw/MAIN.HEX" --product STRATA56 --boot-model P56B --main-model P56M "$@" \
    >/dev/null
}

# win32_windows TITLE: the X windows whose name begins with TITLE, one a line, oldest first.
win32_windows() { xdotool search --name "^$1" 2>/dev/null || true; }

# win32_wait_windows TITLE COUNT [SECONDS]: waits until COUNT windows (or more) are named TITLE;
# prints the newest.
win32_wait_windows() {
  local title="$1" count="$2" seconds="${3:-30}" found _
  for _ in $(seq $((seconds * 10))); do
    found="$(win32_windows "$title")"
    if [ -n "$found" ] && [ "$(wc -l <<<"$found")" -ge "$count" ]; then
      tail -n 1 <<<"$found"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# win32_wait_gone TITLE COUNT [SECONDS]: waits until fewer than COUNT windows are named TITLE.
win32_wait_gone() {
  local title="$1" count="$2" seconds="${3:-30}" found _
  for _ in $(seq $((seconds * 10))); do
    found="$(win32_windows "$title")"
    if [ -z "$found" ] || [ "$(wc -l <<<"$found")" -lt "$count" ]; then return 0; fi
    sleep 0.1
  done
  return 1
}

# win32_keys WINDOW KEY...: gives WINDOW the keyboard and types the keys (xdotool's names).
win32_keys() {
  local window="$1"
  shift
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  sleep 0.2
  xdotool key --delay 80 "$@"
}

# win32_wait_heard LOG TEXT [SECONDS]: waits until the virtual modem's log has heard TEXT.
win32_wait_heard() {
  local log="$1" text="$2" seconds="${3:-60}" _
  for _ in $(seq $((seconds * 10))); do
    grep -qF -- "< $text" "$log" && return 0
    sleep 0.1
  done
  return 1
}

# win32_heard_count LOG TEXT: how often the virtual modem heard TEXT.
win32_heard_count() { grep -cxF -- "modem-sim: < $2" "$1" || true; }

# win32_shot FILE: the whole screen as a PNG.
win32_shot() { import -window root "$1"; }
