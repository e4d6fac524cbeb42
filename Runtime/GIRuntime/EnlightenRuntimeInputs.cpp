// The frame's inputs of the GI kit: the lights that feed real-time GI, the
// sky lighting around the scene and each system's albedo and emission.

#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/ViewportHelpers.h"
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Image/Image.h"
#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GIRuntime/EnlightenRuntimeManager.h"
#include "Runtime/GIRuntime/MetaPass.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Shaders/Assets/Material.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kPi = 3.14159265358979f;
// A spot's falloff cone, as a share of the tangent of its half angle.
constexpr float kSpotFalloffTangentScale = 0.71875f;
// The kit's light types by the engine's (spot, directional, point).
constexpr int32_t kKitLightTypes[] = {0, 2, 1};
// What the kit's surface inputs carry in their scale fields.
constexpr float kAlbedoInputScale = 97.0f;
// Masks of light mode bits: 7 covers the three lowest bits, and the real-time bit, 4, is one of
// them.
constexpr int kLightModeAll = 7;
constexpr int kLightModeRealtime = 4;
constexpr uint32_t kAlbedoMetaFlags = kMetaAlbedoAlways;
constexpr RenderTextureFormat kRTFormatARGB32 = 0;
constexpr RenderTextureFormat kRTFormatARGBHalf = 2;
constexpr size_t kEnvironmentTexelBytes = GIKit::kEnvironmentFloatsPerTexel * sizeof(float);

// An angle in degrees as radians: its share of the full turn, times a turn.
float TurnDegreesToRadians(float degrees)
{
    // For example, 90 degrees is a quarter turn: 0.25 x 2 x pi, about 1.571.
    return degrees / 360.0f * 2.0f * kPi;
}

// Falls back to default-constructed settings when there is no settings object, so callers need no
// null check.
GISettings CurrentGISettings()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetGISettings() : GISettings();
}

// Light records keep an instance ID, not a pointer, so the light is searched for among the
// manager's current ones. Null when it is no longer there.
Light* FindLightByInstanceID(int32_t instanceID)
{
    for (Light* light : GetLightManager().GetLights())
        if (light->GetInstanceID() == instanceID)
            return light;
    return nullptr;
}

// Alpha is passed through unconverted, as it is not a colour channel.
ColorRGBAf GammaToLinearRGB(const ColorRGBAf& color)
{
    return {GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a};
}

