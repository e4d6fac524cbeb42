#pragma once

#include "Platform/GI/GIKitObjects.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace GIKit
{
// A unit value as a byte: 0 for anything not above 0 (NaN included), 255
// from 1 on.
inline uint8_t UnitToByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return uint8_t(value * 255.0f + 0.5f);
}

// The kit's light types.
constexpr int32_t kSpotInputLight = 0;
constexpr int32_t kPointInputLight = 1;
constexpr int32_t kDirectionalInputLight = 2;

// The falloff table a point or spot light carries: its attenuation at 16
// distances from the light, given as shares of its range from the range
// down to the light itself. Entry 0 stands for everything beyond the range.
// The kit interpolates linearly between neighbouring entries.
constexpr int kLightFalloffTableSize = 16;
inline constexpr float kLightFalloffSampleDistances[kLightFalloffTableSize] = {
    1.0f,  1.0f,       0.68138516f, 0.5345225f, 0.44320264f, 0.37796447f,  0.32732683f,  0.2857143f,
    0.25f, 0.2182179f, 0.18898223f, 0.1611646f, 0.13363062f, 0.104828484f, 0.071428575f, 0.0f};
// Made by the kit's constructor: no light anywhere but at the light itself.
struct LightFalloffTable
{
    float entries[kLightFalloffTableSize] = {};
    LightFalloffTable() { entries[kLightFalloffTableSize - 1] = 1.0f; }
};
// The attenuation at a distance of `share` times the range (0 up to 1).
float EvaluateLightFalloff(const float (&entries)[kLightFalloffTableSize], float share);

// A light source as the kit reads it (160 bytes); what the engine leaves
// unfilled stays zero.
struct InputLight
{
    // 0 spot, 1 point, 2 directional; -1 for none.
    int32_t type = -1;
    uint8_t enabled = 0;
    uint8_t reserved0[11] = {};
    // x, y, z, 1.
    float position[4] = {};
    // The forward axis and 0; zero for a point light.
    float direction[4] = {};
    uint8_t reserved1[32] = {};
    // Linear r, g, b and the unconverted alpha, all times the intensity.
    float color[4] = {};
    int32_t falloffModel = 0;
    float range = 0.0f;
    // Spot lights: the full cone angle, and the angle within which the
    // cone's edge falls off; radians.
    float coneAngle = 0.0f;
    float falloffConeAngle = 0.0f;
    uint8_t reserved2[24] = {};
    // kLightFalloffTableSize entries, read when the light's command runs;
    // none gives a point or spot light no falloff within its range.
    const float* falloffTable = nullptr;
    uint8_t reserved3[16] = {};
};
static_assert(sizeof(InputLight) == 160 && offsetof(InputLight, position) == 16 && offsetof(InputLight, color) == 80 &&
                  offsetof(InputLight, falloffModel) == 96 && offsetof(InputLight, falloffTable) == 136,
              "the kit reads the light record by these offsets");

// The four values that go with a light into the kit, carried as given.
struct LightOptions
{
    int32_t values[4] = {1, 0, 0, 1};
};

// A system's surface input: its albedo and emission images (RGBA bytes of
// the system's albedo size), which the update manager copies when they are
// set.
struct SystemAlbedoData
{
    uint64_t reserved0 = 0;
    const uint8_t* albedo = nullptr;
    const uint8_t* emission = nullptr;
    float inputScale = 0.0f;
    uint32_t reserved1 = 0;
};
static_assert(sizeof(SystemAlbedoData) == 32, "the kit copies the record whole");

// Sky lighting: 6 faces (+X, -X, +Y, -Y, +Z, -Z) of resolution x resolution
// texels, row by row, each r, g, b, 1 in linear space.
constexpr int kEnvironmentFaceCount = 6;
constexpr int kEnvironmentFloatsPerTexel = 4;
constexpr size_t GetEnvironmentFloatCount(int resolution)
{
    return size_t(kEnvironmentFaceCount) * size_t(resolution) * size_t(resolution) * kEnvironmentFloatsPerTexel;
}

// A system's albedo material data: its first data block holds the number of
// instances (signed 32-bit), then per instance its identifier and the
// rectangle of albedo texels it covers (x, y, width, height, signed 32-bit).
constexpr size_t kMaterialInstanceBytes = 32;

// What a material update writes: colours in linear space, 0 to 1 per byte.
struct MaterialColors
{
    float inputScale[4] = {};
    float albedo[4] = {};
    float emission[4] = {};
    float transparency[4] = {};
    float emissionScale[4] = {};
};

// The bytes of workspace a material update over the data needs; -1 for data
// whose instance list does not fit its block.
int CalcMaterialGuidsLookupWorkspaceSize(const TextureAlbedoWorkspaceMaterialData* materialData);

// Writes the colours into the texels of every instance of the data with that
// identifier, clipped to the images (width x height RGBA bytes; a null image
// is skipped). An identifier with all bits set matches every instance; the
// mesh and material identifiers only narrow instances the data tags with
// them, which this data does not. False for missing data or workspace, or
// data whose instance list does not fit its block.
bool UpdateMaterialInAlbedoTextures(const TextureAlbedoWorkspaceMaterialData* materialData, uint8_t* albedo,
                                    uint8_t* emission, int width, int height, const Guid& instanceGuid,
                                    const Guid& meshGuid, const Guid& materialGuid, const MaterialColors& colors,
                                    void* workspace);

// A copy of a system's input lighting, made from the kit's allocator: one
// r, g, b, a colour per input point of the system's workspace, in its order.
class InputLightingBuffer
{
public:
    explicit InputLightingBuffer(std::vector<float> colors) : m_Colors(std::move(colors)) {}
    // Destroys the buffer and gives its memory back to the kit's allocator.
    void Release();
    int GetPointCount() const { return int(m_Colors.size() / 4); }
    // Null for a point the buffer does not hold.
    const float* GetColor(int point) const;

private:
    std::vector<float> m_Colors;
};

// What the command that copies a system's input lighting needs: the system
// and the place that receives the copy.
struct CopyInputLightingBufferInfo
{
    Guid systemId;
    InputLightingBuffer** destination = nullptr;
};

// The point of the workspace with its colour in the buffer; false for an
// index outside the workspace's points or the buffer's.
bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, InputWorkspaceLitDebugPoint& lit, int index,
                                    const InputLightingBuffer* buffer);
} // namespace GIKit
