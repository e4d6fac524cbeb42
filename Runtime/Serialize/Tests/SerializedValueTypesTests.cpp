/*
 * Checks the stored form of streamed resources, gradients, matrices and animation curves: exact
 * bytes, type tree nodes and the values read back. Bytes are written from a value or spelled out
 * by hand, then go through a binary reader, a reader that matches them against a type tree, or
 * both, in native and swapped byte order. Small holder structs embed a value as a named field, so
 * its node can be inspected below a root. The last tests read curves whose keys lie in a resource
 * image, and check when the curve shares the image's memory and when it has its own copy.
 */
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Serialize/StreamedResource.h"
#include "Runtime/Serialize/Tests/ResourceImageTestSupport.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>

namespace
{
// The two fields of a resource that an older layout lacked.
struct ResourceWithoutSize
{
    EngineString m_Source;
    uint64_t m_Offset = 0;
    // Reports the name of the full class, so a layout built from this struct passes for a
    // StreamedResource that has no m_Size.
    static const char* GetTypeString() { return "StreamedResource"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Source, "m_Source", 1);
        transfer.Transfer(m_Offset, "m_Offset", 1);
    }
};

// A holder of a curve as other classes embed it.
struct CurveHolder
{
    AnimationCurve m_Curve;
    static const char* GetTypeString() { return "CurveHolder"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Curve, "m_Curve");
    }
};

// Holders of a gradient and of a matrix as other classes embed them.
struct GradientHolder
{
    Gradient m_Gradient;
    static const char* GetTypeString() { return "GradientHolder"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Gradient, "m_Gradient");
    }
};

struct MatrixHolder
{
    Matrix4x4f m_Matrix;
    static const char* GetTypeString() { return "MatrixHolder"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Matrix, "m_Matrix");
    }
};
} // namespace

TEST(SerializedValueTypesTest, StreamedResourceStoredForm)
{
    StreamedResource empty;
    empty.m_Offset = 0x1000;
    empty.m_Size = 0x20;
    // An empty source takes only its 4-byte length, so the total is 4 + 8 + 8 = 20 and the offset
    // starts at byte 4, low byte first.
    const std::vector<uint8_t> bytes = WriteToBytes(empty);
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(bytes[4], 0x00);
    EXPECT_EQ(bytes[5], 0x10);

    StreamedResource named;
    named.m_Source = "a.res";
    const std::vector<uint8_t> padded = WriteToBytes(named);
    // Length and characters end at byte 9; three zero bytes bring the position to 12 before the
    // two 8-byte values.
    ASSERT_EQ(padded.size(), 4u + 5u + 3u + 16u);
    EXPECT_EQ(std::vector<uint8_t>(padded.begin() + 9, padded.begin() + 12), std::vector<uint8_t>(3, 0));
}