uint8_t ToColorByte(float value)
{
    // Clamping comes first because converting an out-of-range float to a byte is undefined. Adding
    // 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1 gives 255.5, cut to 255.
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Face f of the output from an image of at least r x r texels: format 6 as
// floats (already linear in a linear-space project), format 5 as bytes; other
// formats leave the face as it is.
void ConvertEnvironmentFace(const ImageView& image, float intensity, int face, int resolution, float* values)
{
    const TextureFormat format = image.GetFormat();
    if (format != kTexFormatARGB32 && format != kTexFormatARGBFloat)
        return;
    // The intensity is taken as a gamma-space value too, so it is converted before it multiplies
    // the linear colours.
    const float scale = GammaToLinearSpace(intensity);
    // Byte texels are converted in either kind of project; float texels only when the project is
    // not in linear space.
    const bool linearFloats = format == kTexFormatARGBFloat && IsLinearColorSpaceActive();
    const size_t texelBytes = format == kTexFormatARGBFloat ? 4 * sizeof(float) : 4;
    for (int y = 0; y < resolution; ++y)
    {
        const uint8_t* row = image.GetImageData() + size_t(y) * size_t(image.GetRowBytes());
        for (int x = 0; x < resolution; ++x)
        {
            // Texels are stored alpha first in both formats, so red starts one channel in: 4 bytes
            // for floats, 1 byte for bytes.
            const uint8_t* texel = row + size_t(x) * texelBytes;
            float rgb[3];
            if (format == kTexFormatARGBFloat)
                std::memcpy(rgb, texel + sizeof(float), sizeof(rgb));
            else
                for (int c = 0; c < 3; ++c)
                    rgb[c] = float(texel[1 + c]) * 0.003921569f;
            // Faces lie one after another, each row by row. At resolution 16, face 2, row 1,
            // column 3 is texel 2 x 256 + 16 + 3 = 531.
            float* out = values + (size_t(face) * resolution * resolution + size_t(y) * resolution + x) *
                                      GIKit::kEnvironmentFloatsPerTexel;
            for (int c = 0; c < 3; ++c)
                out[c] = scale * (linearFloats ? rgb[c] : GammaToLinearSpace(rgb[c]));
            out[3] = 1.0f;
        }
    }
}

// The view of each cube face (+X, -X, +Y, -Y, +Z, -Z) by its three axes.
constexpr float kFaceAxes[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};
// The six-sided sky's pass (+Z, -Z, +X, -X, +Y, -Y) of each cube face.
constexpr int kSkyPassOfFace[6] = {2, 3, 4, 5, 0, 1};

// Axis 2 points away from the side that the face looks at: face 0, +X, has (-1, 0, 0) there.
Vector3f FaceAxis(int face, int axis)
{
    return {kFaceAxes[face][axis][0], kFaceAxes[face][axis][1], kFaceAxes[face][axis][2]};
}

void SetBuiltinVectorByName(GfxDevice& device, const char* name, const BuiltinVector& value)
{
    // The index is read only after the lookup has succeeded; a name that is not a builtin vector
    // is silently ignored.
    int index;
    if (IsBuiltinVector(name, &index))
        device.GetBuiltinParamValues().SetVectorParam(index, value);
}

// The sky draws with the sun's direction and no light colour.
void SetSkyCaptureLight(GfxDevice& device, const Light* sun)
{
    // Without a sun the direction defaults to +Z. The vector is negated to point towards the
    // light, and its w of 0 marks a direction rather than a position.
    const Vector3f forward = sun != nullptr ? sun->GetForward() : Vector3f(0.0f, 0.0f, 1.0f);
    SetBuiltinVectorByName(device, "_WorldSpaceLightPos0", {-forward.x, -forward.y, -forward.z, 0.0f});
    SetBuiltinVectorByName(device, "_LightColor0", {0.0f, 0.0f, 0.0f, 0.0f});
}

// Draws the skybox into each face of an r x r texture with depth and reads
// the faces back.
bool RenderSkyboxEnvironment(int resolution, Material& skybox, const Light* sun, float intensity, float* values)
{
    if (!RenderTexture::IsEnabled())
        return false;
    GfxDevice& device = GetGfxDevice();
    // The capture may run inside or outside a device frame. It opens one only when none is open,
    // and closes only the one it opened, so a caller's frame is not ended early.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
    {
        device.BeginFrame();
        if (!device.IsValidState())
        {
            device.EndFrame();
            return false;
        }
    }
    // Half floats keep sky values above 1, which the 8-bit format would cut off. The image format
    // below follows the same choice, and ConvertEnvironmentFace reads its texel layout from that.
    const bool halfFloat = GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBHalf];
    RenderBufferManager* pool = GetRenderBufferManager();
    RenderTexture* target = pool != nullptr
                                ? pool->GetTempBuffer(resolution, resolution, kDepthFormat24Stencil,
                                                      halfFloat ? kRTFormatARGBHalf : kRTFormatARGB32, 0,
                                                      RenderBufferManager::kReadWriteDefault, 1, resolution, resolution)
                                : nullptr;
    // Starts out false without a target and turns false for good once one face fails, so success
    // means that all six faces were read.
    bool readBack = target != nullptr;
    if (target != nullptr)
    {
        Image image(resolution, resolution, halfFloat ? kTexFormatARGBFloat : kTexFormatARGB32);
        {
            // The enclosing block ends this scope's lifetime before the target goes back to the
            // pool.
            const ViewProjectionMatricesScope matrices(device);
            SetActiveRenderTarget(target, 0, -1, 0);
            device.SetUserBackfaceMode(true);
            Matrix4x4f projection;
            // A 90 degree view with aspect 1 covers exactly one cube face, so the six views
            // together cover every direction without gaps or overlap.
            projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
            device.SetProjectionMatrix(projection);
            SetSkyCaptureLight(device, sun);
            // A material with exactly six passes is drawn as one pass per side; any other count is
            // drawn as a dome. Face 0, +X, uses pass 2.
            const bool sixSided = skybox.GetPassCount() == 6;
            for (int face = 0; face < 6; ++face)
            {
                // The table holds each face camera's axes in the world, so
                // the view matrix is their transpose. As the view matrix's own
                // columns the two Y faces would look down and up, away from
                // their side of the sky (the ground in the sky's place, and a
                // six-sided sky's top and bottom never drawn).
                Matrix4x4f view;
                view.SetAxesAsRows(FaceAxis(face, 0), FaceAxis(face, 1), FaceAxis(face, 2));
                device.SetViewMatrix(view);
                device.SetWorldMatrix(Matrix4x4f().SetIdentity());
                const float clearColor[4] = {0, 0, 0, 0};
                // All faces share one target, so colour and depth left by the previous face must
                // go before the next is drawn.
                device.Clear(kGfxClearAll, clearColor, 1.0f, 0);
                if (sixSided)
                    DrawSkyCubeFace(skybox, kSkyPassOfFace[face]);
                else
                    DrawSkyDome(skybox);
                // A face that cannot be read would hand the kit stale texels.
                readBack = device.ReadbackImage(image, 0, 0, resolution, resolution, 0, 0) && readBack;
                // The image is reused for the next face, so its texels are converted into the
                // output at once.
                ConvertEnvironmentFace(image, intensity, face, resolution, values);
            }
            // This is device state that would otherwise carry over into later draws.
            device.SetUserBackfaceMode(false);
        }
        pool->ReleaseTempBuffer(target);
        SetActiveRenderTarget(nullptr, 0, -1, 0);
    }
    if (beganFrame)
        device.EndFrame();
    return readBack;
}

