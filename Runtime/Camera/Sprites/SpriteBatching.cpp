/*
 * Turns a sprite's mesh into the interleaved vertices and 16-bit indices that a draw reads. The
 * three functions share one mask: GetSpriteChannelMask derives it from the shader's channels,
 * GetSpriteVertexStride sizes a vertex from it, and TransformSpriteVertices writes exactly those
 * channels, so a change to one needs a change to the others.
 */
#include "Runtime/Camera/Sprites/SpriteBatching.h"

#include "Runtime/Graphics/Sprites/Sprite.h"

#include <cstring>

namespace
{
constexpr uint32_t kNormalBit = 1u << kShaderChannelNormal;
constexpr uint32_t kTangentBit = 1u << kShaderChannelTangent;

// Copies bytes, so the destination needs no alignment, and returns the position just after them.
template<class T>
uint8_t* Put(uint8_t* destination, const T& value)
{
    std::memcpy(destination, &value, sizeof(T));
    return destination + sizeof(T);
}
} // namespace

uint32_t GetSpriteChannelMask(uint32_t shaderChannels)
{
    uint32_t mask = 1u << kShaderChannelVertex | 1u << kShaderChannelColor | 1u << kShaderChannelTexCoord0;
    if (shaderChannels & kNormalBit)
        mask |= kNormalBit | (shaderChannels & kTangentBit);
    return mask;
}

uint32_t GetSpriteVertexStride(uint32_t mask)
{
    // Gives 24 bytes for the plain layout, 36 with a normal and 52 with a tangent too.
    return 12 + 4 + 8 + (mask & kNormalBit ? 12 : 0) + (mask & kTangentBit ? 16 : 0);
}

void TransformSpriteVertices(uint8_t* destVertices, uint16_t* destIndices, uint32_t mask, const Matrix4x4f& matrix,
                             const SpriteVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                             ColorRGBA32 color, int firstVertex)
{
    const bool normals = (mask & kNormalBit) != 0;
    const bool tangents = normals && (mask & kTangentBit) != 0;
    const Vector3f axisZ = matrix.GetAxisZ();
    // A sprite is flat and faces along its negative Z axis, so one normal and one tangent serve
    // all its vertices.
    const Vector3f normal(-axisZ.x, -axisZ.y, -axisZ.z);
    const Vector3f axisX = matrix.GetAxisX();
    const float tangent[4] = {axisX.x, axisX.y, axisX.z, -1.0f};
    for (int i = 0; i < vertexCount; ++i)
    {
        const Vector3f& p = vertices[i].pos;
        const Vector3f position(
            matrix.Get(0, 0) * p.x + matrix.Get(0, 1) * p.y + matrix.Get(0, 2) * p.z + matrix.Get(0, 3),
            matrix.Get(1, 0) * p.x + matrix.Get(1, 1) * p.y + matrix.Get(1, 2) * p.z + matrix.Get(1, 3),
            matrix.Get(2, 0) * p.x + matrix.Get(2, 1) * p.y + matrix.Get(2, 2) * p.z + matrix.Get(2, 3));
        destVertices = Put(destVertices, position);
        if (normals)
            destVertices = Put(destVertices, normal);
        destVertices = Put(destVertices, color);
        destVertices = Put(destVertices, vertices[i].uv);
        if (tangents)
            destVertices = Put(destVertices, tangent);
    }
    // With firstVertex 4, indices 0, 1, 2 become 4, 5, 6; the sum must stay below 65536.
    for (int i = 0; i < indexCount; ++i)
        destIndices[i] = uint16_t(indices[i] + firstVertex);
}
