#pragma once

class GfxDevice;
class Light;
struct ActiveLight;
struct ForwardLightsBlock;
struct ShaderKeywordSet;

// The lights' built-in shader values and keywords around the forward, vertex
// and sky passes.

// Chooses the light's texture and its lookup mode: the cookie; for a spot
// without one the render settings' spot cookie; for a point light the
// attenuation texture; for a directional light without cookie none.
void UpdateLightTexture(Light& light);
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