// Goes through an 8-bit image so that ConvertEnvironmentFace does the conversion to linear. The
// colour must therefore still be in gamma space, and components outside 0 to 1 are clamped.
void FillEnvironmentFace(const ColorRGBAf& color, int face, int resolution, float* values)
{
    Image image(resolution, resolution, kTexFormatARGB32);
    // Alpha comes first, matching the order in which ConvertEnvironmentFace reads byte texels.
    const uint8_t texel[4] = {ToColorByte(color.a), ToColorByte(color.r), ToColorByte(color.g), ToColorByte(color.b)};
    for (int y = 0; y < resolution; ++y)
        for (int x = 0; x < resolution; ++x)
            std::memcpy(image.GetImageData() + size_t(y) * size_t(image.GetRowBytes()) + size_t(x) * 4, texel, 4);
    // Intensity 1 because the callers' colours are already scaled by the ambient intensity;
    // passing it again would apply it twice.
    ConvertEnvironmentFace(image, 1.0f, face, resolution, values);
}
} // namespace

// --- Lights -------------------------------------------------------------------

uint32_t EnlightenRuntimeManager::GetLightModeMask()
{
    const GISettings settings = CurrentGISettings();
    // Without baked lightmaps, lights of every mode feed the kit, whatever the real-time setting
    // says. With them only real-time lights do, and none (mask 0) when real-time lightmaps are
    // off.
    if (!settings.m_EnableBakedLightmaps)
        return kLightModeAll;
    return settings.m_EnableRealtimeLightmaps ? kLightModeRealtime : 0;
}

