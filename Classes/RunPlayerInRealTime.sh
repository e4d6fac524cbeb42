#!/usr/bin/env bash
# RunPlayerInRealTime.sh <player> <data folder> <session> <orvex-windowcheck> <out folder> [<time scale>]
# Plays the game as a person does: the player in its window on a virtual X
# server, in real time, with no session. The session given is the same
# moments played headless (the tutorial's welcome box, its OK, the chat
# button); its frames are what the window must show. The test waits for the
# welcome box, checks that its texts are drawn as glyphs, clicks OK and then
# the chat button with the mouse (xdotool), and checks after each click that
# the window shows what the headless run showed, and that the street's button
# labels and the messages window's texts are glyphs. The
# run goes on for two minutes in all; it then ends as a closed window does,
# and its console must hold no OpenGL ES error and no failed texture upload.
# Every picture of the window stays in the output folder, as X dumps and PNG
# files. Exits 77 (skipped) when Xvfb, xwd or xdotool is not installed or no
# server can be started.
set -euo pipefail
player=$1
data=$2
session=$3
check=$4
out=$5
# How much slower than a plain build the player runs (sanitizers).
time_scale=${6:-1}
source "$(dirname "$0")/WindowTestSupport.sh"

# Boxes in the window's pixels from its top left (X Y WIDTH HEIGHT); the
# window is the phone's 375 x 667 points.
welcome_panel=(45 272 285 22)        # the welcome box between its heading and its text
welcome_texts=(142 245 91 23 60 300 255 56)
street_texts=(315 171 37 19 141 524 93 22) # the chat button's label and "Hand out", undimmed
ok_button=(187 404)                  # where a person clicks OK, and the chat button
chat_button=(334 181)
welcome_place=(35 228 265 142)       # where the box was: the street once it is closed
messages_panel=(10 80 310 35)        # the messages window under its title
messages_texts=(140 47 95 21 64 125 92 445)
run_seconds=120
# Real time on a busy machine: the welcome box comes some 35 s in.
wait_seconds=$((150 * time_scale))

require_tools Xvfb xwd xdotool
rm -rf "$out"
mkdir -p "$out"

if ! "$player" -batchmode -session "$session" -datafolder "$data" -sandbox "$out/HeadlessSandbox" \
  -captures "$out/Headless" >"$out/headless.log" 2>&1; then
  fail "the headless run failed" "$out/headless.log"
fi
for frame in 001-welcome 002-dismissed 003-messages; do
  [ -e "$out/Headless/$frame.png" ] || fail "the headless run did not capture $frame" "$out/headless.log"
done

start_x_server "$out"
console="$out/window.log"
started=$SECONDS
"$player" -window -datafolder "$data" -sandbox "$out/WindowSandbox" >"$console" 2>&1 &
window_player=$!

# picture NAME: the window's picture, as an X dump and a PNG file.
picture() {
  xwd -silent -name "$window_name" -out "$out/$1.xwd" 2>/dev/null && "$check" -png "$out/$1.xwd" "$out/$1.png"
}

# wait_for NAME FRAME BOX...: takes the window's picture until the box shows
# the frame's, then keeps it as NAME; fails after the given seconds.
wait_for() {
  local name=$1 frame=$2 seconds=$3
  shift 3
  local deadline=$((SECONDS + seconds))
  while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$window_player" 2>/dev/null || fail "the player ended before the window showed $name" "$console"
    if picture "$name" && "$check" -shows "$frame" "$out/$name.xwd" "$@" >"$out/$name.check"; then
      return 0
    fi
    sleep 0.5
  done
  cat "$out/$name.check" 2>/dev/null || true
  fail "the window did not show $name within $seconds s (its last picture: $out/$name.png)" "$console"
}

# glyphs NAME BOX...: the texts in the boxes of the picture are glyphs.
glyphs() {
  local name=$1
  shift
  "$check" -glyphs "$out/$name.xwd" "$@" || fail "the window's $name draws its texts as boxes ($out/$name.png)"
}

# click X Y: a person's click at the window's point.
click() {
  xdotool mousemove --window "$window_id" "$1" "$2" click 1
}

wait_for welcome "$out/Headless/001-welcome.png" "$wait_seconds" "${welcome_panel[@]}"
# The box's texts come with it; a moment more and every text has its glyphs.
sleep 1
picture welcome
glyphs welcome "${welcome_texts[@]}"
window_id=$(xdotool search --name "^$window_name\$" | head -1)
[ -n "$window_id" ] || fail "xdotool finds no window named $window_name"

click "${ok_button[@]}"
wait_for dismissed "$out/Headless/002-dismissed.png" $((20 * time_scale)) "${welcome_place[@]}"
glyphs dismissed "${street_texts[@]}"
click "${chat_button[@]}"
wait_for messages "$out/Headless/003-messages.png" $((20 * time_scale)) "${messages_panel[@]}"
sleep 1
picture messages
glyphs messages "${messages_texts[@]}"
"$check" -shows "$out/Headless/003-messages.png" "$out/messages.xwd" "${messages_texts[@]:0:4}" ||
  fail "the messages window's title is not the headless run's ($out/messages.png)"

# The rest of the two minutes, then the end a closed window makes (SDL turns
# the signal into a quit).
while [ $((SECONDS - started)) -lt "$run_seconds" ]; do
  kill -0 "$window_player" 2>/dev/null || break
  sleep 1
done
picture last || true
kill -TERM "$window_player" 2>/dev/null || true
status=0
wait "$window_player" || status=$?
window_player=
[ "$status" -eq 0 ] || fail "the window run's exit status is $status, expected 0" "$console"
grep -qF -- "-> applicationWillTerminate()" "$console" || fail "the window run did not terminate" "$console"
check_console "$console"
echo "the window ran $((SECONDS - started)) s in real time; its texts were glyphs and its clicks did what they do"