// Hand-written bytes, so that writer and readers cannot agree on a wrong
// layout; in blocks of 6 bytes both 8-byte values cross a block end.
TEST(SerializedValueTypesTest, StreamedResourceReadFromHandWrittenBytesAcrossBlockEnds)
{
    // Length 3, "abc" and one padding byte fill bytes 0 to 7, the offset takes 8 to 15 and the
    // size 16 to 23.
    const std::vector<uint8_t> little = {3, 0, 0, 0, 'a',  'b', 'c', 0, 0x00, 0x10, 0, 0,
                                         0, 0, 0, 0, 0x20, 0,   0,   0, 0,    0,    0, 0x01};
    const std::vector<uint8_t> big = {0, 0, 0,    3, 'a',  'b', 'c', 0, 0, 0, 0, 0,
                                      0, 0, 0x10, 0, 0x01, 0,   0,   0, 0, 0, 0, 0x20};
    // Blocks end at bytes 6, 12, 18 and 24, so the text splits after "ab", the offset at 12 and
    // the size at 18.
    constexpr size_t kBlockSize = 6;
    // The tag argument has no data of its own; it only carries the reader type into the generic
    // lambda.
    auto read = [&](const std::vector<uint8_t>& bytes, auto readerTag, uint32_t flags) {
        using Reader = typename decltype(readerTag)::type;
        std::vector<uint8_t*> blocks;
        // The blocks point into the byte vector itself, so the vector has to outlive the read.
        for (size_t offset = 0; offset < bytes.size(); offset += kBlockSize)
            blocks.push_back(const_cast<uint8_t*>(bytes.data()) + offset);
        MemoryCacherReadBlocks cacher(blocks.data(), bytes.size(), kBlockSize);
        Reader reader(flags, kMemTempAlloc, cacher, 0, bytes.size());
        StreamedResource resource;
        resource.Serialize(reader);
        EXPECT_EQ(reader.End(), bytes.size());
        return resource;
    };
    StreamedResource expected;
    expected.m_Source = "abc";
    expected.m_Offset = 0x1000;
    // The lowest and the highest byte are both set, so losing or misplacing either half of the
    // eight bytes changes the value.
    expected.m_Size = 0x0100000000000020;
    EXPECT_EQ(read(little, std::type_identity<BinaryObjectReader>(), 0), expected);
    EXPECT_EQ(read(big, std::type_identity<SwappedBinaryObjectReader>(), kSerializeSwapBytes), expected);
    // Ties the writer to the same hand-written bytes, not merely to what the reader accepts.
    EXPECT_EQ(WriteToBytes(expected), little);
}

// "m_Source" is a string whose array aligns after it; the two counts are
// 8-byte values. Every field carries meta flag 1.
TEST(SerializedValueTypesTest, StreamedResourceTypeTree)
{
    StreamedResource resource;
    TypeTree tree;
    BuildTypeTree(resource, tree);
    struct Node
    {
        int depth;
        const char* type;
        const char* name;
        int32_t byteSize;
        uint32_t metaFlag;
    };
    // The array that aligns has 0x4000, and the nodes above it, the string and the root, have
    // 0x8000. A size of -1 marks the nodes whose length depends on the text.
    const Node expected[] = {
        {0, "StreamedResource", "Base", -1, 0x8000},
        {1, "string", "m_Source", -1, 0x1 | 0x8000},
        {2, "Array", "Array", -1, 0x1 | 0x4000},
        {3, "int", "size", 4, 0x1},
        {3, "char", "data", 1, 0x1},
        {1, "UInt64", "m_Offset", 8, 0x1},
        {1, "UInt64", "m_Size", 8, 0x1},
    };
    // Stops the test on a count mismatch, as the loop would otherwise index past the expected
    // table.
    ASSERT_EQ(tree.NodeCount(), std::size(expected));
    for (size_t i = 0; i < tree.NodeCount(); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        const TypeTreeNode& node = tree.GetNode(i);
        EXPECT_EQ(node.m_Depth, expected[i].depth);
        EXPECT_STREQ(tree.GetString(node.m_Type), expected[i].type);
        EXPECT_STREQ(tree.GetString(node.m_Name), expected[i].name);
        EXPECT_EQ(node.m_ByteSize, expected[i].byteSize);
        EXPECT_EQ(node.m_MetaFlag, expected[i].metaFlag);
    }
}

TEST(SerializedValueTypesTest, StreamedResourceFromABigEndianFile)
{
    // The length and "x" take five bytes and padding fills up to 8; then 0x1000 and 0x20 follow,
    // high bytes first.
    const std::vector<uint8_t> bytes = {0, 0, 0, 1, 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0x20};
    StreamedResource swapped;
    ReadFromBytes<SwappedBinaryObjectReader>(bytes, swapped, kSerializeSwapBytes);
    EXPECT_EQ(swapped.m_Source, "x");
    EXPECT_EQ(swapped.m_Offset, 0x1000u);
    EXPECT_EQ(swapped.m_Size, 0x20u);

    StreamedResource matching;
    TypeTree tree;
    BuildTypeTree(matching, tree);
    // The tree describes fields and sizes but not byte order, so the swap flag has to be passed
    // along with it.
    ReadMatching(tree, bytes, matching, kSerializeSwapBytes);
    EXPECT_EQ(matching, swapped);
}