// The input may be used only when this returns true: the early exits leave it reset or partly
// filled.
bool EnlightenRuntimeManager::ConvertToInputLight(const Light& light, GIKit::InputLight& input)
{
    input = GIKit::InputLight();
    // Besides refusing other light types, this keeps the index into kKitLightTypes in range.
    if (light.type < kLightSpot || light.type > kLightPoint)
        return false;
    input.type = kKitLightTypes[light.type];
    // A light with no bounce adds nothing to indirect lighting, so it is not handed to the kit.
    if (light.bounceIntensity == 0.0f)
        return false;
    input.enabled = 1;
    const Vector3f position = light.position;
    const float positionValues[4] = {position.x, position.y, position.z, 1.0f};
    std::memcpy(input.position, positionValues, sizeof(positionValues));
    // A point light shines every way, so its direction keeps the default value.
    if (light.type != kLightPoint)
    {
        const Vector3f forward = light.GetForward();
        input.direction[0] = forward.x;
        input.direction[1] = forward.y;
        input.direction[2] = forward.z;
    }
    const float intensity = light.intensity;
    const float bounce = light.bounceIntensity;
    // Intensity and bounce are multiplied in before the conversion, so they act as gamma-space
    // factors: colour 0.5 at intensity 2 and bounce 1 converts the value 1. Alpha below is scaled
    // but not converted.
    input.color[0] = GammaToLinearSpace(intensity * light.color.r * bounce);
    input.color[1] = GammaToLinearSpace(intensity * light.color.g * bounce);
    input.color[2] = GammaToLinearSpace(intensity * light.color.b * bounce);
    input.color[3] = intensity * light.color.a * bounce;
    input.range = light.range;
    if (light.type == kLightSpot)
    {
        input.coneAngle = TurnDegreesToRadians(light.spotAngle);
        // The scale applies to the tangent of the half angle, and the result is doubled back to a
        // full angle. A 90 degree spot has tangent 1, so the falloff cone is 2 x atan(0.71875),
        // about 1.246 radians or 71.4 degrees.
        input.falloffConeAngle =
            2.0f * std::atan(kSpotFalloffTangentScale * std::tan(TurnDegreesToRadians(light.spotAngle * 0.5f)));
    }
    input.falloffTable = GetLightFalloffTable();
    return true;
}

// Brings the kit's lights in line with the scene's by comparing sets of state hashes. The hash is
// the light's key in the kit, so a light whose hash changes is not updated in place: its old key
// is removed and its new one added.
void EnlightenRuntimeManager::SyncLights()
{
    if (m_UpdateManager == nullptr)
        return;
    dynamic_array<Light*> lights(kMemTempAlloc);
    CollectGILights(GetLightManager().GetLights(), GetLightModeMask(), false, lights);
    HashedSortedSet<GILightRecord> target(kMemTempAlloc);
    HashedGuidSet targetKeys(kMemTempAlloc);
    for (Light* light : lights)
    {
        const GIKit::Guid state = HashToGuid(CalculateLightHash(*light));
        target.Append({state, light->GetInstanceID()});
        targetKeys.Append(state);
    }
    HashedSetChanges changes;
    // With no difference the kit is left alone, which makes an unchanged frame cheap.
    if (HashedSetDifference(m_Lights, targetKeys, changes) == 0)
        return;
    for (const GIKit::Guid& state : changes.removed)
    {
        // The state may belong to a light that was recorded but never handed over, because its
        // conversion failed.
        m_UpdateManager->RemoveLight(state);
        m_Lights.Remove(state);
    }
    for (const GIKit::Guid& state : changes.added)
    {
        // Find cannot miss here: every added key comes from targetKeys, which was filled together
        // with target.
        const GILightRecord record = *target.Find(state);
        // Recorded before the conversion and whatever its outcome. Otherwise a light that does not
        // convert, such as one with zero bounce, would turn up as added on every call.
        m_Lights.Append(record);
        const Light* light = FindLightByInstanceID(record.instanceID);
        GIKit::InputLight input;
        if (light != nullptr && ConvertToInputLight(*light, input))
            m_UpdateManager->AddOrUpdateLight(state, input, GIKit::LightOptions());
    }
}

// --- Sky lighting -------------------------------------------------------------

