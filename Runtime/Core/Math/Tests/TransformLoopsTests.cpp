/*
 * Compares the TransformLoops routines with the portable ones in TransformLoopsGeneric, then
 * checks a few small cases against values worked out by hand. The comparison tests draw inputs
 * from a seeded Random, run both versions into separate buffers and require identical bytes.
 * GuardedBuffer adds a marked tail that reveals writes past the last vertex. Source and
 * destination layouts are written as byte offsets, so the sizes in this code must follow any
 * change to the vertex formats.
 */
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/TransformLoops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr std::uint8_t kGuard = 0xCD;
constexpr std::size_t kGuardBytes = 64;
// An odd count leaves vertices over after groups of two, four or eight, so the tail handling of a
// vectorised loop is exercised too.
constexpr int kVertexCount = 37;

// Position takes 12 bytes, the normal adds 12 and the four-component tangent 16.
const std::size_t kLayoutBytes[kVertexLayoutCount] = {12, 24, 40};

// The fixed seed makes failures repeatable. Each draw advances the shared engine, so adding or
// reordering calls in a test changes the data that follows.
struct Random
{
    std::mt19937 engine{12345};

    float Float(float low = -10.0f, float high = 10.0f)
    {
        return std::uniform_real_distribution<float>(low, high)(engine);
    }

    // Both ends are included, unlike Float, which leaves out high.
    int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine); }

    // Writes real float values rather than random bytes, which could form NaNs. Up to three bytes
    // left over at the end stay zero.
    std::vector<std::uint8_t> Floats(std::size_t bytes)
    {
        std::vector<std::uint8_t> data(bytes);
        for (std::size_t i = 0; i + 4 <= bytes; i += 4)
        {
            const float value = Float();
            std::memcpy(&data[i], &value, 4);
        }
        return data;
    }

    // Fills the fourth row as well, so the matrix is in general not affine.
    Matrix4x4f Matrix()
    {
        Matrix4x4f m;
        for (float& value : m.m_Data)
            value = Float(-2.0f, 2.0f);
        return m;
    }
};

// A destination with guard bytes behind the part the routine may write.
struct GuardedBuffer
{
    std::vector<std::uint8_t> bytes;
    std::size_t size;

    // The whole buffer starts as guard bytes, so vertex bytes that a routine fails to write also
    // show up in a comparison of the buffers.
    explicit GuardedBuffer(std::size_t inSize) : bytes(inSize + kGuardBytes, kGuard), size(inSize) {}

    std::uint8_t* Data() { return bytes.data(); }

    // Looks only at the tail behind size. A stray write that happens to store 0xCD goes unnoticed.
    bool GuardIntact() const
    {
        for (std::size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != kGuard)
                return false;
        return true;
    }
};

// Copies instead of casting, because the byte buffer gives no guarantee of alignment for T. T must
// be trivially copyable.
template<class T>
T ReadAt(const std::uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

Vector3f ReadVector3(const std::uint8_t* p)
{
    return ReadAt<Vector3f>(p);
}
} // namespace

