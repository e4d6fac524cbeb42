#pragma once

#include "Runtime/Core/Math/Color.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

class Matrix4x4f;
struct DynamicBatchMeshData;
struct DynamicBatchPiece;

// Writes vertexCount vertices of a mesh, from its firstVertex on, stride
// bytes apart, holding the channels of the mask, with positions, normals and
// tangents transformed by the matrix. Supplied by the code that owns the
// vertices: the device cannot read them itself.
using DynamicBatchMeshWriter = void (*)(const DynamicBatchMeshData& data, void* destination, const Matrix4x4f& matrix,
                                        uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask,
                                        uint32_t stride, uint32_t transformFlags);

// Writes the vertices of all the pieces and their indices (counting from 0
// at the first vertex written), stride bytes apart in the mask's layout;
// returns how many objects they came from. The words are the pieces' instance
// records, as their owner defines them.
using DynamicBatchCombineFunction = uint32_t (*)(void* vertices, uint16_t* indices, const DynamicBatchPiece* pieces,
                                                 uint32_t pieceCount, const uint32_t* words, size_t wordCount,
                                                 uint32_t channelMask, uint32_t stride);

// Arguments of a writer kept inline, so that the record can be copied whole
// (a threaded device copies it into its command). What they point to stays
// alive until the device has drawn the batch.
template<size_t Size>
struct DynamicBatchArguments
{
    alignas(8) uint8_t bytes[Size] = {};

    template<class T>
    void Set(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= Size);
        std::memcpy(bytes, &value, sizeof(T));
    }
    template<class T>
    T Get() const
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= Size);
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
};

// The vertex data of a mesh appended with GfxDevice::DynamicBatchMesh.
struct DynamicBatchMeshData
{
    DynamicBatchMeshWriter write = nullptr;
    DynamicBatchArguments<88> arguments;
};
static_assert(sizeof(DynamicBatchMeshData) == 96);

// One of the pre-built pieces appended with GfxDevice::DynamicBatchVertices;
// the combine routine of the first piece writes them all.
struct DynamicBatchPiece
{
    DynamicBatchCombineFunction combine = nullptr;
    DynamicBatchArguments<72> arguments;
};
static_assert(sizeof(DynamicBatchPiece) == 80);

// A sprite's source vertex as GfxDevice::DynamicBatchIndices reads it:
// position and first texture coordinate.
struct DynamicBatchSpriteVertex
{
    float position[3];
    float uv[2];
};
static_assert(sizeof(DynamicBatchSpriteVertex) == 20);