Hash128 EnlightenRuntimeManager::CalculateEnvironmentState()
{
    const GISettings settings = CurrentGISettings();
    const RenderSettings* renderSettings = GetRenderSettings();
    // The sky feeds the kit when environment lighting mode 0 is used with real-time lightmaps on,
    // or whenever baked lightmaps are off. In other cases the empty hash stands for no sky
    // lighting.
    const bool feedsKit = (settings.m_EnvironmentLightingMode == 0 && settings.m_EnableRealtimeLightmaps) ||
                          !settings.m_EnableBakedLightmaps;
    if (!feedsKit || renderSettings == nullptr)
        return {};
    return CalculateEnvironmentHash(GetGIEnvironment(*renderSettings, renderSettings->GetSun()));
}

// Rebuilds the sky lighting only when its state hash differs from the last one handled. The update
// manager must exist, as it is used here without the check that SyncLights makes.
void EnlightenRuntimeManager::UpdateEnvironment()
{
    const Hash128 state = CalculateEnvironmentState();
    if (state == m_EnvironmentState)
        return;
    if (state != Hash128())
    {
        const int32_t size = m_EnvironmentResolution * m_EnvironmentResolution *
                             int32_t(GIKit::kEnvironmentFaceCount * kEnvironmentTexelBytes);
        if (size != m_EnvironmentBufferSize)
        {
            FreeWithLabel(m_EnvironmentBuffer, kMemGI);
            // Zeroed before allocating, so that a failed allocation does not leave a size claiming
            // a buffer. The null buffer then makes BuildEnvironmentValues return false, and a
            // later change of state allocates again.
            m_EnvironmentBufferSize = 0;
            m_EnvironmentBuffer = static_cast<float*>(AllocateWithLabel(size_t(size), 16, kMemGI));
            if (m_EnvironmentBuffer != nullptr)
                m_EnvironmentBufferSize = size;
        }
        // When the values cannot be built the old environment is cleared, so the kit does not go
        // on lighting with a sky that is gone.
        if (BuildEnvironmentValues(m_EnvironmentResolution, m_EnvironmentBuffer))
            m_UpdateManager->SetEnvironment(m_EnvironmentGuid, m_EnvironmentResolution, m_EnvironmentBuffer);
        else
            m_UpdateManager->ClearEnvironment(m_EnvironmentGuid);
    }
    else
    {
        m_UpdateManager->ClearEnvironment(m_EnvironmentGuid);
    }
    m_UpdateManager->MarkAllChanged();
    // Stored even when the build failed, so another attempt waits until the state changes.
    m_EnvironmentState = state;
}

bool EnlightenRuntimeManager::BuildEnvironmentValues(int resolution, float* values)
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr &&
           BuildEnvironmentValues(GetGIEnvironment(*settings, settings->GetSun()), resolution, values);
}

// Fills the six faces in one of three ways: a rendered skybox, three ambient colours spread over
// the faces, or one flat colour. Returns false for a null buffer, a resolution below 1 or a failed
// sky render.
bool EnlightenRuntimeManager::BuildEnvironmentValues(const GIEnvironment& environment, int resolution, float* values)
{
    if (values == nullptr || resolution < 1)
        return false;
    Material* skybox = environment.skybox;
    // Skybox mode without a material does not fail; it falls through to the flat sky colour at the
    // end.
    if (environment.ambientMode == RenderSettings::kAmbientSkybox && skybox != nullptr)
        return RenderSkyboxEnvironment(resolution, *skybox, environment.sun, environment.ambientIntensity, values);
    if (environment.ambientMode == RenderSettings::kAmbientTrilight)
    {
        const ColorRGBAf equator = ScaleAmbientColor(environment.equator, environment.ambientIntensity);
        // In face order +X, -X, +Y, -Y, +Z, -Z: the sky colour goes to the top, the ground colour
        // to the bottom and the equator to the four sides. They stay in gamma space because
        // FillEnvironmentFace converts them.
        const ColorRGBAf faces[6] = {equator,
                                     equator,
                                     ScaleAmbientColor(environment.sky, environment.ambientIntensity),
                                     ScaleAmbientColor(environment.ground, environment.ambientIntensity),
                                     equator,
                                     equator};
        for (int face = 0; face < 6; ++face)
            FillEnvironmentFace(faces[face], face, resolution, values);
        return true;
    }
    // This path writes floats directly, so it converts to linear itself and does not round to
    // bytes.
    const ColorRGBAf flat = GammaToLinearRGB(ScaleAmbientColor(environment.sky, environment.ambientIntensity));
    // The float count divided by the floats per texel is the number of texels to fill, so one loop
    // needs no face or row arithmetic.
    const size_t texels = GIKit::GetEnvironmentFloatCount(resolution) / GIKit::kEnvironmentFloatsPerTexel;
    for (size_t i = 0; i < texels; ++i)
        std::memcpy(values + i * GIKit::kEnvironmentFloatsPerTexel, &flat, kEnvironmentTexelBytes);
    return true;
}

