#pragma once

// The start-up registration of the OpenGL ES back end: device creation makes
// its devices for the OpenGL ES renderer types. Called from the player's
// start-up list, before the start-up pass.
void RegisterGfxDeviceGLES();