TEST(SerializedValueTypesTest, StreamedResourceFieldMissingFromTheStoredLayoutKeepsItsValue)
{
    ResourceWithoutSize stored{"file.resS", 64};
    StreamedResource target;
    // A value that the stored layout cannot supply; finding it afterwards shows that the missing
    // field was neither zeroed nor filled from other bytes.
    target.m_Size = 99;
    ReadAs(stored, target);
    EXPECT_EQ(target.m_Source, "file.resS");
    EXPECT_EQ(target.m_Offset, 64u);
    EXPECT_EQ(target.m_Size, 99u);

    // The copies differ in size alone, so equality has to compare that field too.
    StreamedResource other = target;
    other.m_Size = 100;
    EXPECT_FALSE(other == target);
}

TEST(SerializedValueTypesTest, GradientWithOneColourKeyIsRepaired)
{
    Gradient stored;
    stored.m_NumColorKeys = 1;
    stored.m_Keys[0] = ColorRGBA32(255, 0, 0, 10);
    stored.m_ColorTimes[0] = 19660;
    stored.m_NumAlphaKeys = 3;
    // Colour and alpha keys share the m_Keys entries but have separate counts and times, so
    // repairing the colours must not disturb this alpha.
    stored.m_Keys[2].a = 77;
    stored.m_AlphaTimes[2] = 500;
    const std::vector<uint8_t> bytes = WriteToBytes(stored);
    // Eight 4-byte keys, sixteen 2-byte times and two 1-byte counts make 66 bytes, padded to 68.
    ASSERT_EQ(bytes.size(), 68u);

    Gradient binary;
    ReadFromBytes<BinaryObjectReader>(bytes, binary);
    Gradient matching;
    TypeTree tree;
    BuildTypeTree(matching, tree);
    ReadMatching(tree, bytes, matching);
    for (const Gradient* read : {&binary, &matching})
    {
        // The single key is stretched over the whole range: its colour is copied to key 1, and the
        // times become 0 and kTimeEnd in place of the stored 19660.
        EXPECT_EQ(read->m_NumColorKeys, 2);
        EXPECT_EQ(read->m_Keys[1].r, 255);
        EXPECT_EQ(read->m_Keys[1].g, 0);
        EXPECT_EQ(read->m_ColorTimes[0], 0);
        EXPECT_EQ(read->m_ColorTimes[1], Gradient::kTimeEnd);
        EXPECT_EQ(read->m_NumAlphaKeys, 3);
        EXPECT_EQ(read->m_Keys[2].a, 77);
        EXPECT_EQ(read->m_AlphaTimes[2], 500);
    }
}

TEST(SerializedValueTypesTest, GradientRoundTripKeepsEveryByte)
{
    Gradient gradient;
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        // From key 1 on, the four channels differ from each other and from those of the other
        // keys, so a swapped channel or slot changes the bytes; key 7 is (7, 14, 21, 207).
        gradient.m_Keys[i] = ColorRGBA32(uint8_t(i), uint8_t(i * 2), uint8_t(i * 3), uint8_t(200 + i));
        gradient.m_ColorTimes[i] = uint16_t(1000 * i);
        gradient.m_AlphaTimes[i] = uint16_t(900 * i);
    }
    // Only three colour keys are in use, but all eight slots are stored, so the unused ones must
    // survive as well.
    gradient.m_NumColorKeys = 3;
    gradient.m_NumAlphaKeys = 8;
    const std::vector<uint8_t> bytes = WriteToBytes(gradient);
    // The key bytes lie in r, g, b, a order.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8), (std::vector<uint8_t>{1, 2, 3, 201}));
    Gradient copy;
    ReadFromBytes<BinaryObjectReader>(bytes, copy);
    // Writing the copy again compares all stored fields at once, including the slots beyond the
    // counts.
    EXPECT_EQ(WriteToBytes(copy), bytes);
}

