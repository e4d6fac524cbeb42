/*
 * Portable scalar loops that run one matrix, or a blend of bone matrices, over arrays of vertices.
 * Vertices are handled as raw bytes: the helpers load three floats, transform them and return the
 * advanced output pointer, so a packed loop writes its stream by chaining stores. Template
 * parameters fix the layout, the extra bytes and the influence record, and the tables at the end
 * hold one instantiation per combination for callers to pick by index. No state is kept between
 * calls. The order of the float operations is part of the result, because the SSE forms repeat it.
 */
#include "Runtime/Core/Math/TransformLoops.h"

#include <cstring>
#include <utility>

namespace
{
using Byte = std::uint8_t;

// Goes through memcpy, so p needs no particular alignment. The fixed offsets of 12 in the loops
// below rely on Vector3f being exactly three packed floats.
Vector3f LoadVector3(const Byte* p)
{
    Vector3f v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// The returned address is where the next field goes. The packed loops depend on it, while
// TransformStrided ignores it and steps by its own stride.
Byte* StoreVector3(Byte* p, const Vector3f& v)
{
    std::memcpy(p, &v, sizeof(v));
    return p + sizeof(v);
}

Byte* StoreFloat(Byte* p, float value)
{
    std::memcpy(p, &value, sizeof(value));
    return p + sizeof(value);
}

Byte* CopyBytes(Byte* destination, const Byte* source, std::size_t size)
{
    std::memcpy(destination, source, size);
    return destination + size;
}

// The summation order is shared with the vectorised forms so that both give
// the same bits.
Vector3f TransformDirection(const Matrix4x4f& m, const Vector3f& v)
{
    // Elements are stored column by column, so the x result uses elements 0, 4 and 8. With columns
    // (2, 0, 0), (0, 1, 0) and (0, 0, 1), the vector (3, 5, 7) becomes (6, 5, 7).
    return {(m[0] * v.x + m[4] * v.y) + m[8] * v.z, (m[1] * v.x + m[5] * v.y) + m[9] * v.z,
            (m[2] * v.x + m[6] * v.y) + m[10] * v.z};
}

// The translation is added after the three products are summed; adding it earlier could change the
// last bits. The bottom row (elements 3, 7, 11 and 15) is not read, so there is no division by w.
Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& v)
{
    const Vector3f d = TransformDirection(m, v);
    return {d.x + m[12], d.y + m[13], d.z + m[14]};
}

// xyz transformed, w copied.
Byte* StoreTransformedTangent(Byte* destination, const Matrix4x4f& m, const Byte* tangent)
{
    destination = StoreVector3(destination, TransformDirection(m, LoadVector3(tangent)));
    return CopyBytes(destination, tangent + 12, 4);
}

// The transform returns its result by value, so an element is fully read before it is written.
// That makes in-place use work only with equal strides: from the same address with input stride 12
// and output stride 24, element 1 would be written at byte 24, over input element 2 before it is
// read.
template<class Transform>
void TransformStrided(const void* input, std::size_t inputStride, void* output, std::size_t outputStride, int count,
                      Transform transform)
{
    const Byte* src = static_cast<const Byte*>(input);
    Byte* dst = static_cast<Byte*>(output);
    for (int i = 0; i < count; ++i, src += inputStride, dst += outputStride)
        StoreVector3(dst, transform(LoadVector3(src)));
}

// With layout PNT and 8 extra bytes a vertex takes 12 + 12 + 8 + 16 = 48 output bytes, whatever
// the source stride. The channel and tangent pointers are neither read nor advanced in variants
// that do not use them. An empty range writes nothing; stride must not be zero for a non-empty
// one, or the loop never ends.
template<int kLayout, int kExtraBytes>
void TransformVerticesStridedImpl(const void* sourceBegin, const void* sourceEnd, const void* otherChannels,
                                  const Matrix4x4f& m, void* destination, std::size_t stride, const void* tangents)
{
    const Byte* src = static_cast<const Byte*>(sourceBegin);
    const Byte* end = static_cast<const Byte*>(sourceEnd);
    const Byte* other = static_cast<const Byte*>(otherChannels);
    const Byte* tangent = static_cast<const Byte*>(tangents);
    Byte* dst = static_cast<Byte*>(destination);
    for (; src < end; src += stride)
    {
        dst = StoreVector3(dst, TransformPoint(m, LoadVector3(src)));
        if constexpr (kLayout != kVertexLayoutP)
            dst = StoreVector3(dst, TransformDirection(m, LoadVector3(src + 12)));
        if constexpr (kExtraBytes > 0)
        {
            dst = CopyBytes(dst, other, kExtraBytes);
            // Advances by the whole source stride, not by the bytes copied, because these channels
            // are interleaved with the same spacing as the positions.
            other += stride;
        }
        if constexpr (kLayout == kVertexLayoutPNT)
        {
            dst = StoreTransformedTangent(dst, m, tangent);
            tangent += stride;
        }
    }
}

// Undoes GetTransformVerticesStridedIndex for each slot. Layout PN with 8 extra bytes has index 1
// * 6 + 2 = 8, and slot 8 gives back 8 / 6 = 1 and (8 % 6) * 4 = 8.
template<std::size_t... kIndex>
constexpr TransformVerticesStridedTable MakeTransformVerticesStridedTable(std::index_sequence<kIndex...>)
{
    return {&TransformVerticesStridedImpl<kIndex / kTransformVerticesExtraVariants,
                                          (kIndex % kTransformVerticesExtraVariants) * 4>...};
}

template<int kVariant>
void TransformSpriteVerticesImpl(const void* sourceBegin, const void* sourceEnd, const Matrix4x4f& m, void* destination,
                                 ColorRGBA32 color)
{
    constexpr std::size_t kSourceStride = 20;
    // Neither vector depends on the vertex, so both are built once. They are not normalised, so
    // any scale in the matrix carries over to them.
    const Vector3f normal(-m[8], -m[9], -m[10]);
    const Vector3f tangent(m[0], m[1], m[2]);
    const Byte* src = static_cast<const Byte*>(sourceBegin);
    const Byte* end = static_cast<const Byte*>(sourceEnd);
    Byte* dst = static_cast<Byte*>(destination);
    for (; src < end; src += kSourceStride)
    {
        dst = StoreVector3(dst, TransformPoint(m, LoadVector3(src)));
        if constexpr (kVariant != kSpriteVertexPlain)
            dst = StoreVector3(dst, normal);
        dst = CopyBytes(dst, reinterpret_cast<const Byte*>(&color), sizeof(color));
        dst = CopyBytes(dst, src + 12, 8);
        if constexpr (kVariant == kSpriteVertexNormalTangent)
            dst = StoreFloat(StoreVector3(dst, tangent), -1.0f);
    }
}

void BlendBones(const Matrix4x4f* bones, const std::int32_t* index, Matrix4x4f& out)
{
    out = bones[index[0]];
}

// With weights 0.75 and 0.25 and x translations 4 and 8, the blended translation is 3 + 2 = 5.
// Both indices are used even when a weight is zero, so both must be valid.
void BlendBones(const Matrix4x4f* bones, const BoneInfluence2* influence, Matrix4x4f& out)
{
    const Matrix4x4f& b0 = bones[influence->boneIndex[0]];
    const Matrix4x4f& b1 = bones[influence->boneIndex[1]];
    const float* w = influence->weight;
    for (int e = 0; e < 16; ++e)
        out[e] = w[0] * b0[e] + w[1] * b1[e];
}

void BlendBones(const Matrix4x4f* bones, const BoneInfluence* influence, Matrix4x4f& out)
{
    const Matrix4x4f& b0 = bones[influence->boneIndex[0]];
    const Matrix4x4f& b1 = bones[influence->boneIndex[1]];
    const Matrix4x4f& b2 = bones[influence->boneIndex[2]];
    const Matrix4x4f& b3 = bones[influence->boneIndex[3]];
    const float* w = influence->weight;
    for (int e = 0; e < 16; ++e)
        out[e] = ((w[0] * b0[e] + w[1] * b1[e]) + w[2] * b2[e]) + w[3] * b3[e];
}

template<class Influence, int kLayout>
void SkinVerticesImpl(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const void* influences,
                      void* destination)
{
    // The packed size of each layout: 12 for the position, 12 more for the normal, 16 more for the
    // tangent.
    constexpr std::size_t kStride = kLayout == kVertexLayoutP ? 12 : kLayout == kVertexLayoutPN ? 24 : 40;
    const Byte* src = static_cast<const Byte*>(sourceBegin);
    const Byte* end = static_cast<const Byte*>(sourceEnd);
    const Influence* influence = static_cast<const Influence*>(influences);
    Byte* dst = static_cast<Byte*>(destination);
    for (; src < end; src += kStride, ++influence)
    {
        Matrix4x4f m;
        BlendBones(bones, influence, m);
        // Read the whole vertex first so that skinning in place works.
        const Vector3f position = LoadVector3(src);
        const Vector3f normal = kLayout != kVertexLayoutP ? LoadVector3(src + 12) : Vector3f();
        // Filled and used only for layout PNT. Being a local copy, it also keeps the memcpy of w
        // from having the same source and destination when skinning in place.
        Byte tangent[16];
        if constexpr (kLayout == kVertexLayoutPNT)
            std::memcpy(tangent, src + 24, sizeof(tangent));

        dst = StoreVector3(dst, TransformPoint(m, position));
        if constexpr (kLayout != kVertexLayoutP)
            dst = StoreVector3(dst, TransformDirection(m, normal));
        if constexpr (kLayout == kVertexLayoutPNT)
            dst = StoreTransformedTangent(dst, m, tangent);
    }
}

// The order must follow the values of VertexLayout, which index the row.
template<class Influence>
constexpr std::array<SkinVerticesFunction, kVertexLayoutCount> MakeSkinVerticesRow()
{
    return {&SkinVerticesImpl<Influence, kVertexLayoutP>, &SkinVerticesImpl<Influence, kVertexLayoutPN>,
            &SkinVerticesImpl<Influence, kVertexLayoutPNT>};
}
} // namespace

