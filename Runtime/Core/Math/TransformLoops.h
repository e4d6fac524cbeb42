#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Loops that apply one matrix to many vectors or vertices, or multiply arrays
// of matrices. None of them allocates, locks or reports: the caller
// guarantees sizes, strides and counts.

// Point transform: column 3 + column 0 * x + column 1 * y + column 2 * z; the
// direction transform leaves out column 3. Neither normalises. Each element is
// read completely before its output is written, so input and output may
// coincide when their strides are equal. count <= 0 does nothing.
void MultiplyVectors3x3(const Matrix4x4f& matrix, const Vector3f* input, Vector3f* output, int count);
void TransformDirections3x3(const Matrix4x4f& matrix, const void* input, std::size_t inputStride, void* output,
                            std::size_t outputStride, int count);
void TransformPoints3x4(const Matrix4x4f& matrix, const void* input, std::size_t inputStride, void* output,
                        std::size_t outputStride, int count);

// Skin influence records, one per vertex (a single bone is a plain int32 index).
struct BoneInfluence2
{
    float weight[2];
    std::int32_t boneIndex[2];
};

struct BoneInfluence
{
    float weight[4];
    std::int32_t boneIndex[4];
};

// Packed float vertex layouts: position; position, normal; position, normal,
// tangent (x, y, z, w).
enum VertexLayout
{
    kVertexLayoutP = 0,
    kVertexLayoutPN = 1,
    kVertexLayoutPNT = 2,
    kVertexLayoutCount = 3,
};

// Bytes of other channels (colours, texture coordinates) that the strided
// transform copies per vertex: 0, 4, ..., 20.
constexpr int kTransformVerticesMaxExtraBytes = 20;
constexpr int kTransformVerticesExtraVariants = kTransformVerticesMaxExtraBytes / 4 + 1;

constexpr int GetTransformVerticesStridedIndex(VertexLayout layout, int extraBytes)
{
    return layout * kTransformVerticesExtraVariants + extraBytes / 4;
}

// Per source vertex writes, packed: the transformed position, the transformed
// normal (the three floats after the position), extraBytes copied from the
// other-channels source, the tangent (xyz transformed, w copied). All sources
// advance by sourceStride; the range must be a whole number of vertices.
using TransformVerticesStridedFunction = void (*)(const void* sourceBegin, const void* sourceEnd,
                                                  const void* otherChannels, const Matrix4x4f& matrix,
                                                  void* destination, std::size_t sourceStride, const void* tangents);

// Sprite vertices: position (3 floats) and texture coordinate (2 floats) in,
// per variant out: position, colour, uv (24 bytes); position, normal, colour,
// uv (36); position, normal, colour, uv, tangent (52). The normal is minus
// column 2 of the matrix, the tangent column 0 with w = -1.
enum SpriteVertexVariant
{
    kSpriteVertexPlain = 0,
    kSpriteVertexNormal = 1,
    kSpriteVertexNormalTangent = 2,
    kSpriteVertexVariantCount = 3,
};

using TransformSpriteVerticesFunction = void (*)(const void* sourceBegin, const void* sourceEnd,
                                                 const Matrix4x4f& matrix, void* destination, ColorRGBA32 color);

// Blends the bone matrices of each vertex by its weights (used as given, not
// normalised) and transforms the vertex by the result. Source and destination
// share the layout; influences advance one record per vertex.
enum SkinBoneCount
{
    kSkinOneBone = 0,
    kSkinTwoBones = 1,
    kSkinFourBones = 2,
    kSkinBoneCountVariants = 3,
};

using SkinVerticesFunction = void (*)(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd,
                                      const void* influences, void* destination);

using TransformVerticesStridedTable =
    std::array<TransformVerticesStridedFunction, kVertexLayoutCount * kTransformVerticesExtraVariants>;
using TransformSpriteVerticesTable = std::array<TransformSpriteVerticesFunction, kSpriteVertexVariantCount>;
using SkinVerticesTable = std::array<std::array<SkinVerticesFunction, kVertexLayoutCount>, kSkinBoneCountVariants>;

// The portable forms, which define the results.
namespace TransformLoopsGeneric
{
// out[i] = a[i] * b[i].
void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count);
// out[i] = (base * a[i]) * b[i]; out may be a.
void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                                    int count);
extern const TransformVerticesStridedTable TransformVerticesStrided;
extern const TransformSpriteVerticesTable TransformSpriteVertices;
extern const SkinVerticesTable SkinVertices;
} // namespace TransformLoopsGeneric

#if defined(__SSE2__)
// Four floats per register; the same outputs as the portable forms, bit for bit.
namespace TransformLoopsSSE
{
void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count);
void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                                    int count);
extern const TransformVerticesStridedTable TransformVerticesStrided;
extern const TransformSpriteVerticesTable TransformSpriteVertices;
extern const SkinVerticesTable SkinVertices;
} // namespace TransformLoopsSSE
namespace TransformLoops = TransformLoopsSSE;
#else
namespace TransformLoops = TransformLoopsGeneric;
#endif

// The fastest form on this machine. The sprite routines stay qualified
// (TransformLoops::TransformSpriteVertices) because the mesh code's sprite
// batching owns the unqualified name.
using TransformLoops::MultiplyMatrixArray4x4;
using TransformLoops::MultiplyMatrixArrayWithBase4x4;
using TransformLoops::SkinVertices;
using TransformLoops::TransformVerticesStrided;