// --- Surface albedo and emission ----------------------------------------------

void EnlightenRuntimeManager::ProcessAlbedoRenderQueue()
{
    for (const GIKit::Guid& system : m_AlbedoRenderQueue)
        RenderSystemAlbedo(system);
    // The results above are ignored and the whole queue is emptied, so a system that failed is
    // rendered again only if it is queued again.
    m_AlbedoRenderQueue.clear();
}

bool EnlightenRuntimeManager::RenderSystemAlbedo(const GIKit::Guid& system)
{
    const GISettings settings = CurrentGISettings();
    // Emission is rendered only with real-time lightmaps on. With baked lightmaps off, surfaces
    // marked for baked emission are included as well.
    if (!RenderAlbedoAndEmission(system, settings.m_EnableRealtimeLightmaps, !settings.m_EnableBakedLightmaps))
        return false;
    // Only a system whose textures were fully rendered is queued for upload.
    InsertSortedGuid(m_AlbedoUploadQueue, system);
    return true;
}

// Renders the system's surfaces into the albedo and emission texels kept in its radiosity data.
// Nothing is sent to the kit here; IssueAlbedoUpdate does that.
bool EnlightenRuntimeManager::RenderAlbedoAndEmission(const GIKit::Guid& system, bool emission, bool allEmission)
{
    RadiosityData* data = m_RadiosityData.FindSystemData(FindSystemDataHash(GuidToHash(system)));
    if (data == nullptr)
        return false;
    uint8_t* albedo = RadiosityDataManager::GetAlbedoTextureData(*data);
    uint8_t* emissive = RadiosityDataManager::GetEmissiveTextureData(*data);
    int width = 0, height = 0;
    if (albedo == nullptr || emissive == nullptr || !RadiosityDataManager::GetAlbedoTextureSize(*data, width, height))
        return false;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    // Rendering goes to scratch memory first, so a failed pass leaves the texture it was meant for
    // as it was.
    auto* scratch = static_cast<uint8_t*>(AllocateWithLabel(bytes, 16, kMemTempAlloc));
    if (scratch == nullptr)
        return false;

    const EnlightenSceneMapping& mapping = GetSceneMapping();
    const int systemIndex = mapping.FindSystemIndex(GuidToHash(system));
    const EnlightenRendererInformation* renderers =
        systemIndex >= 0 ? mapping.GetRendererInformationOfSystem(systemIndex) : nullptr;
    // A system missing from the mapping gets a count of 0, and the passes below then run with an
    // empty list.
    const uint32_t rendererCount = renderers != nullptr ? mapping.GetRendererCountOfSystem(systemIndex) : 0;
    dynamic_array<MetaRendererRecord> records(kMemTempAlloc);
    for (uint32_t i = 0; i < rendererCount; ++i)
    {
        // Terrains have no component in this engine, so every record is a
        // mesh renderer's (or none) with its own UVs.
        MetaRendererRecord record;
        record.instanceID = renderers[i].renderer.GetInstanceID();
        record.lightmapST = EnlightenSceneMapping::ComputeDynamicLightmapST(nullptr, renderers[i]);
        records.push_back(record);
    }

    // Asks for twice the size in each direction, while scratch holds only width x height texels,
    // so the result has to come back reduced. For 64 x 32 the request is 128 x 64 and scratch has
    // 64 x 32 x 4 = 8192 bytes.
    bool rendered = RenderAlbedo(2 * width, 2 * height, records.data(), records.size(), scratch, 1, 1, kAlbedoMetaFlags,
                                 true, data->chartMap);
    if (rendered)
    {
        // Copied before emission is tried, so if that pass fails the albedo is already new while
        // the emission is still old.
        std::memcpy(albedo, scratch, bytes);
        const uint32_t emissionFlags = allEmission ? kMetaRealtimeEmission | kMetaBakedEmission : kMetaRealtimeEmission;
        // With emission off the texels are zeroed, so that light from an earlier render does not
        // linger; this still counts as success.
        if (!emission)
            std::memset(emissive, 0, bytes);
        else if ((rendered = RenderEmission(2 * width, 2 * height, records.data(), records.size(), scratch, 1, 1,
                                            emissionFlags, true, data->chartMap)))
            std::memcpy(emissive, scratch, bytes);
    }
    FreeWithLabel(scratch, kMemTempAlloc);
    return rendered;
}

