/*
 * Computes what rendering needs of a light: its colour, attenuation, visibility, texture, lookup
 * matrix, cached vertex data and screen rectangle. Lights register by pointer in one process-wide
 * list, from which the brightest directional light is picked. The light's own fields are the
 * input; UpdateLightTexture and UpdateLightCachedData write their results back into the light.
 * UpdateLightTexture has to run before ComputeLightTextureMatrix, which branches on the texture
 * mode it stores. The screen rectangle is found by building the faces of the light's volume,
 * clipping them at the near plane and projecting what is left.
 */
#include "Runtime/GI/ActiveLights.h"

#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
// Identifiers of stand-in lights count down from -1, apart from every
// object's instance ID and from 0 (no light).
std::atomic<int32_t> gNextLightID{-1};

// The default updater, whose calls do nothing. It lets gLightEffects point at a valid object even
// when nothing is installed, so callers need no null check.
LightEffectsUpdater gNoLightEffects;
LightEffectsUpdater* gLightEffects = &gNoLightEffects;
} // namespace

// fetch_sub returns the value before the subtraction: the first light gets -1, the next -2. The
// atomic counter keeps identifiers distinct when lights are made on several threads.
Light::Light() : instanceID(gNextLightID.fetch_sub(1)) {}

// Keeps worldToLocal in step with the position and rotation. Writing those public fields directly
// leaves the matrix stale.
void Light::SetPositionAndRotation(const Vector3f& newPosition, const Quaternionf& newRotation)
{
    position = newPosition;
    rotation = newRotation;
    worldToLocal.SetTRInverse(position, rotation);
}

Vector3f Light::GetForward() const
{
    Matrix4x4f matrix;
    QuaternionToMatrix(rotation, matrix);
    return matrix.GetAxisZ();
}

ColorRGBAf Light::GetFinalColor() const
{
    // The colour is stored in gamma space; shaders rendering in linear space
    // receive it converted.
    ColorRGBAf converted = color;
    // Only red, green and blue are converted. Alpha stays as stored, though the intensity scales
    // it below like the other channels.
    if (IsLinearColorSpaceActive())
        for (int c = 0; c < 3; ++c)
            converted[c] = GammaToLinearSpace(color[c]);
    return ColorRGBAf(converted.r * intensity, converted.g * intensity, converted.b * intensity,
                      converted.a * intensity);
}

float Light::GetCotanHalfSpotAngle() const
{
    // spotAngle is the full cone angle in degrees, so dividing by 360 instead of 180 also halves
    // it. 90 degrees gives 1 / tan(45°) = 1; a narrower cone gives a larger value.
    return 1.0f / std::tan(spotAngle * float(M_PI) / 360.0f);
}

float Light::GetLuminance() const
{
    // Works on the stored gamma-space colour, so the ranking of lights does not depend on the
    // project's colour space.
    return intensity * (0.3f * color.r + 0.59f * color.g + 0.11f * color.b);
}

int Light::GetShadowResolution(int qualityResolution) const
{
    return shadowResolution == -1 ? qualityResolution : shadowResolution;
}

void LightManager::RemoveLight(Light& light)
{
    // Removes every entry of this light and keeps the order of the others. A light that is not in
    // the list changes nothing.
    m_Lights.erase(std::remove(m_Lights.begin(), m_Lights.end(), &light), m_Lights.end());
}

LightManager& GetLightManager()
{
    static LightManager manager;
    return manager;
}

void CreateLightManager()
{
    GetLightManager().GetLights().clear();
}

void DestroyLightManager()
{
    // The list's storage goes back now, while the memory manager's heaps
    // exist: the list itself lives until the process exits, after the player
    // has shut the heaps down, and a block freed that late is dropped rather
    // than returned to the system.
    GetLightManager().GetLights() = dynamic_array<Light*>(kMemRenderer);
}

float GetLightQuadraticAttenuation(float range)
{
    // Range 10 gives 0.25, so at distance 10 the attenuation is 1 / (1 + 0.25 * 100) = 1/26, about
    // 0.04: the curve does not reach zero at the range. The range must not be zero.
    return 25.0f / (range * range);
}

float GetLightAttenuation(const Light& light, float squaredDistance)
{
    return 1.0f / (1.0f + GetLightQuadraticAttenuation(light.range) * squaredDistance);
}

