/*
 * Checks the vertex transforms used for batching. The first test sends the same made-up vertices
 * and matrix through TransformBatchVertices and TransformBatchVerticesGeneric and compares whole
 * buffers, so the generic loop serves as the reference. The other two tests compare single
 * vertices with values worked out by hand, for normals under a non-uniform scale and for sprite
 * vertices.
 */
#include "Runtime/Mesh/BatchTransforms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Position, normal, 24 bytes of other channels, tangent: 64 bytes a vertex.
constexpr uint32_t kStride = 64;
constexpr int32_t kTangentOffset = 48;

Matrix4x4f SkewedMatrix()
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix[i] = 0.25f * float(i % 5) - 0.3f * float(i % 3);
    // The formula gives 0 here, since 15 is a multiple of both 5 and 3, so the 1 is set by hand.
    matrix[15] = 1.0f;
    return matrix;
}

std::vector<uint8_t> SourceVertices(uint32_t count)
{
    std::vector<float> floats(count * kStride / 4);
    for (size_t i = 0; i < floats.size(); ++i)
        floats[i] = 0.1f * float(i) - 3.0f;
    std::vector<uint8_t> bytes(floats.size() * 4);
    std::memcpy(bytes.data(), floats.data(), bytes.size());
    return bytes;
}
} // namespace

TEST(BatchTransformsTest, EveryPathWritesTheGeneralLoopsBytes)
{
    struct Case
    {
        const char* what;
        int32_t normal;
        int32_t tangent;
        uint32_t copyBytes;
        uint32_t flags;
        size_t vertexBytes;
    };
    // An offset of -1 leaves that channel out. The output vertex is 12 bytes of position, 12 more
    // with a normal, the copied bytes, and 16 more with a tangent: 12 + 12 + 20 + 16 = 60 in the
    // third case.
    const Case cases[] = {
        {"position only", -1, -1, 0, 0, 12},
        {"normal and two words", 12, -1, 8, 0, 32},
        {"normal, five words and tangent", 12, kTangentOffset, 20, 0, 60},
        {"six copied words", 12, kTangentOffset, 24, 0, 64},
        {"non-uniform scale", 12, -1, 8, kBatchNonUniformScale, 32},
        {"tangent without normal", -1, kTangentOffset, 4, 0, 32},
    };
    const uint32_t count = 3;
    const std::vector<uint8_t> source = SourceVertices(count);
    const Matrix4x4f matrix = SkewedMatrix();
    for (const Case& c : cases)
    {
        // No case writes more than 64 bytes a vertex. The filler and the 16 bytes after the last
        // vertex make a stray write by just one of the two paths show up in the comparison.
        std::vector<uint8_t> fast(count * 64 + 16, 0xEE);
        std::vector<uint8_t> general(count * 64 + 16, 0xEE);
        void* end = TransformBatchVertices(fast.data(), matrix, count, source.data(), c.normal, c.tangent, kStride,
                                           source.data() + 24, c.copyBytes, kStride, c.flags);
        TransformBatchVerticesGeneric(general.data(), matrix, count, source.data(), c.normal, c.tangent, kStride,
                                      source.data() + 24, c.copyBytes, kStride, c.flags);
        EXPECT_EQ(static_cast<uint8_t*>(end) - fast.data(), ptrdiff_t(count * c.vertexBytes)) << c.what;
        EXPECT_EQ(fast, general) << c.what;
    }
}

TEST(BatchTransformsTest, NonUniformScaleUsesTheNormalMatrix)
{
    Matrix4x4f scale;
    scale.SetIdentity();
    scale[0] = 2.0f;
    scale[12] = 5.0f;
    const float vertex[6] = {1, 1, 1, 1, 1, 0};
    float out[6];
    TransformBatchVerticesGeneric(out, scale, 1, vertex, 12, -1, 24, nullptr, 0, 0, kBatchNonUniformScale);
    // The position's x is 2 x 1 + 5 = 7. The normal's x is divided by the scale, 1 / 2 = 0.5,
    // ignores the translation and is not brought back to unit length.
    EXPECT_EQ(std::vector<float>(out, out + 6), (std::vector<float>{7, 1, 1, 0.5f, 1, 0}));
    TransformBatchVerticesGeneric(out, scale, 1, vertex, 12, -1, 24, nullptr, 0, 0, 0);
    EXPECT_EQ(out[3], 2.0f) << "without the flag the normal takes the plain 3x3 part";
}

TEST(BatchTransformsTest, SpriteVerticesGainColourNormalAndTangent)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix[8] = 0.5f; // column 2
    matrix[13] = 3.0f;
    const float sprite[5] = {1, 2, 0, 0.25f, 0.75f};
    // 12 bytes of position, 12 of normal, 4 of colour, 8 of uv and 16 of tangent make 52.
    uint8_t out[52];
    TransformSpriteVertices(matrix, sprite, 1, out, ColorRGBA32(1, 2, 3, 4), true, true);
    float floats[13];
    std::memcpy(floats, out, sizeof(floats));
    // The position's y is 2 + 3 = 5. The normal is column 2, (0.5, 0, 1), negated.
    EXPECT_EQ(std::vector<float>(floats, floats + 6), (std::vector<float>{1, 5, 0, -0.5f, -0.0f, -1}));
    EXPECT_EQ(std::vector<uint8_t>(out + 24, out + 28), (std::vector<uint8_t>{1, 2, 3, 4}));
    // Float 6 holds the four colour bytes, so the uv starts at float 7.
    EXPECT_EQ(std::vector<float>(floats + 7, floats + 13), (std::vector<float>{0.25f, 0.75f, 1, 0, 0, -1}));
}
