#pragma once

#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstdint>

// Stand-in: the camera-texture record of the audio subsystem's camera
// textures, as much of it as the camera capture fills; the rest of the
// record and the texture that owns it come with audio.
struct CameraTextureRecord
{
    // The engine texture's identifier, made by the graphics device.
    GfxTextureID textureID = 0;
    // The host's texture of the last frame.
    uintptr_t nativeTexture = 0;
    // A frame arrived since the owner last cleared it.
    bool hasNewFrame = false;
};
