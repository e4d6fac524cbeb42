#pragma once

// The start-up registration of the Metal back end: device creation makes its
// device for renderer type 16. Called from the player's start-up list,
// before the start-up pass.
void RegisterGfxDeviceMetal();