TEST(SerializedValueTypesTest, BigEndianGradientKeepsTheKeyByteOrder)
{
    // Keys fill bytes 0 to 31, colour times 32 to 47, alpha times 48 to 63 and the counts bytes 64
    // and 65; two padding bytes follow.
    std::vector<uint8_t> bytes(68, 0);
    const uint8_t key0[] = {10, 20, 30, 40};
    memcpy(bytes.data(), key0, 4);
    bytes[32 + 2] = 0xFF; // ctime1 = 65535
    bytes[32 + 3] = 0xFF;
    // Unlike 65535, this value shows a missing swap: it would read as 0x3412.
    bytes[48 + 2] = 0x12; // atime1 = 0x1234
    bytes[48 + 3] = 0x34;
    // Two colour keys keep the single-key repair, which rewrites the colour times, out of this
    // test.
    bytes[64] = 2;
    bytes[65] = 2;

    Gradient binary;
    ReadFromBytes<SwappedBinaryObjectReader>(bytes, binary, kSerializeSwapBytes);
    Gradient matching;
    TypeTree tree;
    BuildTypeTree(matching, tree);
    ReadMatching(tree, bytes, matching, kSerializeSwapBytes);
    for (const Gradient* read : {&binary, &matching})
    {
        // Although the type tree lists a key as one 4-byte integer, it must not be swapped as one,
        // or it would read as (40, 30, 20, 10).
        EXPECT_EQ(read->m_Keys[0], ColorRGBA32(10, 20, 30, 40));
        EXPECT_EQ(read->m_ColorTimes[1], 65535);
        EXPECT_EQ(read->m_AlphaTimes[1], 0x1234);
    }
}

TEST(SerializedValueTypesTest, GradientCountsAboveEightAreClamped)
{
    Gradient stored;
    // A count is a single byte and can exceed the eight slots there are, so both a far too large
    // value and the first one over the limit must come back as 8.
    stored.m_NumColorKeys = 200;
    stored.m_NumAlphaKeys = 9;
    Gradient read;
    ReadFromBytes<BinaryObjectReader>(WriteToBytes(stored), read);
    EXPECT_EQ(read.m_NumColorKeys, 8);
    EXPECT_EQ(read.m_NumAlphaKeys, 8);
}

TEST(SerializedValueTypesTest, GradientTypeTreeNamesEveryMember)
{
    GradientHolder holder;
    TypeTree tree;
    BuildTypeTree(holder, tree);
    const TypeTreeIterator gradient = tree.Root().FirstChild();
    EXPECT_STREQ(gradient.Type(), "GradientNEW");
    // The 66 leaves out the two padding bytes of the written form. Alignment shows only in the
    // flags: 0x4000 on the last count and 0x8000 on the gradient.
    std::string expected = "1 GradientNEW m_Gradient 66 0x8000\n";
    // A key gives two lines, the colour at depth 2 and the integer inside it at depth 3.
    for (int i = 0; i < 8; ++i)
        expected += "2 ColorRGBA key" + std::to_string(i) + " 4 0x1\n3 unsigned int rgba 4 0x1\n";
    for (const char* prefix : {"ctime", "atime"})
        for (int i = 0; i < 8; ++i)
            expected += std::string("2 UInt16 ") + prefix + std::to_string(i) + " 2 0x1\n";
    expected += "2 UInt8 m_NumColorKeys 1 0x1\n2 UInt8 m_NumAlphaKeys 1 0x4001\n";
    EXPECT_EQ(DumpTypeTree(tree, 3), expected);
    // The dump text has no version in it, so the first key's version is checked separately.
    EXPECT_EQ(gradient.FirstChild().Node().m_Version, 2);
}

