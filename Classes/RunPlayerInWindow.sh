#!/usr/bin/env bash
# RunPlayerInWindow.sh <player> <data folder> <orvex-windowcheck> <out folder> frame|recorded <session> [<time scale>]
# Plays the session headless, then in the player's window on a virtual X
# server of its own; the session's clock paces the window's run.
# - frame: the session captures one frame and resigns at once, so that the
#   window keeps showing it; the test then takes the window's picture
#   through the X server (xwd) and checks that the two runs captured the
#   same frame and that the window shows it (orvex-windowcheck) with the
#   game's title drawn as glyphs.
# - recorded: the session is the recorded run of many screens; the window's
#   run must capture every screen as the headless run did.
# Either run's console must hold no OpenGL ES error and no failed texture
# upload. Exits 77 (skipped) when Xvfb or xwd is not installed or no server
# can be started.
set -euo pipefail
player=$1
data=$2
check=$3
out=$4
mode=$5
session=$6
# How much slower than a plain build the player runs (sanitizers).
time_scale=${7:-1}
# The game's title in the header, in the window's pixels from its top left.
title_box=(0 0 187 32)
source "$(dirname "$0")/WindowTestSupport.sh"

require_tools Xvfb xwd
rm -rf "$out"
mkdir -p "$out"

# The window run's console holds what every window run's does.
check_window_run() {
  for line in "orvex-player: showing the frames in a window" "OPENGL LOG: Creating OpenGL ES" \
    "-> applicationWillTerminate()"; do
    grep -qF -- "$line" "$1" || fail "the window run's console lacks \"$line\"" "$1"
  done
  check_console "$1"
}

if ! "$player" -batchmode -session "$session" -datafolder "$data" -sandbox "$out/HeadlessSandbox" \
  -captures "$out/Headless" >"$out/headless.log" 2>&1; then
  fail "the headless run failed" "$out/headless.log"
fi
start_x_server "$out"
console="$out/window.log"

if [ "$mode" = recorded ]; then
  status=0
  timeout $((600 * time_scale)) "$player" -window -batchmode -session "$session" -datafolder "$data" -sandbox "$out/WindowSandbox" \
    -captures "$out/Window" >"$console" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "the window's run exited with $status, expected 0" "$console"
  check_window_run "$console"
  frames=0
  for frame in "$out/Headless"/*.png; do
    shown="$out/Window/$(basename "$frame")"
    [ -e "$shown" ] || fail "the window's run did not capture $(basename "$frame")" "$console"
    cmp -s "$frame" "$shown" || fail "the window's run captured $(basename "$frame") unlike the headless run ($out)"
    frames=$((frames + 1))
  done
  [ "$frames" -gt 0 ] || fail "the headless run captured no frame" "$out/headless.log"
  echo "the window's run captured its $frames frames as the headless run did"
  exit 0
fi

timeout $((280 * time_scale)) "$player" -window -batchmode -session "$session" -datafolder "$data" -sandbox "$out/WindowSandbox" \
  -captures "$out/Window" >"$console" 2>&1 &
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
check_window_run "$console"
[ -s "$out/window.xwd" ] || fail "no picture of the window was taken" "$console"
if ! cmp -s "$out/Headless/001-title.png" "$capture"; then
  fail "the window run's frame differs from the headless run's ($out)"
fi
"$check" "$capture" "$out/window.xwd" "${title_box[@]}"
