/*
 * Does the work of the portable tables and matrix array products with SSE registers, one matrix
 * column per register. A vector is transformed by spreading each component over a register,
 * multiplying it by its column and summing in the same order as the scalar code, which keeps the
 * bits equal. The strided and sprite loops load their matrix once per call, while skinning blends
 * a new set of columns for each vertex. Stores return the next output address, so fields are
 * written packed, and the tables at the end have the same index order as the portable ones.
 */
#include "Runtime/Core/Math/TransformLoops.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstring>
#include <utility>

namespace
{
using Byte = std::uint8_t;

// A matrix held in four registers, one column each.
struct Columns
{
    __m128 c0;
    __m128 c1;
    __m128 c2;
    __m128 c3;
};

// Unaligned loads, so the matrices in a caller's array need no 16-byte alignment. The offsets 0,
// 4, 8 and 12 are the starts of the four columns.
Columns LoadColumns(const Matrix4x4f& m)
{
    return {_mm_loadu_ps(m.m_Data), _mm_loadu_ps(m.m_Data + 4), _mm_loadu_ps(m.m_Data + 8),
            _mm_loadu_ps(m.m_Data + 12)};
}

void StoreColumns(const Columns& m, Matrix4x4f& out)
{
    _mm_storeu_ps(out.m_Data, m.c0);
    _mm_storeu_ps(out.m_Data + 4, m.c1);
    _mm_storeu_ps(out.m_Data + 8, m.c2);
    _mm_storeu_ps(out.m_Data + 12, m.c3);
}

float LoadFloat(const Byte* p)
{
    float value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

// Reads exactly 12 bytes, one float at a time. A four-float load would run past the end of the
// buffer on the last vertex of a position-only stream. Lane 3 of the result comes from the
// matrix's bottom row and has no use: Store3 drops it and TransformTangent replaces it.
__m128 TransformDirection(const Columns& m, const Byte* v)
{
    __m128 r = _mm_mul_ps(m.c0, _mm_set1_ps(LoadFloat(v)));
    r = _mm_add_ps(r, _mm_mul_ps(m.c1, _mm_set1_ps(LoadFloat(v + 4))));
    return _mm_add_ps(r, _mm_mul_ps(m.c2, _mm_set1_ps(LoadFloat(v + 8))));
}

// Column 3 is added last, as in the scalar form; another grouping could round differently.
__m128 TransformPoint(const Columns& m, const Byte* v)
{
    return _mm_add_ps(TransformDirection(m, v), m.c3);
}

// Stores lanes 0 to 2 only, so nothing is written past the field.
Byte* Store3(Byte* p, __m128 v)
{
    // Writes lanes 0 and 1 as 8 bytes; the next line moves lane 2 down to lane 0 and writes it as
    // the last 4. A full 16-byte store would spill 4 bytes past the field, which on the last
    // vertex may be past the buffer, and when skinning in place would damage source data not read
    // yet.
    _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
    _mm_store_ss(reinterpret_cast<float*>(p + 8), _mm_movehl_ps(v, v));
    return p + 12;
}

Byte* Store4(Byte* p, __m128 v)
{
    _mm_storeu_ps(reinterpret_cast<float*>(p), v);
    return p + 16;
}

Byte* CopyBytes(Byte* destination, const void* source, std::size_t size)
{
    std::memcpy(destination, source, size);
    return destination + size;
}

// The transformed xyz with the source's w in lane 3.
__m128 TransformTangent(const Columns& m, const Byte* tangent)
{
    const __m128 xyz = TransformDirection(m, tangent);
    const __m128 w = _mm_set1_ps(LoadFloat(tangent + 12));
    // Lanes (xyz.z, xyz.z, w, w) then (x, y, z, w).
    const __m128 zw = _mm_shuffle_ps(xyz, w, _MM_SHUFFLE(0, 0, 2, 2));
    // Takes lanes 0 and 1 of xyz, then lanes 0 and 2 of zw. For xyz = (1, 2, 3, 9) and w = 5, zw
    // is (3, 3, 5, 5) and the result (1, 2, 3, 5).
    return _mm_shuffle_ps(xyz, zw, _MM_SHUFFLE(2, 0, 1, 0));
}

// Column j of a * b.
__m128 ProductColumn(const Columns& a, const float* bColumn)
{
    // Sums the columns of a, weighted by the four floats of one column of b, strictly from left to
    // right. Regrouping the additions, for example into two pairs, could change the last bits.
    __m128 r = _mm_mul_ps(a.c0, _mm_set1_ps(bColumn[0]));
    r = _mm_add_ps(r, _mm_mul_ps(a.c1, _mm_set1_ps(bColumn[1])));
    r = _mm_add_ps(r, _mm_mul_ps(a.c2, _mm_set1_ps(bColumn[2])));
    return _mm_add_ps(r, _mm_mul_ps(a.c3, _mm_set1_ps(bColumn[3])));
}

// The product is returned in registers, so both operands have been read before the caller stores
// anything.
Columns Multiply(const Columns& a, const Matrix4x4f& b)
{
    return {ProductColumn(a, b.m_Data), ProductColumn(a, b.m_Data + 4), ProductColumn(a, b.m_Data + 8),
            ProductColumn(a, b.m_Data + 12)};
}

// The SSE counterpart of the scalar loop, with the same field order: position, normal, extra
// bytes, tangent. The matrix is read once, before the first store.
template<int kLayout, int kExtraBytes>
void TransformVerticesStridedImpl(const void* sourceBegin, const void* sourceEnd, const void* otherChannels,
                                  const Matrix4x4f& matrix, void* destination, std::size_t stride, const void* tangents)
{
    const Columns m = LoadColumns(matrix);
    const Byte* src = static_cast<const Byte*>(sourceBegin);
    const Byte* end = static_cast<const Byte*>(sourceEnd);
    const Byte* other = static_cast<const Byte*>(otherChannels);
    const Byte* tangent = static_cast<const Byte*>(tangents);
    Byte* dst = static_cast<Byte*>(destination);
    for (; src < end; src += stride)
    {
        dst = Store3(dst, TransformPoint(m, src));
        if constexpr (kLayout != kVertexLayoutP)
            dst = Store3(dst, TransformDirection(m, src + 12));
        if constexpr (kExtraBytes > 0)
        {
            dst = CopyBytes(dst, other, kExtraBytes);
            // Steps by the source stride although only kExtraBytes were read, which keeps this
            // pointer on the same vertex as src.
            other += stride;
        }
        if constexpr (kLayout == kVertexLayoutPNT)
        {
            dst = Store4(dst, TransformTangent(m, tangent));
            tangent += stride;
        }
    }
}

// Decodes each slot into its template arguments: slot 15 is layout 15 / 6 = 2 (PNT) with (15 % 6)
// * 4 = 12 extra bytes.
template<std::size_t... kIndex>
constexpr TransformVerticesStridedTable MakeTransformVerticesStridedTable(std::index_sequence<kIndex...>)
{
    return {&TransformVerticesStridedImpl<kIndex / kTransformVerticesExtraVariants,
                                          (kIndex % kTransformVerticesExtraVariants) * 4>...};
}

template<int kVariant>
void TransformSpriteVerticesImpl(const void* sourceBegin, const void* sourceEnd, const Matrix4x4f& matrix,
                                 void* destination, ColorRGBA32 color)
{
    // Three position floats and two texture coordinate floats, which is why the copy below starts
    // at src + 12 and takes 8 bytes.
    constexpr std::size_t kSourceStride = 20;
    const Columns m = LoadColumns(matrix);
    // Flipping the sign bits negates zeros too, as scalar negation does.
    const __m128 normal = _mm_xor_ps(m.c2, _mm_set1_ps(-0.0f));
    // Column 0 with lane 3 replaced by -1.
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    // The inner shuffle gives (z, z, -1, -1) and the outer one picks x, y, z, -1. The whole
    // register can then go out in one 16-byte store, since the tangent field is four floats wide.
    const __m128 tangent =
        _mm_shuffle_ps(m.c0, _mm_shuffle_ps(m.c0, minusOne, _MM_SHUFFLE(0, 0, 2, 2)), _MM_SHUFFLE(2, 0, 1, 0));
    const Byte* src = static_cast<const Byte*>(sourceBegin);
    const Byte* end = static_cast<const Byte*>(sourceEnd);
    Byte* dst = static_cast<Byte*>(destination);
    for (; src < end; src += kSourceStride)
    {
        dst = Store3(dst, TransformPoint(m, src));
        if constexpr (kVariant != kSpriteVertexPlain)
            dst = Store3(dst, normal);
        dst = CopyBytes(dst, &color, sizeof(color));
        dst = CopyBytes(dst, src + 12, 8);
        if constexpr (kVariant == kSpriteVertexNormalTangent)
            dst = Store4(dst, tangent);
    }
}

__m128 Weighted(__m128 column, float weight)
{
    return _mm_mul_ps(_mm_set1_ps(weight), column);
}

// Overload resolution on the influence type picks the blend. A single bone has no weight, so its
// matrix is used unchanged.
Columns BlendBones(const Matrix4x4f* bones, const std::int32_t* index)
{
    return LoadColumns(bones[*index]);
}

// Blends whole columns, so four steps cover the 16 elements of the scalar loop. Weights 0.5 and
// 0.25 with x translations 2 and 4 give 1 + 1 = 2: the weights are not rescaled to a sum of 1, so
// a smaller sum shrinks the result.
Columns BlendBones(const Matrix4x4f* bones, const BoneInfluence2* influence)
{
    const Columns b0 = LoadColumns(bones[influence->boneIndex[0]]);
    const Columns b1 = LoadColumns(bones[influence->boneIndex[1]]);
    const float* w = influence->weight;
    auto blend = [w](__m128 x0, __m128 x1) { return _mm_add_ps(Weighted(x0, w[0]), Weighted(x1, w[1])); };
    return {blend(b0.c0, b1.c0), blend(b0.c1, b1.c1), blend(b0.c2, b1.c2), blend(b0.c3, b1.c3)};
}

Columns BlendBones(const Matrix4x4f* bones, const BoneInfluence* influence)
{
    const Columns b0 = LoadColumns(bones[influence->boneIndex[0]]);
    const Columns b1 = LoadColumns(bones[influence->boneIndex[1]]);
    const Columns b2 = LoadColumns(bones[influence->boneIndex[2]]);
    const Columns b3 = LoadColumns(bones[influence->boneIndex[3]]);
    const float* w = influence->weight;
    // Adds the bones in influence order, ((0 + 1) + 2) + 3, to match the scalar sum. All four
    // indices are dereferenced even for zero weights, so unused slots still need a valid index.
    auto blend = [w](__m128 x0, __m128 x1, __m128 x2, __m128 x3) {
        __m128 r = _mm_add_ps(Weighted(x0, w[0]), Weighted(x1, w[1]));
        r = _mm_add_ps(r, Weighted(x2, w[2]));
        return _mm_add_ps(r, Weighted(x3, w[3]));
    };
    return {blend(b0.c0, b1.c0, b2.c0, b3.c0), blend(b0.c1, b1.c1, b2.c1, b3.c1), blend(b0.c2, b1.c2, b2.c2, b3.c2),
            blend(b0.c3, b1.c3, b2.c3, b3.c3)};
}

// Source and destination advance by the same packed stride, and influence moves one record per
// vertex, so the influence array must hold at least as many records as there are vertices.
template<class Influence, int kLayout>
void SkinVerticesImpl(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const void* influences,
                      void* destination)
{
    constexpr std::size_t kStride = kLayout == kVertexLayoutP ? 12 : kLayout == kVertexLayoutPN ? 24 : 40;
    const Byte* src = static_cast<const Byte*>(sourceBegin);
    const Byte* end = static_cast<const Byte*>(sourceEnd);
    const Influence* influence = static_cast<const Influence*>(influences);
    Byte* dst = static_cast<Byte*>(destination);
    for (; src < end; src += kStride, ++influence)
    {
        const Columns m = BlendBones(bones, influence);
        // Every field is computed before the first store so that skinning in
        // place works.
        const __m128 position = TransformPoint(m, src);
        // With positions only, src + 12 is already the next vertex, or the end of the buffer on
        // the last one, so the other fields must not be read here.
        if constexpr (kLayout == kVertexLayoutP)
        {
            dst = Store3(dst, position);
        }
        else
        {
            const __m128 normal = TransformDirection(m, src + 12);
            if constexpr (kLayout == kVertexLayoutPNT)
            {
                const __m128 tangent = TransformTangent(m, src + 24);
                // The innermost store runs first and each one returns the address for the next, so
                // the fields land at offsets 0, 12 and 24, and dst ends 40 bytes further on.
                dst = Store4(Store3(Store3(dst, position), normal), tangent);
            }
            else
            {
                dst = Store3(Store3(dst, position), normal);
            }
        }
    }
}

template<class Influence>
constexpr std::array<SkinVerticesFunction, kVertexLayoutCount> MakeSkinVerticesRow()
{
    return {&SkinVerticesImpl<Influence, kVertexLayoutP>, &SkinVerticesImpl<Influence, kVertexLayoutPN>,
            &SkinVerticesImpl<Influence, kVertexLayoutPNT>};
}
} // namespace

namespace TransformLoopsSSE
{
void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count)
{
    // Here a[i] and b[i] are fully read before out[i] is written. The portable form passes out[i]
    // straight to MultiplyMatrices4x4, so overlap there depends on that function.
    for (int i = 0; i < count; ++i)
        StoreColumns(Multiply(LoadColumns(a[i]), b[i]), out[i]);
}

void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                                    int count)
{
    const Columns baseColumns = LoadColumns(base);
    for (int i = 0; i < count; ++i)
    {
        // The grouping (base * a) * b is part of the result: base * (a * b) is equal in exact
        // arithmetic but can round differently.
        StoreColumns(Multiply(Multiply(baseColumns, a[i]), b[i]), out[i]);
    }
}

// The sequence length is taken from the table type, 3 layouts * 6 extra sizes = 18, so it follows
// changes to either constant.
const TransformVerticesStridedTable TransformVerticesStrided =
    MakeTransformVerticesStridedTable(std::make_index_sequence<std::tuple_size_v<TransformVerticesStridedTable>>());

const TransformSpriteVerticesTable TransformSpriteVertices = {&TransformSpriteVerticesImpl<kSpriteVertexPlain>,
                                                              &TransformSpriteVerticesImpl<kSpriteVertexNormal>,
                                                              &TransformSpriteVerticesImpl<kSpriteVertexNormalTangent>};

// Indexed by bone count, then layout: [kSkinTwoBones][kVertexLayoutPN] is the loop that reads
// BoneInfluence2 records and 24-byte vertices. Choosing a row that does not match the influence
// data would misread it, since the pointer is passed as void.
const SkinVerticesTable SkinVertices = {MakeSkinVerticesRow<std::int32_t>(), MakeSkinVerticesRow<BoneInfluence2>(),
                                        MakeSkinVerticesRow<BoneInfluence>()};
} // namespace TransformLoopsSSE

#endif