TEST(SerializedValueTypesTest, MatrixIsStoredRowByRow)
{
    MatrixHolder holder;
    // A translation is not symmetric, so a matrix stored column by column would put 1, 2 and 3 in
    // the fourth row and fail the checks below.
    holder.m_Matrix.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    TypeTree tree;
    BuildTypeTree(holder, tree);
    const TypeTreeIterator matrix = tree.Root().FirstChild();
    EXPECT_STREQ(matrix.Type(), "Matrix4x4f");
    EXPECT_STREQ(matrix.FirstChild().Name(), "e00");
    EXPECT_STREQ(matrix.FirstChild().NextSibling().Name(), "e01");
    EXPECT_STREQ(matrix.FirstChild().NextSibling().Type(), "float");

    // "e03", "e13" and "e23" hold the translation, "e30" the 0 of the fourth row.
    const std::vector<uint8_t> bytes = WriteToBytes(holder);
    ASSERT_EQ(bytes.size(), 64u);
    // Fetches one element by its row-major position; row 2, column 3 lies at byte 4 * (2 * 4 + 3)
    // = 44. The copy avoids reading a float through a byte pointer.
    auto stored = [&bytes](int row, int column) {
        float value;
        memcpy(&value, bytes.data() + 4 * (row * 4 + column), 4);
        return value;
    };
    EXPECT_EQ(stored(0, 3), 1.0f);
    EXPECT_EQ(stored(1, 3), 2.0f);
    EXPECT_EQ(stored(2, 3), 3.0f);
    EXPECT_EQ(stored(3, 0), 0.0f);
    EXPECT_EQ(stored(3, 3), 1.0f);

    // A big-endian file of the same matrix reads back into column-major memory.
    std::vector<uint8_t> swapped(bytes.size());
    // Reverses each 4-byte word on its own, so the elements keep their places and only the byte
    // order changes.
    for (size_t i = 0; i < bytes.size(); i += 4)
        for (int b = 0; b < 4; ++b)
            swapped[i + b] = bytes[i + 3 - b];
    MatrixHolder binary;
    ReadFromBytes<SwappedBinaryObjectReader>(swapped, binary, kSerializeSwapBytes);
    MatrixHolder matching;
    // The tree built from the first holder serves here as well, since the layout is the same in
    // both byte orders.
    ReadMatching(tree, swapped, matching, kSerializeSwapBytes);
    for (const MatrixHolder* read : {&binary, &matching})
    {
        EXPECT_EQ(read->m_Matrix.Get(0, 3), 1.0f);
        EXPECT_EQ(read->m_Matrix.Get(2, 3), 3.0f);
        EXPECT_EQ(read->m_Matrix.Get(3, 0), 0.0f);
        EXPECT_TRUE(MatricesApproximatelyEqual(read->m_Matrix, holder.m_Matrix, 0.0f));
    }
}

TEST(SerializedValueTypesTest, AnimationCurveBinaryFormAndReads)
{
    CurveHolder holder;
    // The keys span the times 0 to 2, so repeating moves -0.5 up by 2 to 1.5, the time used in the
    // last comparison.
    holder.m_Curve.AddKey(Keyframe(0.0f, 1.0f));
    holder.m_Curve.AddKey(Keyframe(2.0f, 3.0f));
    // This number has to come back as 5, not be replaced by the wrap mode it behaves like.
    holder.m_Curve.SetPreInfinity(5);
    holder.m_Curve.SetPostInfinity(kWrapRepeat);
    const std::vector<uint8_t> bytes = WriteToBytes(holder);
    // A 4-byte count, two keys of 16 bytes and two 4-byte wrap modes.
    ASSERT_EQ(bytes.size(), 4u + 2u * 16u + 8u);
    int32_t count;
    memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, 2);

    CurveHolder binary;
    // Used once before the read, so that the check below covers a curve that has already been
    // evaluated.
    binary.m_Curve.Evaluate(0.0f);
    ReadFromBytes<BinaryObjectReader>(bytes, binary);
    // The cache time must be infinity after a read; a segment remembered from the old keys would
    // give wrong values for the new ones.
    EXPECT_EQ(binary.m_Curve.GetCache().time, std::numeric_limits<float>::infinity());
    CurveHolder matching;
    TypeTree tree;
    BuildTypeTree(holder, tree);
    ReadMatching(tree, bytes, matching);
    for (CurveHolder* read : {&binary, &matching})
    {
        ASSERT_EQ(read->m_Curve.GetKeyCount(), 2);
        EXPECT_EQ(read->m_Curve.GetKeys()[1].value, 3.0f);
        EXPECT_EQ(read->m_Curve.GetPreInfinity(), 5);
        EXPECT_EQ(read->m_Curve.GetPostInfinity(), kWrapRepeat);
        // Pre-infinity 5 wraps as repeat without the cache.
        EXPECT_NEAR(read->m_Curve.Evaluate(-0.5f), read->m_Curve.EvaluateWithoutCache(1.5f), 1e-6f);
    }
}

