/*
 * Transforms mesh and sprite vertices into packed batch vertices. TransformBatchVertices picks a
 * routine from a table when the input has a layout these routines support, and otherwise falls
 * back to the generic loop, which reads each stream at its own offset and stride. Both paths must
 * write the same bytes, so summation order and the rounding of copied bytes have to stay alike.
 * The caller provides a destination large enough for the chosen layout.
 */
#include "Runtime/Mesh/BatchTransforms.h"

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/TransformLoops.h"

#include <cstring>

namespace
{
// Three position floats and two texture coordinate floats: 12 + 8 bytes.
constexpr uint32_t kSpriteSourceStride = 20;
// Copy sizes of 20 to 23 bytes still pass, as they round down to five words.
constexpr uint32_t kFastCopyLimit = 24;

// Copying bytes avoids any demand on the alignment of the vertex data.
Vector3f Load(const uint8_t* bytes)
{
    Vector3f value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

uint8_t* Store(uint8_t* bytes, const Vector3f& value)
{
    std::memcpy(bytes, &value, sizeof(value));
    return bytes + sizeof(value);
}

// The summation order of the fast routines, so that both give the same bits.
Vector3f Rotate(const float* m, int columnStride, const Vector3f& v)
{
    // The matrix is stored by columns: with a stride of 4 they start at elements 0, 4 and 8, with
    // a stride of 3 at 0, 3 and 6.
    const float* x = m;
    const float* y = m + columnStride;
    const float* z = m + 2 * columnStride;
    return {(x[0] * v.x + y[0] * v.y) + z[0] * v.z, (x[1] * v.x + y[1] * v.y) + z[1] * v.z,
            (x[2] * v.x + y[2] * v.y) + z[2] * v.z};
}
} // namespace

void* TransformBatchVerticesGeneric(void* destination, const Matrix4x4f& matrix, uint32_t vertexCount,
                                    const void* source, int32_t normalOffset, int32_t tangentOffset,
                                    uint32_t sourceStride, const void* copySource, uint32_t copyBytes,
                                    uint32_t copyStride, uint32_t flags)
{
    // The inverse transpose keeps normals perpendicular under uneven scale. Scaling x by 2 turns
    // the tangent (1,-1,0) into (2,-1,0) and the normal (1,1,0) into (0.5,1,0), whose dot product
    // is still 0. Normals are not brought back to unit length here.
    Matrix3x3f normalMatrix(matrix);
    if (flags & kBatchNonUniformScale)
        normalMatrix.InvertTranspose();
    // Whole words only: 10 bytes give 2 words, so 8 bytes are copied.
    const uint32_t copyWords = copyBytes / 4;
    const uint8_t* from = static_cast<const uint8_t*>(source);
    const uint8_t* copy = static_cast<const uint8_t*>(copySource);
    uint8_t* to = static_cast<uint8_t*>(destination);
    for (uint32_t v = 0; v < vertexCount; ++v, from += sourceStride)
    {
        const Vector3f rotated = Rotate(matrix.m_Data, 4, Load(from));
        // Elements 12 to 14 are the translation, which applies to positions but not to directions.
        to = Store(to, {rotated.x + matrix[12], rotated.y + matrix[13], rotated.z + matrix[14]});
        if (normalOffset >= 0)
            to = Store(to, Rotate(normalMatrix.m_Data, 3, Load(from + normalOffset)));
        if (copy != nullptr)
        {
            std::memcpy(to, copy, copyWords * 4);
            to += copyWords * 4;
            copy += copyStride;
        }
        if (tangentOffset >= 0)
        {
            // Tangents lie in the surface, so they use the matrix itself even when normals use the
            // inverse transpose. Their fourth component is not a direction and is copied
            // unchanged.
            to = Store(to, Rotate(matrix.m_Data, 4, Load(from + tangentOffset)));
            std::memcpy(to, from + tangentOffset + 12, 4);
            to += 4;
        }
    }
    return to;
}

void* TransformBatchVertices(void* destination, const Matrix4x4f& matrix, uint32_t vertexCount, const void* source,
                             int32_t normalOffset, int32_t tangentOffset, uint32_t sourceStride, const void* copySource,
                             uint32_t copyBytes, uint32_t copyStride, uint32_t flags)
{
    const bool hasNormal = normalOffset >= 0;
    const bool hasTangent = tangentOffset >= 0;
    // The fast routines read the normal right after the position and copy at most five words at the source stride.
    if (copyBytes >= kFastCopyLimit || (copySource != nullptr && copyStride != sourceStride) || flags != 0 ||
        (hasTangent && !hasNormal) || (hasNormal && normalOffset != 12))
        return TransformBatchVerticesGeneric(destination, matrix, vertexCount, source, normalOffset, tangentOffset,
                                             sourceStride, copySource, copyBytes, copyStride, flags);
    // A tangent without a normal has already gone to the generic loop, so hasTangent implies both
    // here.
    const VertexLayout layout = hasTangent ? kVertexLayoutPNT : hasNormal ? kVertexLayoutPN : kVertexLayoutP;
    const int extraBytes = copySource != nullptr ? int(copyBytes / 4 * 4) : 0;
    const uint8_t* begin = static_cast<const uint8_t*>(source);
    const uint8_t* tangents = hasTangent ? begin + tangentOffset : nullptr;
    TransformVerticesStrided[GetTransformVerticesStridedIndex(layout, extraBytes)](
        begin, begin + size_t(vertexCount) * sourceStride, copySource, matrix, destination, sourceStride, tangents);
    // Must match the layout chosen above. With normal, tangent and 20 copied bytes a vertex takes
    // 12 + 12 + 20 + 16 = 60 bytes.
    const uint32_t written = 12 + (hasNormal ? 12 : 0) + extraBytes + (hasTangent ? 16 : 0);
    return static_cast<uint8_t*>(destination) + size_t(vertexCount) * written;
}

void TransformSpriteVertices(const Matrix4x4f& matrix, const void* source, uint32_t vertexCount, void* destination,
                             ColorRGBA32 color, bool hasNormal, bool hasTangent)
{
    // The tangent counts only together with a normal. Position, colour and texture coordinate take
    // 12 + 4 + 8 = 24 bytes, a normal adds 12 and a tangent 16 more.
    const SpriteVertexVariant variant = hasNormal && hasTangent ? kSpriteVertexNormalTangent
                                        : hasNormal             ? kSpriteVertexNormal
                                                                : kSpriteVertexPlain;
    const uint8_t* begin = static_cast<const uint8_t*>(source);
    TransformLoops::TransformSpriteVertices[variant](begin, begin + size_t(vertexCount) * kSpriteSourceStride, matrix,
                                                     destination, color);
}
