#!/usr/bin/env bash
# RunPlayerInWindow.sh <player> <data folder>
# Runs the player in its window on a virtual X server of its own for 60
# frames: the window opens, the OpenGL ES device renders and the frames reach
# the window. Exits 77 (skipped) when Xvfb is not installed or no server can
# be started.
set -euo pipefail
if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is not installed"
  exit 77
fi
display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 800x800x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$display_file"' EXIT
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
# A build with the leak checker leaves the system libraries' own leaks out.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/Tests/WindowLeaks.supp"
status=0
console="$(DISPLAY=":$(head -1 "$display_file")" timeout 120 "$1" -window -frames 60 -datafolder "$2" 2>&1)" ||
  status=$?
if [ "$status" -ne 0 ]; then
  printf 'exit status %d, expected 0:\n%s\n' "$status" "$console"
  exit 1
fi
for line in "orvex-player: showing the frames in a window" "OPENGL LOG: Creating OpenGL ES" "orvex-player: ran 60 frames"; do
  if ! grep -qF "$line" <<<"$console"; then
    printf 'the console lacks "%s":\n%s\n' "$line" "$console"
    exit 1
  fi
done