TEST(SerializedValueTypesTest, AnimationCurveTypeTreeNamesItsFields)
{
    CurveHolder holder;
    TypeTree tree;
    BuildTypeTree(holder, tree);
    const TypeTreeIterator curve = tree.Root().FirstChild();
    EXPECT_STREQ(curve.Type(), "AnimationCurve");
    EXPECT_EQ(curve.Node().m_Version, 2);
    const TypeTreeIterator keys = curve.FirstChild();
    EXPECT_STREQ(keys.Name(), "m_Curve");
    EXPECT_STREQ(keys.Type(), "vector");
    // The vector's child is its array node, whose first child is the size and whose second is the
    // element.
    EXPECT_STREQ(keys.FirstChild().FirstChild().NextSibling().Type(), "Keyframe");
    EXPECT_STREQ(keys.NextSibling().Name(), "m_PreInfinity");
}

namespace
{
// 4-byte words, each a float's bits or an int32, in either byte order.
std::vector<uint8_t> FloatAndIntWords(std::initializer_list<float> floats, std::initializer_list<int32_t> ints,
                                      bool bigEndian)
{
    std::vector<uint8_t> bytes;
    // The floats are taken as raw bits, so swapping them as integers loses nothing; all floats
    // come before the integers, whatever the caller mixes.
    for (float value : floats)
        std::ranges::copy(Words({std::bit_cast<uint32_t>(value)}, bigEndian), std::back_inserter(bytes));
    for (int32_t value : ints)
        std::ranges::copy(Words({uint32_t(value)}, bigEndian), std::back_inserter(bytes));
    return bytes;
}

// The keys (0, 1) and (2, 3) lie at offset 16 of the image; the stored curve
// holds their count and offset, then its wrap modes.
std::vector<uint8_t> CurveImage(bool bigEndian)
{
    // Four zero words make up the 16 bytes before the keys; a key is then four words, its time,
    // its value and two zeros.
    return FloatAndIntWords({0, 0, 0, 0, 0, 1, 0, 0, 2, 3, 0, 0}, {}, bigEndian);
}
std::vector<uint8_t> CurveStoredWithImage(bool bigEndian)
{
    // The count 2 and the byte offset 16 stand where the keys would otherwise be, and the wrap
    // modes 5 and kWrapRepeat follow.
    return FloatAndIntWords({}, {2, 16, 5, kWrapRepeat}, bigEndian);
}

void ExpectImageCurve(const AnimationCurve& curve)
{
    // A failure here leaves only this helper, which is enough to keep the indexing below within
    // the keys; the calling test goes on.
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKeys()[0].time, 0.0f);
    EXPECT_EQ(curve.GetKeys()[0].value, 1.0f);
    EXPECT_EQ(curve.GetKeys()[1].time, 2.0f);
    EXPECT_EQ(curve.GetKeys()[1].value, 3.0f);
    EXPECT_EQ(curve.GetPreInfinity(), 5);
    EXPECT_EQ(curve.GetPostInfinity(), kWrapRepeat);
    EXPECT_EQ(curve.GetCache().time, std::numeric_limits<float>::infinity());
}
} // namespace

