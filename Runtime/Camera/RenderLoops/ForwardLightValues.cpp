/*
 * Turns lights into the built-in shader values and keywords that forward and vertex-lit passes
 * read. Names are resolved once into a shared table, and small setters write to the device's
 * built-in slots through it. One path fills up to eight view-space vertex lights; the other fills
 * four world-space vertex lights plus one pixel light, with further pixel lights set one at a
 * time. The paths share colour slots and light-type keywords, so the setup for a draw must be the
 * last one run before it. Two scissor helpers complete the set.
 */
#include "Runtime/Camera/RenderLoops/ForwardLightValues.h"

#include "Runtime/Camera/ViewportHelpers.h"

#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/ForwardLights.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Keyword bits of the light types, and the forward-base vertex lights.
enum LightKeyword : ShaderKeyword
{
    // The five light-type values must stay consecutive, since the loops that clear them run from
    // the spot to the point-cookie keyword.
    kKeywordSpot = 0,
    kKeywordDirectional = 1,
    kKeywordDirectionalCookie = 2,
    kKeywordPoint = 3,
    kKeywordPointCookie = 4,
    kKeywordVertexLight = 24,
};
constexpr int kVertexLightSlots = 8;
// Four, because each coordinate of these lights is packed into one four-component vector.
constexpr int kForwardBaseVertexLights = 4;

struct LightValueNames
{
    FastPropertyName worldSpaceLightPos, lightColor, lightMatrix, lightTexture, vertexLightParams;
    FastPropertyName color[kVertexLightSlots], position[kVertexLightSlots], spotDirection[kVertexLightSlots],
        attenuation[kVertexLightSlots];
    FastPropertyName fourPosX, fourPosY, fourPosZ, fourAttenuation;

    LightValueNames()
    {
        worldSpaceLightPos.Init("_WorldSpaceLightPos0");
        lightColor.Init("_LightColor0");
        lightMatrix.Init("_LightMatrix0");
        lightTexture.Init("_LightTexture0");
        vertexLightParams.Init("orvex_VertexLightParams");
        // The longest names here take 20 characters and the terminator, so 32 is enough for the
        // one-digit slots.
        char name[32];
        for (int i = 0; i < kVertexLightSlots; ++i)
        {
            std::snprintf(name, sizeof(name), "orvex_LightColor%d", i);
            color[i].Init(name);
            std::snprintf(name, sizeof(name), "orvex_LightPosition%d", i);
            position[i].Init(name);
            std::snprintf(name, sizeof(name), "orvex_SpotDirection%d", i);
            spotDirection[i].Init(name);
            std::snprintf(name, sizeof(name), "orvex_LightAtten%d", i);
            attenuation[i].Init(name);
        }
        fourPosX.Init("orvex_4LightPosX0");
        fourPosY.Init("orvex_4LightPosY0");
        fourPosZ.Init("orvex_4LightPosZ0");
        fourAttenuation.Init("orvex_4LightAtten0");
    }
};

const LightValueNames& LightNames()
{
    // Built on the first call, so the names are not resolved during static initialisation.
    static const LightValueNames names;
    return names;
}

// A name without a built-in vector slot is ignored, so nothing is written and no error is raised.
void SetLightVector(GfxDevice& device, FastPropertyName name, const Vector4f& value)
{
    if (const int slot = BuiltinSlotOf(name, FastPropertyName::kBuiltinVectorFlag); slot >= 0)
        device.GetBuiltinParamValues().SetVectorParam(slot, {value.x, value.y, value.z, value.w});
}

void SetLightMatrix(GfxDevice& device, FastPropertyName name, const Matrix4x4f& value)
{
    if (const int slot = BuiltinSlotOf(name, FastPropertyName::kBuiltinMatrixFlag); slot >= 0)
        device.GetBuiltinParamValues().SetMatrixParam(slot, value);
}

// Alpha is scaled along with the colour; a caller that needs a fixed w has to set it afterwards.
Vector4f LightColorVector(const ColorRGBAf& color, float factor)
{
    return Vector4f(color.r * factor, color.g * factor, color.b * factor, color.a * factor);
}

