#pragma once

#include <cstdint>

class Matrix4x4f;

// One piece appended to a dynamic batch: its 16-bit indices, the range of its
// vertices they refer to, and the writer of those vertices, which the code
// owning the vertex data supplies.
class DynamicBatchSource
{
public:
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;

    // Writes vertexCount vertices, stride bytes apart, holding the channels
    // of the mask, with positions, normals and tangents transformed by the
    // matrix. Returns how many objects the vertices came from.
    virtual uint32_t WriteVertices(void* destination, const Matrix4x4f& matrix, uint32_t channelMask,
                                   uint32_t stride) const = 0;

protected:
    ~DynamicBatchSource() = default;
};