// Passes the kit pointers to the texel buffers in the system's radiosity data, not copies made
// here.
bool EnlightenRuntimeManager::IssueAlbedoUpdate(const GIKit::Guid& system)
{
    RadiosityData* data = m_RadiosityData.FindSystemData(FindSystemDataHash(GuidToHash(system)));
    if (data == nullptr || m_UpdateManager == nullptr)
        return false;
    GIKit::SystemAlbedoData albedo;
    albedo.albedo = RadiosityDataManager::GetAlbedoTextureData(*data);
    albedo.emission = RadiosityDataManager::GetEmissiveTextureData(*data);
    albedo.inputScale = kAlbedoInputScale;
    m_UpdateManager->SetParameter(system, &GIKit::CpuSystem::SetAlbedoData, albedo);
    return true;
}

// Writes one emission colour into the texels of a single renderer instance, without rendering its
// surfaces again. It changes only the texture memory; handing that to the kit is a separate step.
bool EnlightenRuntimeManager::UpdateRendererEmission(const Hash128& instanceHash, RadiosityData* data,
                                                     const ColorRGBAf& color)
{
    int width = 0, height = 0;
    if (data == nullptr || !RadiosityDataManager::GetAlbedoTextureSize(*data, width, height))
        return false;
    uint8_t* emissive = RadiosityDataManager::GetEmissiveTextureData(*data);
    if (emissive == nullptr || data->materialData == nullptr)
        return false;
    const int workspaceSize = GIKit::CalcMaterialGuidsLookupWorkspaceSize(data->materialData);
    // A negative size signals an error and must be caught here, since the cast to size_t would
    // turn it into a huge request.
    if (workspaceSize < 0)
        return false;
    void* workspace = AllocateWithLabel(size_t(workspaceSize), 8, kMemTempAlloc);
    if (workspace == nullptr)
        return false;
    // The incoming colour is in gamma space, while the emission is handed over linear.
    const ColorRGBAf linear = GammaToLinearRGB(color);
    GIKit::MaterialColors colors;
    std::fill(std::begin(colors.inputScale), std::end(colors.inputScale), kAlbedoInputScale);
    std::fill(std::begin(colors.emissionScale), std::end(colors.emissionScale), kAlbedoInputScale);
    std::memcpy(colors.emission, &linear, sizeof(colors.emission));
    // An identifier with all bits set is passed for both remaining selectors, leaving the instance
    // hash to pick the texels.
    const GIKit::Guid everything{~uint64_t(0), ~uint64_t(0)};
    // Null stands in the albedo's place, so only the emission buffer is handed over for writing.
    const bool updated =
        GIKit::UpdateMaterialInAlbedoTextures(data->materialData, nullptr, emissive, width, height,
                                              HashToGuid(instanceHash), everything, everything, colors, workspace);
    FreeWithLabel(workspace, kMemTempAlloc);
    return updated;
}
