#!/usr/bin/env bash
# RunPlayerInWindow.sh <player> <data folder> <session> <orvex-windowcheck> <out folder>
# Plays the session headless, then in the player's window on a virtual X
# server of its own, in real time. The session captures one frame and
# resigns at once, so that the window keeps showing it; the test then takes
# the window's picture through the X server (xwd) and checks that the two
# runs captured the same frame, that the window shows it (orvex-windowcheck)
# and draws the game's title as glyphs, and that the console holds no
# OpenGL ES error. Exits 77 (skipped) when Xvfb or xwd is not installed or
# no server can be started.
set -euo pipefail
player=$1
data=$2
session=$3
check=$4
out=$5
# The game's title in the header, in the window's pixels from its top left.
title_box=(0 0 187 32)
# The window is named after the device's model, the session's.
window_name=phone

for tool in Xvfb xwd; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed (tools/bootstrap installs it)"
    exit 77
  fi
done
rm -rf "$out"
mkdir -p "$out"

fail() {
  printf '%s\n' "$1"
  shift
  for log in "$@"; do
    printf -- '--- %s\n' "$log"
    cat "$log"
  done
  exit 1
}

# A build with the leak checker leaves the system libraries' own leaks out.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/Tests/WindowLeaks.supp"
run=(-batchmode -session "$session" -datafolder "$data")
if ! "$player" "${run[@]}" -sandbox "$out/HeadlessSandbox" -captures "$out/Headless" >"$out/headless.log" 2>&1; then
  fail "the headless run failed" "$out/headless.log"
fi

display_file="$out/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
server=$!
window_player=
cleanup() {
  [ -z "$window_player" ] || kill "$window_player" 2>/dev/null || true
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
}
trap cleanup EXIT
# The server writes its display number once it listens; it may also give up.
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$display_file" ]; then
  echo "no X server could be started"
  exit 77
fi
export DISPLAY=":$(head -1 "$display_file")"

console="$out/window.log"
timeout 280 "$player" -window "${run[@]}" -sandbox "$out/WindowSandbox" -captures "$out/Window" >"$console" 2>&1 &
window_player=$!
capture="$out/Window/001-title.png"
# The frame is written before the application resigns, and the window shows
# it from then on.
until [ -e "$capture" ] && grep -qF -- "-> applicationWillResignActive()" "$console"; do
  kill -0 "$window_player" 2>/dev/null || break
  sleep 0.1
done
xwd -silent -name "$window_name" -out "$out/window.xwd" || true
status=0
wait "$window_player" || status=$?
window_player=
if [ "$status" -ne 0 ]; then
  fail "the window run's exit status is $status, expected 0" "$console"
fi
for line in "orvex-player: showing the frames in a window" "OPENGL LOG: Creating OpenGL ES" \
  "-> applicationWillTerminate()"; do
  grep -qF -- "$line" "$console" || fail "the window run's console lacks \"$line\"" "$console"
done
if grep -qiE 'opengl ?es error' "$console"; then
  fail "the window run's console holds an OpenGL ES error" "$console"
fi
[ -s "$out/window.xwd" ] || fail "no picture of the window was taken" "$console"
if ! cmp -s "$out/Headless/001-title.png" "$capture"; then
  fail "the window run's frame differs from the headless run's ($out)"
fi
"$check" "$capture" "$out/window.xwd" "${title_box[@]}"