// Uses the upper 3x3 part alone, so the camera's position has no effect on a direction, and the
// input's w is ignored.
Vector3f RotateByView(const Matrix4x4f& view, const Vector4f& direction)
{
    return Vector3f(view.Get(0, 0) * direction.x + view.Get(0, 1) * direction.y + view.Get(0, 2) * direction.z,
                    view.Get(1, 0) * direction.x + view.Get(1, 1) * direction.y + view.Get(1, 2) * direction.z,
                    view.Get(2, 0) * direction.x + view.Get(2, 1) * direction.y + view.Get(2, 2) * direction.z);
}

// The w component tells the two forms apart: 0 for a direction, 1 for a position. A directional
// light shining along (0, -1, 0) gives (0, 1, 0, 0); a spot light gives its position, like a point
// light.
Vector4f TowardsLight(const Light& light)
{
    const Vector3f forward = light.GetForward();
    if (light.type == kLightDirectional)
        return Vector4f(-forward.x, -forward.y, -forward.z, 0.0f);
    return Vector4f(light.position.x, light.position.y, light.position.z, 1.0f);
}

// The light's colour, and its texture as "_LightTexture0" when it has one.
void SetLightColorAndTexture(GfxDevice& device, const Light& light, float factor)
{
    SetLightVector(device, LightNames().lightColor, LightColorVector(light.GetFinalColor(), factor));
    // Leaves the sheet's earlier texture entry in place when this light has none.
    if (light.lightTexture == nullptr)
        return;
    if (Lumacode::GlobalShaderState* state = Lumacode::GetGlobalShaderState(); state != nullptr && state->sheet)
        state->sheet->SetTexture(LightNames().lightTexture, light.lightTexture);
}

// Position or direction, texture matrix, keyword, colour and texture of the
// light that a forward-base or additive pass draws.
void SetupPixelLight(GfxDevice& device, ShaderKeywordSet& keywords, const Light& light, float factor)
{
    SetLightVector(device, LightNames().worldSpaceLightPos, TowardsLight(light));
    Matrix4x4f textureMatrix;
    // Gives the matrix a defined value before ComputeLightTextureMatrix works on it.
    textureMatrix.SetIdentity();
    ComputeLightTextureMatrix(light, light.GetWorldToLocal(), textureMatrix);
    SetLightMatrix(device, LightNames().lightMatrix, textureMatrix);
    SetLightTypeKeyword(keywords, light);
    SetLightColorAndTexture(device, light, factor);
}
} // namespace

void SetLightTypeKeyword(ShaderKeywordSet& keywords, const Light& light)
{
    // Clears the whole group first, so that a keyword from the previous light cannot stay on
    // beside the new one.
    for (ShaderKeyword keyword = kKeywordSpot; keyword <= kKeywordPointCookie; ++keyword)
        keywords.Disable(keyword);
    const bool cookie = light.cookie != nullptr;
    switch (light.type)
    {
    // A cookie makes no difference to the spot keyword, unlike the two types below.
    case kLightSpot: keywords.Enable(kKeywordSpot); break;
    case kLightDirectional: keywords.Enable(cookie ? kKeywordDirectionalCookie : kKeywordDirectional); break;
    case kLightPoint: keywords.Enable(cookie ? kKeywordPointCookie : kKeywordPoint); break;
    default: break;
    }
}