TEST(SerializedValueTypesTest, AnimationCurveKeysFromAResourceImageShowTheImage)
{
    // One image at a time: each has the file system to itself.
    {
        TestResourceImage image(CurveImage(false));
        // Declared after the image and so destroyed before it, because its keys will point into
        // the image's memory.
        CurveHolder native;
        native.m_Curve.Evaluate(0.0f);
        const std::vector<uint8_t> stored = CurveStoredWithImage(false);
        // The reader ends after the 16 stored bytes, since the keys come from the image and take
        // no room in the stream.
        EXPECT_EQ(ReadWithActiveImage<BinaryObjectReader>(stored, native, image.Slots()), stored.size());
        ExpectImageCurve(native.m_Curve);
        // The const overload matters: the mutable one is a way to edit keys and gives the curve
        // its own copy, which would hide the sharing.
        const dynamic_array<Keyframe>& keys = std::as_const(native.m_Curve).GetKeys();
        EXPECT_FALSE(keys.owns_data());
        // The same address, not just equal values: byte 16 of the image is where the first key
        // lies.
        EXPECT_EQ(static_cast<const void*>(keys.data()), image.Data() + 16);
    }

    // Bytes in the other order cannot be shown as they lie: the keys are a swapped copy.
    TestResourceImage bigEndianImage(CurveImage(true));
    CurveHolder swapped;
    ReadWithActiveImage<SwappedBinaryObjectReader>(CurveStoredWithImage(true), swapped, bigEndianImage.Slots(),
                                                   kSerializeSwapBytes);
    ExpectImageCurve(swapped.m_Curve);
    // A swapped copy belongs to the curve, unlike the shared keys of the native case.
    EXPECT_TRUE(std::as_const(swapped.m_Curve).GetKeys().owns_data());
}

TEST(SerializedValueTypesTest, ChangingKeysThatShowAResourceImageLeavesTheImageAlone)
{
    AnimationCurve other;
    other.AddKey(Keyframe(4.0f, 4.0f));
    other.AddKey(Keyframe(5.0f, 5.0f));
    struct Case
    {
        const char* what;
        std::function<void(AnimationCurve&)> change;
    };
    // The cases cover changes through the curve's methods, through the mutable key array and by
    // assignment. The last one captures the other curve by reference, so that curve has to outlive
    // the table.
    const Case cases[] = {
        {"scaling the times", [](AnimationCurve& curve) { curve.ScaleTimes(2.0f); }},
        {"adding a key", [](AnimationCurve& curve) { curve.AddKey(Keyframe(1.0f, 5.0f)); }},
        {"removing a key", [](AnimationCurve& curve) { curve.RemoveKeys(0, 1); }},
        {"editing a key in place", [](AnimationCurve& curve) { curve.GetKeys()[0].value = 9.0f; }},
        {"assigning another curve", [&other](AnimationCurve& curve) { curve = other; }},
    };
    const std::vector<uint8_t> original = CurveImage(false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new image and a new curve for each case, so a copy made by one change cannot hide a
        // missing copy in the next.
        TestResourceImage image(original);
        CurveHolder read;
        ReadWithActiveImage<BinaryObjectReader>(CurveStoredWithImage(false), read, image.Slots());
        c.change(read.m_Curve);
        // Read through the const overload, as the mutable one would itself make the copy that is
        // being checked.
        EXPECT_TRUE(std::as_const(read.m_Curve).GetKeys().owns_data());
        // Compares the whole image, 48 bytes, so a write outside the edited key would be noticed
        // too.
        EXPECT_EQ(std::vector<uint8_t>(image.Data(), image.Data() + original.size()), original);
    }
}