void MultiplyVectors3x3(const Matrix4x4f& matrix, const Vector3f* input, Vector3f* output, int count)
{
    TransformDirections3x3(matrix, input, sizeof(Vector3f), output, sizeof(Vector3f), count);
}

void TransformDirections3x3(const Matrix4x4f& matrix, const void* input, std::size_t inputStride, void* output,
                            std::size_t outputStride, int count)
{
    TransformStrided(input, inputStride, output, outputStride, count,
                     [&matrix](const Vector3f& v) { return TransformDirection(matrix, v); });
}

void TransformPoints3x4(const Matrix4x4f& matrix, const void* input, std::size_t inputStride, void* output,
                        std::size_t outputStride, int count)
{
    TransformStrided(input, inputStride, output, outputStride, count,
                     [&matrix](const Vector3f& v) { return TransformPoint(matrix, v); });
}

namespace TransformLoopsGeneric
{
void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count)
{
    for (int i = 0; i < count; ++i)
        MultiplyMatrices4x4(a[i], b[i], out[i]);
}

void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                                    int count)
{
    for (int i = 0; i < count; ++i)
    {
        // The first product goes to a local, so a[i] has been used up before out[i] is written;
        // this is what allows out to be a.
        Matrix4x4f baseTimesA;
        MultiplyMatrices4x4(base, a[i], baseTimesA);
        MultiplyMatrices4x4(baseTimesA, b[i], out[i]);
    }
}

const TransformVerticesStridedTable TransformVerticesStrided =
    MakeTransformVerticesStridedTable(std::make_index_sequence<std::tuple_size_v<TransformVerticesStridedTable>>());

const TransformSpriteVerticesTable TransformSpriteVertices = {&TransformSpriteVerticesImpl<kSpriteVertexPlain>,
                                                              &TransformSpriteVerticesImpl<kSpriteVertexNormal>,
                                                              &TransformSpriteVerticesImpl<kSpriteVertexNormalTangent>};

// Rows follow SkinBoneCount. The row also decides how far the influence pointer moves per vertex:
// 4, 16 or 32 bytes.
const SkinVerticesTable SkinVertices = {MakeSkinVerticesRow<std::int32_t>(), MakeSkinVerticesRow<BoneInfluence2>(),
                                        MakeSkinVerticesRow<BoneInfluence>()};
} // namespace TransformLoopsGeneric