// Fills the eight vertex-light slots in view space, so the device's view matrix must be set first.
// Lights past the eighth are dropped.
void SetupVertexLights(GfxDevice& device, ShaderKeywordSet& keywords, int count, const ActiveLight* const* lights)
{
    const LightValueNames& names = LightNames();
    const Matrix4x4f& view = device.GetViewMatrix();
    const int n = std::min(count, kVertexLightSlots);
    bool anySpot = false, anyLocal = false;
    for (int i = 0; i < n; ++i)
    {
        const ActiveLight& active = *lights[i];
        Light& light = *active.light;
        // Colour, range, angle and directions come from the cache, so a stale one is refreshed
        // before it is read.
        if (light.vertexCacheDirty)
            UpdateLightCachedData(light);
        const LightVertexCache& cache = light.vertexCache;
        Vector4f color = LightColorVector(cache.color, active.fade);
        // LightColorVector has scaled alpha by the fade as well, so w is put back to 1.
        color.w = 1.0f;
        SetLightVector(device, names.color[i], color);
        if (cache.type == kLightDirectional)
        {
            // For a directional light the cached position holds its direction. It is turned into
            // view space and negated to point towards the light, with w 0.
            const Vector3f direction = RotateByView(view, cache.position);
            SetLightVector(device, names.position[i], Vector4f(-direction.x, -direction.y, -direction.z, 0.0f));
        }
        else
        {
            const Vector3f& p = light.position;
            const Vector4f viewPosition =
                Vector4f(view.Get(0, 0) * p.x + view.Get(0, 1) * p.y + view.Get(0, 2) * p.z + view.Get(0, 3),
                         view.Get(1, 0) * p.x + view.Get(1, 1) * p.y + view.Get(1, 2) * p.z + view.Get(1, 3),
                         view.Get(2, 0) * p.x + view.Get(2, 1) * p.y + view.Get(2, 2) * p.z + view.Get(2, 3), 1.0f);
            SetLightVector(device, names.position[i], viewPosition);
            anyLocal = true;
        }
        const float rangeSquared = cache.range * cache.range;
        if (cache.type == kLightSpot && cache.spotAngle > 0.0f)
        {
            // A spot light with angle 0 does not get here and is treated as a point light, in its
            // values and in the keyword chosen below.
            anySpot = true;
            const Vector3f direction = RotateByView(view, cache.spotDirection);
            SetLightVector(device, names.spotDirection[i], Vector4f(-direction.x, -direction.y, -direction.z, 0.0f));
            // The full cone angle in degrees becomes the cosine of its half and one over the gap
            // to the cosine of its quarter. For 60 degrees that is cos 30 = 0.866, cos 15 = 0.966,
            // and 1 / 0.0999, about 10.01.
            const float angle = cache.spotAngle * float(M_PI) / 180.0f;
            const float outer = std::cos(angle * 0.5f);
            const float difference = std::cos(angle * 0.25f) - outer;
            // For a tiny angle both cosines can round to the same number; the scale is then 1
            // instead of a division by zero.
            SetLightVector(device, names.attenuation[i],
                           Vector4f(outer, difference != 0.0f ? 1.0f / difference : 1.0f, cache.quadraticAttenuation,
                                    rangeSquared));
        }
        else
        {
            SetLightVector(device, names.spotDirection[i], Vector4f(0, 0, 1, 0));
            SetLightVector(device, names.attenuation[i],
                           Vector4f(-1.0f, 1.0f, cache.quadraticAttenuation, rangeSquared));
        }
    }
    // The slots left keep their spot directions and attenuations.
    for (int i = n; i < kVertexLightSlots; ++i)
    {
        // Unused slots turn black, so colours from an earlier draw do not linger.
        SetLightVector(device, names.color[i], Vector4f(0, 0, 0, 0));
        SetLightVector(device, names.position[i], Vector4f(0, 0, 1, 0));
    }
    SetLightVector(device, names.vertexLightParams, Vector4f(float(n), 0, 1, 0));
    for (ShaderKeyword keyword = kKeywordSpot; keyword <= kKeywordPointCookie; ++keyword)
        keywords.Disable(keyword);
    // One keyword covers the whole set and spot wins: one spot among several point lights enables
    // the spot keyword. With directional lights alone none is enabled.
    if (anySpot)
        keywords.Enable(kKeywordSpot);
    else if (anyLocal)
        keywords.Enable(kKeywordPoint);
}

