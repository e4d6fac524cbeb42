#!/usr/bin/env bash
# RunPlayerTapSound.sh <player> <data folder> <session> <scratch folder>
# Runs the headless player on the data with a session whose finger taps the
# screen about a second in, its sound written to a WAV file: sox finds the
# part before the tap silent and the part after it sounding. The data's
# scene holds a Sample.TapToPlay whose audio source has a clip of a second
# and does not play on awake.
set -euo pipefail
player="$1" data="$2" session="$3" scratch="$4"
mkdir -p "$scratch"
wav="$scratch/tap.wav"
rm -f "$wav"
console="$(SDL_AUDIODRIVER=dummy timeout 120 "$player" -batchmode -frames 90 -datafolder "$data" \
  -session "$session" -audiowav "$wav" 2>&1)"
if ! grep -q "orvex-player: Sample.TapToPlay on" <<<"$console"; then
  echo "the data's scene has no Sample.TapToPlay with a source:"
  echo "$console"
  exit 1
fi
# The largest sample of a stretch of the file, in seconds from its start.
peak() {
  sox "$wav" -n trim "$1" "$2" stat 2>&1 | sed -n 's/^Maximum amplitude: *//p'
}
before="$(peak 0 0.8)"
after="$(peak 1.3 0.5)"
echo "peak before the tap $before, after it $after"
awk -v before="$before" -v after="$after" 'BEGIN { exit !(before < 0.001 && after > 0.1) }'
