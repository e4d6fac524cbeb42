#pragma once

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class RenderTexture;

// What a grab needs of the camera being rendered: its pixel rectangle within
// its target, whether it renders in HDR, and the rectangle of its current
// target to copy (already rounded to pixels and passed through the device's
// viewport hook).
struct GrabPassCamera
{
    Rectf pixelRect;
    bool hdr = false;
    RectInt grabRect;
};

// The camera layer answers which camera is rendering. The default source
// answers none, so grabs do nothing until a camera layer is installed.
class GrabPassCameraSource
{
public:
    virtual ~GrabPassCameraSource() = default;
    // False when no camera is rendering.
    virtual bool GetRenderingCamera(GrabPassCamera& camera) = 0;
};
// Null puts back the default source.
void SetGrabPassCameraSource(GrabPassCameraSource* source);

// Copies what the rendering camera has drawn so far into a temporary texture
// and answers it, bilinear and with a flipped texel height, for the caller to
// publish to shaders; null without a camera or a temporary texture. Name -1
// grabs into the one unnamed texture every time; any other name grabs once
// until ReleaseGrabTextures and answers the same texture until then.
RenderTexture* GrabIntoPassTexture(int32_t grabName);
// Gives every grab texture back to the temporary pool (a camera finished).
void ReleaseGrabTextures();
// Drops the grab textures without giving them back: the pool has already
// destroyed them.
void ForgetGrabTextures();