// Sets the vertex lights first, then the main light. The block's light array holds the additive
// pixel lights followed by the vertex lights, which is why the vertex part starts at
// additiveLightCount.
void SetupForwardBaseLights(GfxDevice& device, ShaderKeywordSet& keywords, const ForwardLightsBlock& block)
{
    const LightValueNames& names = LightNames();
    const int vertexCount = std::min(int(block.vertexLightCount), kForwardBaseVertexLights);
    if (vertexCount > 0)
    {
        const ActiveLight* const* pixelLights = block.GetLights();
        const ActiveLight* const* vertexLights = pixelLights + block.additiveLightCount;
        // The faded pixel light comes back first with the rest of its weight;
        // a directional one went into the harmonics instead, and the first
        // vertex light is then a light of its own.
        const bool fadedLightReturns = block.lastAdditiveLightFade != 1.0f &&
                                       std::find(pixelLights, vertexLights, vertexLights[0]) != vertexLights;
        // Unused slots keep position 0 and attenuation 1.
        float x[4] = {}, y[4] = {}, z[4] = {}, attenuation[4] = {1, 1, 1, 1};
        for (int j = 0; j < kForwardBaseVertexLights; ++j)
        {
            Vector4f color;
            if (j < vertexCount)
            {
                const Light& light = *vertexLights[j]->light;
                // The last vertex light fades out.
                float factor = 1.0f;
                // With an additive fade of 0.7 the returning light gets the other 0.3 here, so its
                // two parts add up to 1. This test comes first, so a lone returning light takes
                // that weight and not the vertex fade.
                if (j == 0 && fadedLightReturns)
                    factor = 1.0f - block.lastAdditiveLightFade;
                else if (j == vertexCount - 1)
                    factor = block.lastVertexLightFade;
                color = LightColorVector(light.GetFinalColor(), factor);
                x[j] = light.position.x;
                y[j] = light.position.y;
                z[j] = light.position.z;
                attenuation[j] = GetLightQuadraticAttenuation(light.range);
            }
            SetLightVector(device, names.color[j], color);
        }
        // Stored by coordinate, not by light: lights at (1, 2, 3) and (4, 5, 6) give X = (1, 4, 0,
        // 0), Y = (2, 5, 0, 0) and Z = (3, 6, 0, 0).
        SetLightVector(device, names.fourPosX, Vector4f(x[0], x[1], x[2], x[3]));
        SetLightVector(device, names.fourPosY, Vector4f(y[0], y[1], y[2], y[3]));
        SetLightVector(device, names.fourPosZ, Vector4f(z[0], z[1], z[2], z[3]));
        SetLightVector(device, names.fourAttenuation,
                       Vector4f(attenuation[0], attenuation[1], attenuation[2], attenuation[3]));
        keywords.Enable(kKeywordVertexLight);
    }
    else
        keywords.Disable(kKeywordVertexLight);

    if (block.mainLight == nullptr)
    {
        // A black colour stands for no main light. Position, texture matrix and type keyword keep
        // their earlier values.
        SetLightVector(device, names.lightColor, Vector4f(0, 0, 0, 0));
        return;
    }
    SetupPixelLight(device, keywords, *block.mainLight->light, 1.0f);
}

// Leaves the vertex-light keyword as it is. The fade scales the colour, so a light shared with the
// vertex set can give part of its weight here.
void SetupAdditiveLight(GfxDevice& device, ShaderKeywordSet& keywords, const ActiveLight& light, float fade)
{
    SetupPixelLight(device, keywords, *light.light, fade);
}

void SetLightScissorRect(const Rectf& rect, const float viewport[4], int flags, GfxDevice& device)
{
    // The rectangle is in fractions of the viewport, given as x, y, width and height. For viewport
    // (100, 50, 800, 600), rect (0.25, 0.5, 0.5, 0.25) becomes (200, 300, 400, 150), and (300,
    // 350, 400, 150) once the offset is added.
    Rectf pixels(rect.x * viewport[2], rect.y * viewport[3], rect.width * viewport[2], rect.height * viewport[3]);
    if ((flags & kLightScissorIgnoreViewportOffset) == 0)
    {
        pixels.x += viewport[0];
        pixels.y += viewport[1];
    }
    // Devices turn the rectangle to their own origin, as they do viewports.
    const RectInt scissor = RoundRectToPixels(pixels);
    PrepareViewportRect(device, scissor).SetScissorRect(scissor);
}

// The rectangle is passed on unchanged, so it must already be in the device's pixels; it is
// ignored when the scissor is turned off.
void SetOrDisableScissor(bool enable, const RectInt& rect, GfxDevice& device)
{
    if (enable)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}
