#pragma once

#include <cstdint>

// The vertex channels of a mesh: 0 position, 1 normal, 2 colour, 3 to 6
// texture coordinates 0 to 3, 7 tangent; masks use bit c for channel c.
enum ShaderChannel
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTexCoord2 = 5,
    kShaderChannelTexCoord3 = 6,
    kShaderChannelTangent = 7,
    kShaderChannelCount = 8,
};

// Component formats, in the order of the back ends' vertex-type tables.
enum VertexComponentFormat : uint8_t
{
    kVertexFormatFloat = 0,
    kVertexFormatFloat16 = 1,
    kVertexFormatColor = 2,
    kVertexFormatSInt8 = 3,
    kVertexFormatUInt32 = 4,
    kVertexFormatCount = 5,
};

// Where one channel's data lies; a component count of 0 means the mesh has
// no such channel.
struct VertexChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;
};

// A mesh's vertex layout, the key of the device's vertex declarations: two
// layouts are the same declaration exactly when their bytes are equal.
struct VertexChannelLayout
{
    VertexChannelInfo channels[kShaderChannelCount];
};
static_assert(sizeof(VertexChannelLayout) == 32);
