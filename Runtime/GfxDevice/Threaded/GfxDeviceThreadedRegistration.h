#pragma once

// The start-up registration of the threaded device: device creation makes
// its client when the creation flags ask for one (this platform's creation
// never does). Called from the player's start-up list.
void RegisterGfxDeviceThreaded();
