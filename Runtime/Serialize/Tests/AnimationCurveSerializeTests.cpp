// A curve's stored form: its type tree, the bytes it writes, and what each
// reader takes from them (stored order kept, absent key fields left alone,
// resource-image ranges checked before they are shown).
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Serialize/Tests/ResourceImageTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <utility>

namespace AnimationCurveSerializeTest
{
// Holds the curve as a named field, so that it appears in a type tree as the first child of the
// root and can be passed to the readers as a whole.
struct CurveOwner
{
    AnimationCurve curve;
    static const char* GetTypeString() { return "CurveOwner"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
    }
};

// A key as a file of an older layout stored it: without its in-slope.
struct KeyWithoutInSlope
{
    float time = 0.0f;
    float value = 0.0f;
    float outSlope = 0.0f;
    // Reports the type name of the current key, so the converting reader sees the same type with
    // one field fewer.
    static const char* GetTypeString() { return "Keyframe"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(outSlope, "outSlope");
    }
};
// Uses the type and field names of AnimationCurve, which leaves the layout of the keys as the only
// difference the reader meets. The two wrap modes differ from each other, so mixing them up would
// show.
struct CurveWithoutInSlopes
{
    dynamic_array<KeyWithoutInSlope> keys{kMemTempAlloc};
    int32_t pre = kWrapRepeat;
    int32_t post = kWrapPingPong;
    static const char* GetTypeString() { return "AnimationCurve"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(keys, "m_Curve");
        transfer.Transfer(pre, "m_PreInfinity");
        transfer.Transfer(post, "m_PostInfinity");
    }
};
// Goes by the type name CurveOwner, so its tree can be read into a real CurveOwner.
struct OwnerOfCurveWithoutInSlopes
{
    CurveWithoutInSlopes curve;
    static const char* GetTypeString() { return "CurveOwner"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
    }
};

TEST(AnimationCurveSerializeTest, TypeTreeHasTheStoredLayout)
{
    CurveOwner owner;
    TypeTree tree;
    BuildTypeTree(owner, tree);
    EXPECT_EQ(tree.Root().FirstChild().Node().m_Version, AnimationCurve::kSerializedVersion);
    // Each line gives level, type, name, byte size and flags. The size is -1 wherever the length
    // depends on the number of keys; a Keyframe is four floats, 4 * 4 = 16 bytes.
    EXPECT_EQ(DumpTypeTree(tree, 5), "1 AnimationCurve curve -1 0x0\n"
                                     "2 vector m_Curve -1 0x1\n"
                                     "3 Array Array -1 0x1\n"
                                     "4 int size 4 0x1\n"
                                     "4 Keyframe data 16 0x1\n"
                                     "5 float time 4 0x1\n"
                                     "5 float value 4 0x1\n"
                                     "5 float inSlope 4 0x1\n"
                                     "5 float outSlope 4 0x1\n"
                                     "2 int m_PreInfinity 4 0x1\n"
                                     "2 int m_PostInfinity 4 0x1\n");
}

TEST(AnimationCurveSerializeTest, KeysRoundTripInStoredOrderThroughEveryReader)
{
    // Descending times are kept as stored: reading neither checks nor sorts.
    const Keyframe stored[] = {{3.0f, 1.0f}, {2.0f, -4.0f}, {0.5f, 0.25f}};
    // An empty curve and one with three keys go through the same checks.
    for (const int count : {0, 3})
    {
        SCOPED_TRACE(count);
        CurveOwner owner;
        for (int i = 0; i < count; ++i)
        {
            Keyframe key = stored[i];
            // Slopes differ from key to key: key 2 gets 2.5 and -2. Keys that were mixed up or
            // shifted by a field would not compare equal.
            key.inSlope = float(i) + 0.5f;
            key.outSlope = -float(i);
            owner.curve.GetKeys().push_back(key);
        }
        owner.curve.SetPreInfinity(kWrapPingPong);
        owner.curve.SetPostInfinity(7);
        const std::vector<uint8_t> bytes = WriteToBytes(owner);
        // The count and the two wrap modes take 4 bytes each, which makes 12, and a key takes 16.
        // Three keys give 12 + 48 = 60 bytes.
        ASSERT_EQ(bytes.size(), 12u + 16u * size_t(count));

        std::vector<uint8_t> swappedBytes = bytes;
        // Swapping whole 4-byte words yields the other byte order only because the curve's stored
        // fields are all 4 bytes wide. A narrower field would need its own treatment here.
        SwapWords(swappedBytes.data(), swappedBytes.size(), 4);
        TypeTree tree;
        BuildTypeTree(owner, tree);
        CurveOwner native, swapped, matching;
        for (CurveOwner* read : {&native, &swapped, &matching})
        {
            // The targets start with a key of their own, and Evaluate is called on them. A read
            // must therefore replace the old key and also reset the cache, which is checked below
            // as a time of infinity.
            read->curve.AddKey(Keyframe(9.0f, 9.0f));
            read->curve.Evaluate(9.5f);
        }
        EXPECT_EQ(ReadFromBytes<BinaryObjectReader>(bytes, native), bytes.size());
        EXPECT_EQ(ReadFromBytes<SwappedBinaryObjectReader>(swappedBytes, swapped, kSerializeSwapBytes), bytes.size());
        ReadMatching(tree, bytes, matching);
        for (const CurveOwner* read : {&native, &swapped, &matching})
        {
            ASSERT_EQ(read->curve.GetKeyCount(), count);
            // An empty array may have a null data pointer, which memcmp does not accept even for a
            // length of 0.
            if (count > 0)
            {
                EXPECT_EQ(std::memcmp(read->curve.GetKeys().data(), owner.curve.GetKeys().data(), 16u * size_t(count)),
                          0);
            }
            EXPECT_EQ(read->curve.GetPreInfinity(), kWrapPingPong);
            EXPECT_EQ(read->curve.GetPostInfinity(), 7);
            EXPECT_EQ(read->curve.GetCache().time, std::numeric_limits<float>::infinity());
        }
    }
}

TEST(AnimationCurveSerializeTest, TheConvertingReaderLeavesFieldsTheStoredKeysLack)
{
    OwnerOfCurveWithoutInSlopes stored;
    // The values are time, value and outSlope in that order, so 3.0f is the out-slope.
    stored.curve.keys.push_back({1.0f, 2.0f, 3.0f});
    stored.curve.keys.push_back({4.0f, 5.0f, 6.0f});
    TypeTree tree;
    BuildTypeTree(stored, tree);
    CurveOwner read;
    Keyframe existing(0.0f, 0.0f);
    existing.inSlope = 7.0f;
    // The target holds one key and the stored curve two. The read thus overwrites an existing
    // element and adds a new one, the two cases told apart below.
    read.curve.GetKeys().push_back(existing);
    ReadMatching(tree, WriteToBytes(stored), read);
    ASSERT_EQ(read.curve.GetKeyCount(), 2);
    const Keyframe& first = read.curve.GetKeys()[0];
    EXPECT_EQ(first.time, 1.0f);
    EXPECT_EQ(first.outSlope, 3.0f);
    // The key that existed keeps its in-slope; the added one is zero-filled.
    EXPECT_EQ(first.inSlope, 7.0f);
    EXPECT_EQ(read.curve.GetKeys()[1].inSlope, 0.0f);
    EXPECT_EQ(read.curve.GetPreInfinity(), kWrapRepeat);
    EXPECT_EQ(read.curve.GetPostInfinity(), kWrapPingPong);
}

// A range outside the image fails the stream (the file is reported corrupt)
// and shows nothing.
TEST(AnimationCurveSerializeTest, AResourceImageRangeOutsideTheImageReadsNoKeys)
{
    // Two keys at offset 0 of a 32-byte image.
    const std::vector<uint8_t> imageBytes = Words(
        {0, std::bit_cast<uint32_t>(1.0f), 0, 0, std::bit_cast<uint32_t>(2.0f), std::bit_cast<uint32_t>(3.0f), 0, 0});
    struct Case
    {
        // The count and byte offset as stored, then the number of keys the curve must show
        // afterwards.
        int32_t count;
        int32_t offset;
        int keys;
    };
    // A key takes 16 bytes and the image has 32. {2, 0} and {1, 16} end exactly at 32, while {3,
    // 0} and {2, 16} would end at 48. 0x10000000 * 16 is 2^32, which becomes 0 in 32-bit
    // arithmetic, so the size has to be checked in a wider type. {0, 0} is valid and simply empty.
    const Case cases[] = {
        {2, 0, 2}, {3, 0, 0}, {2, 16, 0}, {-1, 0, 0}, {1, -16, 0}, {0x10000000, 0, 0}, {1, 16, 1}, {0, 0, 0},
    };
    TestResourceImage image(imageBytes);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " at " << c.offset);
        // With an image active the keys are not inline: the stored curve is count, offset and the
        // two wrap modes, 16 bytes in all.
        const std::vector<uint8_t> stored = Words({uint32_t(c.count), uint32_t(c.offset), 2, 2});
        CurveOwner read;
        // The old key must disappear in every case, including those where the range is refused.
        read.curve.AddKey(Keyframe(5.0f, 5.0f));
        LogCapture log;
        const bool inside = c.keys > 0 || c.count == 0;
        // A refused range stops the reader after count and offset, at byte 8, so the wrap modes
        // are not consumed.
        EXPECT_EQ(ReadWithActiveImage<BinaryObjectReader>(stored, read, image.Slots()), inside ? stored.size() : 8u);
        EXPECT_EQ(log.Contains("is corrupted"), !inside);
        ASSERT_EQ(read.curve.GetKeyCount(), c.keys);
        if (c.keys > 0)
        {
            // The keys are looked at through a const curve, and their address shows that they lie
            // in the image itself, c.offset bytes from its start.
            EXPECT_EQ(static_cast<const void*>(std::as_const(read.curve).GetKeys().data()), image.Data() + c.offset);
            // Growing the shown keys copies them first: the image stays as it was.
            read.curve.AddKey(Keyframe(10.0f, 1.0f));
            EXPECT_TRUE(std::as_const(read.curve).GetKeys().owns_data());
            EXPECT_EQ(std::vector<uint8_t>(image.Data(), image.Data() + imageBytes.size()), imageBytes);
            // Both accepted ranges end with the second key of the image, whose value is 3. The key
            // added at time 10 comes after it, so index c.keys - 1 still finds it.
            EXPECT_EQ(read.curve.GetKeys()[c.keys - 1].value, 3.0f);
        }
    }
}
} // namespace AnimationCurveSerializeTest