// Every vectorised routine must give the portable routine's bytes exactly and
// write nothing past its last vertex.
TEST(TransformLoops, VerticesStridedMatchesGenericForEveryLayoutAndStride)
{
    Random random;
    for (int layout = 0; layout < kVertexLayoutCount; ++layout)
        for (int extra = 0; extra <= kTransformVerticesMaxExtraBytes; extra += 4)
            for (std::size_t padding : {0, 8})
            {
                SCOPED_TRACE(testing::Message() << "layout " << layout << " extra " << extra << " padding " << padding);
                // Source vertex: position, normal, other channels, padding, tangent.
                const std::size_t normalBytes = layout == kVertexLayoutP ? 0 : 12;
                const std::size_t otherOffset = 12 + normalBytes;
                // With padding, the tangent no longer follows the copied channels directly, so a
                // routine that derived its place from extra instead of using the pointer would
                // read the wrong bytes.
                const std::size_t tangentOffset = otherOffset + extra + padding;
                const std::size_t stride = tangentOffset + (layout == kVertexLayoutPNT ? 16 : 0);
                const std::vector<std::uint8_t> source = random.Floats(stride * kVertexCount);
                const Matrix4x4f m = random.Matrix();
                // Padding is left out here: the output is packed, and only the extra channel bytes
                // are carried over. For PNT with extra 8 a vertex takes 48 bytes.
                const std::size_t destinationBytes = (kLayoutBytes[layout] + extra) * kVertexCount;
                const int index = GetTransformVerticesStridedIndex(static_cast<VertexLayout>(layout), extra);

                GuardedBuffer expected(destinationBytes);
                GuardedBuffer actual(destinationBytes);
                const std::uint8_t* begin = source.data();
                const std::uint8_t* end = begin + source.size();
                TransformLoopsGeneric::TransformVerticesStrided[index](begin, end, begin + otherOffset, m,
                                                                       expected.Data(), stride, begin + tangentOffset);
                TransformLoops::TransformVerticesStrided[index](begin, end, begin + otherOffset, m, actual.Data(),
                                                                stride, begin + tangentOffset);
                // This compares the guard bytes as well, but if both versions overran in the same
                // way it would still pass; the separate guard check catches that.
                EXPECT_EQ(expected.bytes, actual.bytes);
                EXPECT_TRUE(actual.GuardIntact());
            }
}

TEST(TransformLoops, SkinVerticesMatchesGenericForEveryVariant)
{
    Random random;
    std::vector<Matrix4x4f> bones(6);
    for (Matrix4x4f& bone : bones)
        bone = random.Matrix();
    std::vector<std::int32_t> single(kVertexCount);
    std::vector<BoneInfluence2> two(kVertexCount);
    std::vector<BoneInfluence> four(kVertexCount);
    for (int v = 0; v < kVertexCount; ++v)
    {
        // Indices run from 0 to 5 to match the six bones. The weights are drawn independently and
        // do not add up to 1, so a routine that normalised them would differ.
        single[v] = random.Int(0, 5);
        two[v] = {{random.Float(0, 1), random.Float(0, 1)}, {random.Int(0, 5), random.Int(0, 5)}};
        for (int k = 0; k < 4; ++k)
        {
            four[v].weight[k] = random.Float(0, 1);
            four[v].boneIndex[k] = random.Int(0, 5);
        }
    }
    // The element types differ, hence the void pointers. The order must match the first index of
    // SkinVertices, or a routine would read its influences as the wrong type.
    const void* influences[kSkinBoneCountVariants] = {single.data(), two.data(), four.data()};

    for (int bonesVariant = 0; bonesVariant < kSkinBoneCountVariants; ++bonesVariant)
        for (int layout = 0; layout < kVertexLayoutCount; ++layout)
        {
            SCOPED_TRACE(testing::Message() << "bones " << bonesVariant << " layout " << layout);
            // Source and destination have the same vertex size here, which is what makes the
            // in-place run below possible.
            const std::vector<std::uint8_t> source = random.Floats(kLayoutBytes[layout] * kVertexCount);
            GuardedBuffer expected(source.size());
            GuardedBuffer actual(source.size());
            const std::uint8_t* end = source.data() + source.size();
            TransformLoopsGeneric::SkinVertices[bonesVariant][layout](bones.data(), source.data(), end,
                                                                      influences[bonesVariant], expected.Data());
            TransformLoops::SkinVertices[bonesVariant][layout](bones.data(), source.data(), end,
                                                               influences[bonesVariant], actual.Data());
            EXPECT_EQ(expected.bytes, actual.bytes);
            EXPECT_TRUE(actual.GuardIntact());

            // In place gives the same result.
            std::vector<std::uint8_t> inPlace = source;
            TransformLoops::SkinVertices[bonesVariant][layout](bones.data(), inPlace.data(),
                                                               inPlace.data() + inPlace.size(),
                                                               influences[bonesVariant], inPlace.data());
            EXPECT_EQ(0, std::memcmp(inPlace.data(), actual.Data(), inPlace.size()));
        }
}

