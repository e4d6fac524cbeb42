#pragma once

// The internal calls of the script classes AudioClip and AudioSource: clip
// length, source volume, clip, play, stop, playing state, one-shot play and
// minimum distance.
void RegisterAudioBindings();