bool IsLightVisibleForCamera(const Light& light, uint32_t layerMask)
{
    // A baked light is already in the lightmaps and is skipped, unless it is mixed and still
    // lights in real time. Area lights are refused whatever their other settings.
    if (light.type == kLightArea || (light.baked && light.lightmapping != kLightmappingMixed) ||
        (light.cullingMask & layerMask) == 0 || light.intensity < 0.001f)
        return false;
    // Tiny ranges and angles are refused because later steps divide by the range and by the
    // tangent of the half angle.
    if (light.type == kLightPoint)
        return light.range >= 1e-8f;
    if (light.type == kLightSpot)
        return light.range >= 0.001f && light.spotAngle >= 0.001f;
    return true;
}

Light* FindMainDirectionalLight(const dynamic_array<Light*>& lights)
{
    // Shadow casters weigh 16 times: a shadowed sun should stay the main light.
    constexpr float kShadowWeight = 16.0f;
    Light* main = nullptr;
    // Starting below zero lets a black light, of weight 0, still be chosen when there is no better
    // one.
    float best = -1.0f;
    for (Light* light : lights)
    {
        // A shadowed light of luminance 0.1 weighs 1.6 and beats an unshadowed one of luminance 1.
        // The strict comparison below keeps the earlier light on a tie. Types are not checked
        // here: the caller passes directional lights only.
        const float weight = light->GetLuminance() * (light->shadowType != kLightShadowsNone ? kShadowWeight : 1.0f);
        if (light->renderMode != kLightRenderNotImportant && weight > best)
        {
            best = weight;
            main = light;
        }
    }
    return main;
}

Light* FindBrightestDirectionalLight(bool visibleOnly)
{
    dynamic_array<Light*> directional(kMemTempAlloc);
    // With all layer bits set, the mask test refuses only a light whose own culling mask is 0.
    for (Light* light : GetLightManager().GetLights())
        if (light->type == kLightDirectional && (!visibleOnly || IsLightVisibleForCamera(*light, 0xFFFFFFFFu)))
            directional.push_back(light);
    return FindMainDirectionalLight(directional);
}

LightBakeState GetLightBakeState(const Light& light)
{
    if (light.type == kLightArea)
        return kLightBakeFull;
    // Without baked data the lightmapping mode does not matter: a light set to baked only still
    // counts as not baked. GetLightBakeMode, in contrast, reports the setting alone.
    if (!light.baked)
        return kLightBakeNone;
    return light.lightmapping == kLightmappingMixed ? kLightBakeMixed : kLightBakeFull;
}

LightmappingMode GetLightBakeMode(const Light& light)
{
    return light.type == kLightArea ? kLightmappingBakedOnly : light.lightmapping;
}

void UpdateLightTexture(Light& light)
{
    switch (light.type)
    {
    case kLightSpot:
    {
        Texture* texture = light.cookie;
        // Only an active spot borrows the cookie of the render settings. An inactive one, or one
        // without settings to ask, ends up with a null texture.
        if (texture == nullptr && light.activeAndEnabled)
            if (const RenderSettings* settings = GetRenderSettings())
                texture = settings->GetSpotCookie();
        light.lightTexture = texture;
        light.textureMode = kLightTextureSpot;
        break;
    }
    case kLightDirectional:
        light.lightTexture = light.cookie;
        light.textureMode = light.cookie != nullptr ? kLightTextureDirectionalCookie : kLightTextureDirectional;
        break;
    case kLightPoint:
        light.lightTexture = light.cookie != nullptr ? light.cookie : GetAttenuationTexture();
        light.textureMode = kLightTexturePoint;
        break;
    default: break;
    }
}

LightEffectsUpdater& GetLightEffectsUpdater()
{
    return *gLightEffects;
}

void SetLightEffectsUpdater(LightEffectsUpdater* updater)
{
    // The updater is kept by pointer and not owned, so it has to outlive its installation. Reset
    // it with null before destroying it.
    gLightEffects = updater != nullptr ? updater : &gNoLightEffects;
}