TEST(TransformLoops, SpriteVerticesMatchGenericForEveryVariant)
{
    Random random;
    // Position, colour and texture coordinates take 12 + 4 + 8 = 24 bytes; the normal adds 12 and
    // the tangent 16. The source holds only position and texture coordinates, 20 bytes.
    const std::size_t destinationStride[kSpriteVertexVariantCount] = {24, 36, 52};
    const std::vector<std::uint8_t> source = random.Floats(20 * kVertexCount);
    Matrix4x4f m = random.Matrix();
    m.Get(2, 2) = 0.0f; // a zero in the normal column must come out as -0, as scalar negation gives
    const ColorRGBA32 color(10, 20, 30, 40);
    for (int variant = 0; variant < kSpriteVertexVariantCount; ++variant)
    {
        GuardedBuffer expected(destinationStride[variant] * kVertexCount);
        GuardedBuffer actual(destinationStride[variant] * kVertexCount);
        const std::uint8_t* end = source.data() + source.size();
        TransformLoopsGeneric::TransformSpriteVertices[variant](source.data(), end, m, expected.Data(), color);
        TransformLoops::TransformSpriteVertices[variant](source.data(), end, m, actual.Data(), color);
        EXPECT_EQ(expected.bytes, actual.bytes) << "variant " << variant;
        EXPECT_TRUE(actual.GuardIntact()) << "variant " << variant;
    }
}

TEST(TransformLoops, MatrixArraysMatchGenericAndAllowOutputOverA)
{
    Random random;
    const int count = 9;
    std::vector<Matrix4x4f> a(count), b(count);
    for (int i = 0; i < count; ++i)
    {
        a[i] = random.Matrix();
        b[i] = random.Matrix();
    }
    const Matrix4x4f base = random.Matrix();

    std::vector<Matrix4x4f> expected(count), actual(count);
    TransformLoopsGeneric::MultiplyMatrixArray4x4(a.data(), b.data(), expected.data(), count);
    MultiplyMatrixArray4x4(a.data(), b.data(), actual.data(), count);
    EXPECT_EQ(0, std::memcmp(expected.data(), actual.data(), sizeof(Matrix4x4f) * count));

    TransformLoopsGeneric::MultiplyMatrixArrayWithBase4x4(base, a.data(), b.data(), expected.data(), count);
    MultiplyMatrixArrayWithBase4x4(base, a.data(), b.data(), actual.data(), count);
    EXPECT_EQ(0, std::memcmp(expected.data(), actual.data(), sizeof(Matrix4x4f) * count));

    // Pins down the order base * a * b on one element, so the portable routine is checked too and
    // not just used as a reference. The tolerance allows for different rounding if the products
    // are grouped differently.
    Matrix4x4f separate;
    MultiplyMatrices4x4(base, a[3], separate);
    MultiplyMatrices4x4(separate, b[3], separate);
    EXPECT_TRUE(MatricesApproximatelyEqual(separate, expected[3], 1e-4f));

    // Writing over a requires each source matrix to be read completely before its result is
    // stored; expected still holds the products with base.
    std::vector<Matrix4x4f> inPlace = a;
    MultiplyMatrixArrayWithBase4x4(base, inPlace.data(), b.data(), inPlace.data(), count);
    EXPECT_EQ(0, std::memcmp(expected.data(), inPlace.data(), sizeof(Matrix4x4f) * count));
}

