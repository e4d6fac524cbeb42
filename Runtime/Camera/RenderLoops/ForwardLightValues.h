#pragma once

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class Light;
struct ActiveLight;
struct ForwardLightsBlock;
struct ShaderKeywordSet;

// The lights' built-in shader values and keywords around the forward, vertex
// and sky passes.

// Clears the five light-type keywords and sets the light's own.
void SetLightTypeKeyword(ShaderKeywordSet& keywords, const Light& light);

// Up to eight vertex lights in view space, their colours scaled by each
// active light's fade; the rest black. Sets "SPOT" when a spot is among
// them, else "POINT" when any is not directional, else no light keyword.
void SetupVertexLights(GfxDevice& device, ShaderKeywordSet& keywords, int count, const ActiveLight* const* lights);
// The block's four forward-base vertex lights ("VERTEXLIGHT_ON" with any)
// and its main light; without one "_LightColor0" is black.
void SetupForwardBaseLights(GfxDevice& device, ShaderKeywordSet& keywords, const ForwardLightsBlock& block);
// One additive pass's light, its colour scaled by the fade.
void SetupAdditiveLight(GfxDevice& device, ShaderKeywordSet& keywords, const ActiveLight& light, float fade);

enum LightScissorFlags
{
    // The rectangle is relative to the target, not offset by the viewport.
    kLightScissorIgnoreViewportOffset = 1 << 0,
};
// Scissors a light's pass to its screen rectangle (fractions of the viewport
// given as x, y, width, height in pixels), rounded to whole pixels.
void SetLightScissorRect(const Rectf& rect, const float viewport[4], int flags, GfxDevice& device);
void SetOrDisableScissor(bool enable, const RectInt& rect, GfxDevice& device);
