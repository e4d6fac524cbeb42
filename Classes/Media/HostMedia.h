#pragma once

// Host functions of the media facilities that the engine calls.

// Finishes the current full-screen movie, when there is one.
void HostStopFullScreenVideo();