bool UpdateLightCachedData(Light& light)
{
    LightVertexCache& cache = light.vertexCache;
    cache.type = light.type;
    cache.range = light.range;
    cache.color = light.GetFinalColor();
    switch (light.type)
    {
    case kLightSpot:
    {
        const Vector3f forward = light.GetForward();
        cache.position = Vector4f(light.position.x, light.position.y, light.position.z, 1.0f);
        cache.spotDirection = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        cache.quadraticAttenuation = GetLightQuadraticAttenuation(light.range);
        cache.spotAngle = light.spotAngle;
        break;
    }
    case kLightDirectional:
    {
        const Vector3f forward = light.GetForward();
        // Directional lights have no position: w = 0 marks the vector as a direction. The
        // attenuation of 0 below keeps their light the same at any distance.
        cache.position = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        cache.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        cache.quadraticAttenuation = 0.0f;
        cache.spotAngle = -1.0f;
        break;
    }
    case kLightPoint:
        cache.position = Vector4f(light.position.x, light.position.y, light.position.z, 1.0f);
        cache.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        cache.quadraticAttenuation = GetLightQuadraticAttenuation(light.range);
        cache.spotAngle = -1.0f;
        break;
    // Area lights refresh only the type, range and colour above; the remaining cache fields keep
    // their earlier values, and the cache still counts as clean.
    case kLightArea: break;
    default:
        ReportMessage("Unsupported light type", 0, __FILE__, __LINE__, kLogModeError, light.GetInstanceID());
        // Returning here leaves the dirty flag set, so the cache is not taken for current.
        return false;
    }
    light.vertexCacheDirty = false;
    return true;
}

void ComputeLightTextureMatrix(const Light& light, const Matrix4x4f& worldToLight, Matrix4x4f& out)
{
    const float inverseRange = 1.0f / light.range;
    Matrix4x4f scale;
    switch (light.textureMode)
    {
    case kLightTextureDirectionalCookie:
    {
        Matrix4x4f translate, placed;
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        // Scaling comes first, then the shift by one half, so a square of cookieSize centred on
        // the light maps to 0..1. With size 10, x = -5 gives 0 and x = 5 gives 1. The zero z scale
        // drops the depth.
        scale.SetScale(Vector3f(1.0f / light.cookieSize, 1.0f / light.cookieSize, 0.0f));
        MultiplyMatrices4x4(translate, scale, placed);
        MultiplyMatrices4x4(placed, worldToLight, out);
        break;
    }
    case kLightTexturePoint:
        // Light space is divided by the range, so a point at the range's distance has a vector of
        // length 1.
        scale.SetScale(Vector3f(inverseRange, inverseRange, inverseRange));
        MultiplyMatrices4x4(scale, worldToLight, out);
        break;
    case kLightTextureSpot:
    {
        // The spot's cone projected onto its cookie: w takes the depth.
        Matrix4x4f projection, projected;
        projection.SetIdentity();
        // Row 3 makes w = 2 * z * tan(half angle), and clearing the last element removes the
        // identity's constant 1. At 90 degrees w = 2z, so a point on the cone's edge, x = z, lands
        // at x / w = 0.5, and the opposite edge at -0.5.
        projection.Get(3, 2) = 2.0f / light.GetCotanHalfSpotAngle();
        projection.Get(3, 3) = 0.0f;
        scale.SetScale(Vector3f(inverseRange, inverseRange, inverseRange));
        MultiplyMatrices4x4(projection, scale, projected);
        MultiplyMatrices4x4(projected, worldToLight, out);
        break;
    }
    case kLightTextureDirectional: break;
    }
}