TEST(TransformLoops, EmptyRangesWriteNothing)
{
    // With size 0 the buffer is nothing but guard, so a write of even one vertex is seen.
    GuardedBuffer destination(0);
    const float vertex[10] = {};
    const Matrix4x4f m;
    // Passing the same pointer as begin and end makes the range empty. A loop that tested its
    // condition only after the first vertex would fail here.
    for (int index = 0; index < static_cast<int>(TransformVerticesStrided.size()); ++index)
        TransformVerticesStrided[index](vertex, vertex, vertex, m, destination.Data(), 40, vertex);
    for (const auto& row : SkinVertices)
        for (SkinVerticesFunction skin : row)
            skin(&m, vertex, vertex, vertex, destination.Data());
    for (TransformSpriteVerticesFunction sprite : TransformLoops::TransformSpriteVertices)
        sprite(vertex, vertex, m, destination.Data(), ColorRGBA32());
    MultiplyMatrixArray4x4(&m, &m, reinterpret_cast<Matrix4x4f*>(destination.Data()), 0);
    EXPECT_TRUE(destination.GuardIntact());
}

TEST(TransformLoops, StridedPNWithExtraBytesTranslatesPositionsOnly)
{
    // 32-byte source vertices: position, normal, 8 bytes of other channels.
    struct SourceVertex
    {
        Vector3f position;
        Vector3f normal;
        std::uint32_t other[2];
    };
    const SourceVertex source[2] = {{{1, 2, 3}, {0, 1, 0}, {0xAABBCCDD, 7}}, {{-1, 0, 5}, {1, 0, 0}, {1, 2}}};
    Matrix4x4f translate;
    translate.SetTranslate(Vector3f(10, 20, 30));
    // Each output vertex takes 24 + 8 = 32 bytes, so the second begins at 32 and its last channel
    // word lies at 32 + 24 + 4 = 60.
    std::uint8_t destination[64];
    TransformVerticesStrided[GetTransformVerticesStridedIndex(kVertexLayoutPN, 8)](
        source, source + 2, &source[0].other, translate, destination, sizeof(SourceVertex), nullptr);
    // The position moves by the translation, 1 + 10 = 11 in x, while the normal at offset 12 is a
    // direction and stays as it was.
    EXPECT_EQ(Vector3f(11, 22, 33), ReadVector3(destination));
    EXPECT_EQ(Vector3f(0, 1, 0), ReadVector3(destination + 12));
    EXPECT_EQ(0xAABBCCDDu, ReadAt<std::uint32_t>(destination + 24));
    EXPECT_EQ(Vector3f(9, 20, 35), ReadVector3(destination + 32));
    EXPECT_EQ(2u, ReadAt<std::uint32_t>(destination + 60));
}

TEST(TransformLoops, StridedScalesNormalsAndTangentsWithoutRenormalising)
{
    const float source[10] = {1, 1, 1, 0, 0, 1, 1, 0, 0, -1};
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 2));
    float destination[10];
    // No extra channels are requested, so the pointer to them may be null. The tangent begins at
    // float 6, behind position and normal.
    TransformVerticesStrided[GetTransformVerticesStridedIndex(kVertexLayoutPNT, 0)](
        source, source + 10, nullptr, scale, destination, sizeof(source), source + 6);
    // The normal and the tangent's xyz grow to length 2 with the scale, but the tangent's w, the
    // last value, is copied as -1.
    const float expected[10] = {2, 2, 2, 0, 0, 2, 2, 0, 0, -1};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(expected[i], destination[i]) << i;
}

TEST(TransformLoops, SpriteVerticesUnderIdentity)
{
    const float source[5] = {1, 2, 3, 0.25f, 0.75f};
    Matrix4x4f identity;
    identity.SetIdentity();
    // The normal sits at 12, before the colour at 24 and the texture coordinates at 28; the
    // tangent follows at 36 with its w at 48.
    std::uint8_t destination[52];
    const ColorRGBA32 color(1, 2, 3, 4);
    TransformLoops::TransformSpriteVertices[kSpriteVertexNormalTangent](source, source + 5, identity, destination,
                                                                        color);
    EXPECT_EQ(Vector3f(1, 2, 3), ReadVector3(destination));
    // The normal is the negated z column of the matrix and the tangent its x column, which under
    // identity gives (0, 0, -1) and (1, 0, 0).
    EXPECT_EQ(Vector3f(0, 0, -1), ReadVector3(destination + 12));
    EXPECT_EQ(color, ReadAt<ColorRGBA32>(destination + 24));
    EXPECT_EQ(0.75f, ReadAt<float>(destination + 32));
    EXPECT_EQ(Vector3f(1, 0, 0), ReadVector3(destination + 36));
    EXPECT_EQ(-1.0f, ReadAt<float>(destination + 48));
}

TEST(TransformLoops, SkinningBlendsWeightsAsGiven)
{
    Matrix4x4f bones[2];
    bones[0].SetTranslate(Vector3f(1, 0, 0));
    bones[1].SetTranslate(Vector3f(-1, 0, 0));
    const float source[10] = {3, 4, 5, 0, 1, 0, 1, 0, 0, -1};
    float destination[10];

    // The two translations, +1 and -1 at half weight, cancel, and the weights add up to 1, so the
    // vertex comes back unchanged.
    const BoneInfluence balanced = {{0.5f, 0.5f, 0.0f, 0.0f}, {0, 1, 0, 1}};
    SkinVertices[kSkinFourBones][kVertexLayoutPNT](bones, source, source + 10, &balanced, destination);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(source[i], destination[i]) << i;

    // Bone 0 is listed twice, for a weight of 1.5, and bone 1 has 0.5. The sum of 2 doubles the
    // position and the translation is 1.5 - 0.5 = 1, so x is 2 * 3 + 1 = 7. The normal doubles
    // too, but the tangent's w does not.
    const BoneInfluence doubled = {{1.0f, 0.5f, 0.5f, 0.0f}, {0, 0, 1, 1}};
    SkinVertices[kSkinFourBones][kVertexLayoutPNT](bones, source, source + 10, &doubled, destination);
    EXPECT_EQ(Vector3f(7, 8, 10), ReadVector3(reinterpret_cast<std::uint8_t*>(destination)));
    EXPECT_EQ(Vector3f(0, 2, 0), ReadVector3(reinterpret_cast<std::uint8_t*>(destination + 3)));
    EXPECT_EQ(-1.0f, destination[9]);
}

TEST(TransformLoops, PlainLoopsWorkInPlace)
{
    Random random;
    const Matrix4x4f m = random.Matrix();
    // Vectors padded to 16 bytes; the fourth float must stay untouched.
    std::vector<std::uint8_t> data = random.Floats(16 * 5);
    const std::vector<std::uint8_t> original = data;
    std::vector<std::uint8_t> separate(data.size());
    // Must run before the in-place call below, which overwrites its source.
    TransformPoints3x4(m, data.data(), 16, separate.data(), 16, 5);
    TransformPoints3x4(m, data.data(), 16, data.data(), 16, 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(0, std::memcmp(&separate[16 * i], &data[16 * i], 12));
        EXPECT_EQ(0, std::memcmp(&original[16 * i + 12], &data[16 * i + 12], 4));
    }

    Vector3f vectors[2] = {{1, 0, 0}, {0, 0, 2}};
    Matrix4x4f rotate;
    // A quarter turn about y takes +x to -z and +z to +x. The large translation would be obvious
    // in the results if the 3x3 routine applied it.
    rotate.SetTRS(Vector3f(100, 100, 100), EulerToQuaternion(Vector3f(0, 1.5707964f, 0)), Vector3f(1, 1, 1));
    MultiplyVectors3x3(rotate, vectors, vectors, 2);
    EXPECT_NEAR(-1.0f, vectors[0].z, 1e-6f);
    EXPECT_NEAR(2.0f, vectors[1].x, 1e-6f);
    // A count of 0 must leave the vectors alone; one more turn would move the 2 from x to z.
    TransformDirections3x3(rotate, vectors, sizeof(Vector3f), vectors, sizeof(Vector3f), 0);
    EXPECT_NEAR(2.0f, vectors[1].x, 1e-6f);
}