namespace
{
// One face of a light's volume, at most 4 corners; clipping adds one per plane.
struct VolumeFace
{
    Vector3f points[8];
    int count = 0;
};

// Keeps the part of the face where Dot(normal, x) - offset >= 0.
VolumeFace ClipFace(const VolumeFace& face, const Vector3f& normal, float offset)
{
    VolumeFace kept;
    for (int i = 0; i < face.count; ++i)
    {
        // Walks the edges a to b, the last one closing back to the first corner. The output keeps
        // the corner order, and a face wholly behind the plane comes back with no points.
        const Vector3f& a = face.points[i];
        const Vector3f& b = face.points[(i + 1) % face.count];
        const float da = Dot(normal, a) - offset;
        const float db = Dot(normal, b) - offset;
        if (da >= 0.0f)
            kept.points[kept.count++] = a;
        // The edge crosses the plane, so one distance is negative, the other is not, and the
        // divisor cannot be zero. With da = 3 and db = -1 the new corner lies 3/4 of the way from
        // a to b.
        if ((da >= 0.0f) != (db >= 0.0f))
            kept.points[kept.count++] = a + (b - a) * (da / (da - db));
    }
    return kept;
}

// A spot light's pyramid (one quad, four triangles) or a point light's cube
// (six quads); returns the number of faces.
int LightVolumeFaces(const Light& light, VolumeFace* faces)
{
    if (light.type == kLightSpot)
    {
        Matrix4x4f matrix;
        matrix.SetTR(light.position, light.rotation);
        // Half the side of the pyramid's base, range * tan(half angle): range 10 at 90 degrees
        // gives 10. The square base encloses the cone's circle at that depth.
        const float side = light.range / light.GetCotanHalfSpotAngle();
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        Vector3f base[4];
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f local{corners[i][0] * side, corners[i][1] * side, light.range};
            // Only the rotation part of the matrix is applied here; the position is added
            // afterwards.
            base[i] = Vector3f(matrix.Get(0, 0) * local.x + matrix.Get(0, 1) * local.y + matrix.Get(0, 2) * local.z,
                               matrix.Get(1, 0) * local.x + matrix.Get(1, 1) * local.y + matrix.Get(1, 2) * local.z,
                               matrix.Get(2, 0) * local.x + matrix.Get(2, 1) * local.y + matrix.Get(2, 2) * local.z) +
                      light.position;
        }
        faces[0].count = 4;
        std::copy(base, base + 4, faces[0].points);
        for (int i = 0; i < 4; ++i)
        {
            faces[i + 1].count = 3;
            faces[i + 1].points[0] = light.position;
            faces[i + 1].points[1] = base[i];
            faces[i + 1].points[2] = base[(i + 1) % 4];
        }
        return 5;
    }
    // Cube corners by bits: x from bit 0, y from bit 1, z from bit 2.
    const int quads[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (int f = 0; f < 6; ++f)
    {
        faces[f].count = 4;
        for (int k = 0; k < 4; ++k)
        {
            // Corner 6 is binary 110: -range in x, +range in y and z.
            const int c = quads[f][k];
            faces[f].points[k] =
                light.position + Vector3f((c & 1) ? light.range : -light.range, (c & 2) ? light.range : -light.range,
                                          (c & 4) ? light.range : -light.range);
        }
    }
    return 6;
}
} // namespace

bool ComputeLightScreenRect(const LightRectCamera& camera, const Light& light, Rectf& rect)
{
    if (light.type != kLightSpot && light.type != kLightPoint)
        return false;
    // Six is the larger of the two face counts: a cube fills all of them, a pyramid five.
    VolumeFace faces[6];
    const int faceCount = LightVolumeFaces(light, faces);
    // The near plane moved a little further out, so that a volume touching it
    // does not project to infinity.
    const Vector3f& d = camera.viewDirection;
    const float b = Dot(d, camera.position + d * camera.nearClip);
    // The margin grows with the light's range and the plane's distance, so it is not lost in float
    // rounding. Range 10 and b = 100 give 0.011.
    const float offset = b + 0.0001f * (light.range + std::fabs(b));
    const Matrix4x4f& m = camera.worldToClip;
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (int f = 0; f < faceCount; ++f)
    {
        const VolumeFace kept = ClipFace(faces[f], d, offset);
        for (int i = 0; i < kept.count; ++i)
        {
            const Vector3f& p = kept.points[i];
            // Clipping has to come first: it removes the points at or behind the near plane, where
            // dividing by w would give infinite or mirrored positions.
            const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
            const float x = (m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3)) / w;
            const float y = (m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3)) / w;
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
    }
    // Maps clip space -1..1 to 0..1: x from -0.5 to 0.5 becomes start 0.25 and width 0.5. The
    // result is not clamped, so a light partly off screen yields values outside 0..1.
    rect = Rectf((minX + 1.0f) * 0.5f, (minY + 1.0f) * 0.5f, (maxX - minX) * 0.5f, (maxY - minY) * 0.5f);
    // If clipping left no points, the minimum is still +infinity and the maximum -infinity, so
    // both tests fail and the rectangle must not be used.
    return minX < maxX || minY < maxY;
}
