/*
 * Checks, byte by byte, the binary form shared by the writer and by the native and byte-swapping
 * readers: scalars, padding, strings, containers, references, raw data blocks and arrays kept in a
 * resource image. Small structs with a Serialize template are written and read through the same
 * function, and the results are compared with bytes set out by hand, with the number of bytes
 * consumed, or with the original object. Damaged counts and ranges are fed in as well; there a
 * container must stay empty and the error must be logged once. In the image tests the first array
 * is stored as a count and an offset into the image, while the arrays after it stay inline.
 */
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Serialize/Tests/ResourceImageTestSupport.h"
#include "Runtime/Serialize/Tests/SampleObject.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/SerializeTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
// The SampleObject below in native (little-endian) order, written by hand.
const std::vector<uint8_t> kSampleLittleEndian = {
    0x01, 0x00, 0x00, 0x00,                                                 // m_Enabled, padding
    0x04, 0x03, 0x02, 0x01,                                                 // m_Layer 0x01020304
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F, // m_Position (1, -2, 0.5)
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, // m_Rotation
    0x05, 0x00, 0x00, 0x00, 'a',  'b',  'c',  'd',  'e',  0x00, 0x00, 0x00,                         // m_Name "abcde"
    0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x80, 0x40, // m_Weights {0.25, 4}
    0x02, 0x01,                                                             // m_Short 0x0102
    0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,                         // m_Long 0x0102030405060708
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15, // m_Hash
    0x22, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // m_Target instance ID 34
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // m_Owner null
};

// The same object stored big-endian, also by hand.
const std::vector<uint8_t> kSampleBigEndian = {
    0x01, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x3F, 0x80, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x05, 'a',  'b',  'c',  'd',  'e',  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x3E, 0x80, 0x00, 0x00, 0x40,
    0x80, 0x00, 0x00, 0x01, 0x02, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0,    1,    2,    3,    4,    5,
    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,   0x00, 0x00, 0x00, 0x22, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// Holds the values that both byte tables above encode, so one function checks either reader. A
// fatal failure leaves only this function, not the test that called it.
void ExpectSampleValues(const SampleObject& object)
{
    EXPECT_TRUE(object.m_Enabled);
    EXPECT_EQ(object.m_Layer, 0x01020304);
    EXPECT_EQ(object.m_Position, Vector3f(1.0f, -2.0f, 0.5f));
    EXPECT_EQ(object.m_Rotation, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(object.m_Name, "abcde");
    // Fatal, because the two elements are indexed next.
    ASSERT_EQ(object.m_Weights.size(), 2u);
    EXPECT_EQ(object.m_Weights[0], 0.25f);
    EXPECT_EQ(object.m_Weights[1], 4.0f);
    EXPECT_EQ(object.m_Short, 0x0102);
    EXPECT_EQ(object.m_Long, 0x0102030405060708);
    // The hash is a run of single bytes and has the same order in both tables; a reader that
    // swapped it would fail here.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(object.m_Hash.bytes[i], i);
    EXPECT_EQ(object.m_Target.GetInstanceID(), 34);
    EXPECT_EQ(object.m_Owner, nullptr);
}

TEST(BinaryTransferTest, NativeAndSwappedReadersGiveTheSameObjectFromHandWrittenBytes)
{
    SampleObject native(kMemTempAlloc), swapped(kMemTempAlloc);
    EXPECT_EQ(ReadObjectFromBytes<BinaryObjectReader>(kSampleLittleEndian, native), kSampleLittleEndian.size());
    // The swapping reader is also given the flag for swapped bytes. The returned size shows that
    // the whole table was consumed, padding included.
    EXPECT_EQ(ReadObjectFromBytes<SwappedBinaryObjectReader>(kSampleBigEndian, swapped, kSerializeSwapBytes),
              kSampleBigEndian.size());
    ExpectSampleValues(native);
    ExpectSampleValues(swapped);
    // Reading resizes the array but leaves it on the memory label its object was created with.
    EXPECT_EQ(native.m_Weights.get_memory_label(), kMemTempAlloc);
}

// Fills the object from the table and writes it back, so it relies on the native reader being
// right. Any padding byte not written as zero would make the comparison fail.
TEST(BinaryTransferTest, WriterProducesTheHandWrittenLayout)
{
    SampleObject object(kMemTempAlloc);
    ReadObjectFromBytes<BinaryObjectReader>(kSampleLittleEndian, object);
    EXPECT_EQ(WriteObjectToBytes(object), kSampleLittleEndian);
}

struct StringHolder
{
    EngineString m_Text;
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Text, "m_Text");
    }
};

TEST(BinaryTransferTest, StringsAreLengthBytesAndPaddingToFour)
{
    StringHolder five{"hello"};
    // 4 bytes of length and 5 characters make 9, padded to 12. The empty string below is its
    // length alone, 4 bytes that need no padding.
    EXPECT_EQ(WriteToBytes(five), (std::vector<uint8_t>{5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0}));
    StringHolder empty;
    EXPECT_EQ(WriteToBytes(empty), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// A byte array followed by an int, with or without an Align call between them. The array adds no
// padding by itself, so the choice is left to the class.
template<bool kAlign>
struct BytesThenInt
{
    std::vector<uint8_t> m_Bytes;
    int32_t m_Value = 0;
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Bytes, "m_Bytes");
        // The same call runs for writing and reading; both sides must agree on it, or the int is
        // read from the wrong place.
        if (kAlign)
            transfer.Align();
        transfer.Transfer(m_Value, "m_Value");
    }
};

TEST(BinaryTransferTest, PaddingFollowsAByteArrayOnlyWhereTheClassAligns)
{
    BytesThenInt<false> packed{{1, 2, 3}, -5};
    BytesThenInt<true> aligned{{1, 2, 3}, -5};
    std::vector<uint8_t> packedBytes = WriteToBytes(packed);
    std::vector<uint8_t> alignedBytes = WriteToBytes(aligned);
    // Packed is 4 + 3 + 4 = 11 bytes. With Align one byte of padding follows the three elements,
    // which gives 12.
    EXPECT_EQ(packedBytes.size(), 11u);
    EXPECT_EQ(alignedBytes.size(), 12u);

    BytesThenInt<false> packedRead;
    // The packed int starts at byte 7, so the reader must cope with a value that is not aligned.
    EXPECT_EQ(ReadFromBytes<BinaryObjectReader>(packedBytes, packedRead), 11u);
    EXPECT_EQ(packedRead.m_Bytes, packed.m_Bytes);
    EXPECT_EQ(packedRead.m_Value, -5);
}

// With no persistent manager no instance ID has a file behind it. How
// references in file form are resolved relative to a file is tested with the
// manager.
TEST(BinaryTransferTest, WithoutAPersistentManagerReferencesInFileFormAreNull)
{
    // A precondition: a manager left behind by another test would give some of these IDs a file
    // form.
    ASSERT_EQ(GetPersistentManager(), nullptr);
    const std::vector<uint8_t> zeros(12, 0);
    // A positive, a negative and the null ID all write the same twelve zero bytes.
    for (InstanceID id : {100, -12, 0})
    {
        ReferenceHolder reference{PPtr<Object>(id)};
        EXPECT_EQ(WriteToBytes(reference, kSerializeFileReferences), zeros) << id;
    }
    // Starts as 100 so that the 0 expected below proves the read replaced it, although the stored
    // reference itself is not null.
    ReferenceHolder read{PPtr<Object>(100)};
    ReadFromBytes<BinaryObjectReader>({0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}, read, kSerializeFileReferences);
    EXPECT_EQ(read.m_Reference.GetInstanceID(), 0);
}

TEST(BinaryTransferTest, ReferencesInMemoryFormAreTheInstanceIDAndEightZeroBytes)
{
    ReferenceHolder reference{PPtr<Object>(-12)};
    const std::vector<uint8_t> bytes = WriteToBytes(reference);
    // -12 is 0xFFFFFFF4, lowest byte first.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xF4, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
    ReferenceHolder read;
    // The last eight bytes are ignored when read: nines give the same ID as the zeros the writer
    // stores.
    ReadFromBytes<BinaryObjectReader>({0xF4, 0xFF, 0xFF, 0xFF, 9, 9, 9, 9, 9, 9, 9, 9}, read);
    EXPECT_EQ(read.m_Reference.GetInstanceID(), -12);
}

TEST(BinaryTransferTest, DirectObjectPointersResolveThroughTheInstanceIDMap)
{
    SampleObject* owner = NewSampleObject();
    SampleObject* object = NewSampleObject();
    object->m_Owner = owner;
    // The bytes hold the owner's instance ID and not its address, so they can still be read after
    // the owner is deleted.
    std::vector<uint8_t> bytes = WriteObjectToBytes(*object);
    SampleObject copy(kMemTempAlloc);
    ReadObjectFromBytes<BinaryObjectReader>(bytes, copy);
    EXPECT_EQ(copy.m_Owner, owner);
    DeleteObject(object);
    DeleteObject(owner);
    // The owner is gone: the same bytes now give null.
    ReadObjectFromBytes<BinaryObjectReader>(bytes, copy);
    // Before this read the copy still held the address of the deleted owner. The lookup no longer
    // finds the ID and replaces that pointer with null.
    EXPECT_EQ(copy.m_Owner, nullptr);
}

struct Containers
{
    std::map<int32_t, EngineString> m_Names;
    std::set<int16_t> m_Keys;
    std::vector<Vector3f> m_Points;
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Names, "m_Names");
        transfer.Transfer(m_Keys, "m_Keys");
        transfer.Transfer(m_Points, "m_Points");
    }
};

TEST(BinaryTransferTest, MapsSetsAndArraysOfValueTypesRoundTrip)
{
    // std::map keeps its keys sorted, so -1 is stored before 3 although it is listed second. That
    // is why the four bytes after the count are 0xFF.
    Containers written{{{3, "three"}, {-1, "minus"}}, {7, -2, 5}, {{1, 2, 3}, {4, 5, 6}}};
    const std::vector<uint8_t> bytes = WriteToBytes(written);
    // A map element is its key, then its value.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    Containers read;
    EXPECT_EQ(ReadFromBytes<BinaryObjectReader>(bytes, read), bytes.size());
    EXPECT_EQ(read.m_Names, written.m_Names);
    EXPECT_EQ(read.m_Keys, written.m_Keys);
    EXPECT_EQ(read.m_Points, written.m_Points);
}

// A flag, then an array of plain values and an array of strings, each with a count of its own that
// a test can damage.
struct FlagAndFloats
{
    bool m_Flag = false;
    std::vector<float> m_Floats;
    std::vector<EngineString> m_Texts;
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Flag, "m_Flag");
        // The flag takes one byte; aligning puts the count of the floats at byte 4, as the byte
        // tables below assume.
        transfer.Align();
        transfer.Transfer(m_Floats, "m_Floats");
        transfer.Transfer(m_Texts, "m_Texts");
    }
};

TEST(BinaryTransferTest, UntrustedCountsNeverGrowAContainerPastTheRemainingBytes)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each case has 12 bytes. The first claims 0x7FFFFFFF floats with 4 bytes left and the second
    // -1 floats. The third has no floats and then claims 0x40000000 strings with nothing left.
    const Case cases[] = {
        {"float count beyond the data", {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}},
        {"negative float count", {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"string count beyond the data", {1, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x40}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture messages;
        FlagAndFloats read;
        ReadFromBytes<BinaryObjectReader>(c.bytes, read);
        // The flag comes before the damaged count and keeps the value read.
        EXPECT_TRUE(read.m_Flag);
        EXPECT_TRUE(read.m_Floats.empty());
        EXPECT_TRUE(read.m_Texts.empty());
        // Exactly one message: after a bad float count, reading the strings must not report the
        // same stream again.
        EXPECT_EQ(messages.Count("[Position out of bounds!]"), 1);
    }
}

TEST(BinaryTransferTest, AStoredBoolOtherThanZeroOrOneReadsAsTrue)
{
    FlagAndFloats read;
    ReadFromBytes<BinaryObjectReader>({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, read);
    EXPECT_TRUE(read.m_Flag);
    // The stored 2 is not carried along: writing the flag again gives 1.
    EXPECT_EQ(WriteToBytes(read)[0], 1);
}

// A block of raw bytes transferred in two steps, first its size and then its contents, so the
// object can make room in between.
struct Pixels
{
    std::vector<uint8_t> m_Data;
    bool m_KeepBytes = true;
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        int32_t count = int32_t(m_Data.size());
        // Count goes in when writing and comes out when reading, where it replaces the size of the
        // still empty array.
        transfer.TypelessDataHeader(&count, "image data");
        // Must run after the header, which supplies the count, and before the bytes, which need
        // the room.
        if (transfer.IsReading())
            m_Data.resize(m_KeepBytes ? size_t(count) : 0);
        // A null pointer makes a reader pass over the bytes without storing them.
        transfer.TypelessDataBytes(count, m_KeepBytes ? m_Data.data() : nullptr);
    }
};

TEST(BinaryTransferTest, TypelessDataIsCountBytesAndPadding)
{
    Pixels written{{9, 8, 7, 6, 5}};
    const std::vector<uint8_t> bytes = WriteToBytes(written);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{5, 0, 0, 0, 9, 8, 7, 6, 5, 0, 0, 0}));
    Pixels read;
    EXPECT_EQ(ReadFromBytes<BinaryObjectReader>(bytes, read), 12u);
    EXPECT_EQ(read.m_Data, written.m_Data);
    Pixels skipped;
    skipped.m_KeepBytes = false;
    // Skipping consumes the same 12 bytes as reading: 4 for the count, 5 of data and 3 of padding.
    // Whatever follows would still be found.
    EXPECT_EQ(ReadFromBytes<BinaryObjectReader>(bytes, skipped), 12u);

    LogCapture messages;
    Pixels tooLong;
    // The stored count is 65535 with two bytes left. The array stays empty although it is resized
    // to count, so the header must already have turned the count into 0.
    ReadFromBytes<BinaryObjectReader>({0xFF, 0xFF, 0, 0, 1, 2}, tooLong);
    EXPECT_TRUE(tooLong.m_Data.empty());
    EXPECT_EQ(messages.Count("[Position out of bounds!]"), 1);
}

// Two arrays and a value; while an image is active the first array is stored
// as its count and the byte offset of its elements in the image.
template<class Values>
struct ImageArrays
{
    // The container type is a parameter because it decides the outcome: a dynamic_array can point
    // into the image, while a std::vector has to copy.
    Values m_Values;
    // Kept inline even while an image is active, which shows that the image form applies to the
    // first array only.
    std::vector<int32_t> m_Ints;
    int32_t m_After = 0;
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Ints, "m_Ints");
        transfer.Transfer(m_After, "m_After");
    }
};

constexpr uint32_t kOneAndAHalf = 0x3FC00000u; // 1.5f
constexpr uint32_t kMinusTwo = 0xC0000000u;    // -2.0f

TEST(BinaryTransferTest, AnArrayReadWithAnActiveImageShowsTheImageAndTheNextArrayIsInline)
{
    TestResourceImage image(Words({0, kOneAndAHalf, kMinusTwo}));
    // m_Values: 2 elements at offset 4; m_Ints: {7, 9}; m_After 5.
    const std::vector<uint8_t> bytes = Words({2, 4, 2, 7, 9, 5});
    ImageArrays<dynamic_array<float>> read;
    EXPECT_EQ(ReadWithActiveImage<BinaryObjectReader>(bytes, read, image.Slots()), bytes.size());

    // The array does not own its elements but points 4 bytes into the image, past the first word.
    // The image must therefore outlive it or be copied first.
    EXPECT_FALSE(read.m_Values.owns_data());
    EXPECT_EQ(static_cast<const void*>(read.m_Values.data()), image.Data() + 4);
    ASSERT_EQ(read.m_Values.size(), 2u);
    EXPECT_EQ(read.m_Values[0], 1.5f);
    EXPECT_EQ(read.m_Values[1], -2.0f);
    EXPECT_EQ(read.m_Ints, (std::vector<int32_t>{7, 9}));
    EXPECT_EQ(read.m_After, 5);

    // Reading into the array again copies it off the image first: the image keeps its bytes.
    ReadFromBytes<BinaryObjectReader>(Words({1, 0x40000000u, 0, 0}), read);
    // No image is active in this read, so the words are inline: a count of 1, the bits of 2.0f, an
    // empty m_Ints and an m_After of 0.
    EXPECT_TRUE(read.m_Values.owns_data());
    ASSERT_EQ(read.m_Values.size(), 1u);
    EXPECT_EQ(read.m_Values[0], 2.0f);
    EXPECT_EQ(image.Image().GetSize(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(image.Data(), image.Data() + 12), Words({0, kOneAndAHalf, kMinusTwo}));
}

template<class Values>
void ExpectImageValuesCopied(const Values& values)
{
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], 1.5f);
    EXPECT_EQ(values[1], -2.0f);
}

TEST(BinaryTransferTest, ArraysThatCannotShowTheImageTakeACopy)
{
    {
        SCOPED_TRACE("a container of its own");
        TestResourceImage image(Words({kOneAndAHalf, kMinusTwo}));
        // A std::vector always owns its elements, so it cannot point at foreign memory.
        ImageArrays<std::vector<float>> read;
        ReadWithActiveImage<BinaryObjectReader>(Words({2, 0, 0, 0}), read, image.Slots());
        ExpectImageValuesCopied(read.m_Values);
    }
    {
        SCOPED_TRACE("elements not aligned for their type");
        // Two leading bytes put the floats at offset 2, which is not a multiple of 4. Pointing
        // there would give misaligned floats, so they are copied.
        std::vector<uint8_t> bytes = {0, 0};
        const std::vector<uint8_t> values = Words({kOneAndAHalf, kMinusTwo});
        bytes.insert(bytes.end(), values.begin(), values.end());
        TestResourceImage image(bytes);
        ImageArrays<dynamic_array<float>> read;
        ReadWithActiveImage<BinaryObjectReader>(Words({2, 2, 0, 0}), read, image.Slots());
        EXPECT_TRUE(read.m_Values.owns_data());
        ExpectImageValuesCopied(read.m_Values);
    }
    {
        SCOPED_TRACE("the other byte order");
        // The image is in the other byte order, like the stream. Its elements have to be swapped
        // into a copy, as showing them directly would give wrong values.
        TestResourceImage image(Words({kOneAndAHalf, kMinusTwo}, true));
        ImageArrays<dynamic_array<float>> read;
        ReadWithActiveImage<SwappedBinaryObjectReader>(Words({2, 0, 0, 0}, true), read, image.Slots(),
                                                       kSerializeSwapBytes);
        EXPECT_TRUE(read.m_Values.owns_data());
        ExpectImageValuesCopied(read.m_Values);
    }
}

TEST(BinaryTransferTest, ImageRangesOutsideTheImageLeaveTheArrayEmpty)
{
    TestResourceImage image(Words({kOneAndAHalf, kMinusTwo}));
    struct Case
    {
        const char* what;
        uint32_t count;
        uint32_t offset;
    };
    // The image has 8 bytes. Three floats need 12, and offset 8 is already the end, so not even
    // one element fits there. 0xFFFFFFFC is -4 as a signed offset.
    const Case cases[] = {
        {"more elements than the image holds", 3, 0},
        {"an offset past the image", 1, 8},
        {"a negative count", 0xFFFFFFFFu, 0},
        {"a negative offset", 1, 0xFFFFFFFCu},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture messages;
        ImageArrays<dynamic_array<float>> read;
        // Starts with an element so that the check below proves a refused range clears the array
        // instead of leaving the old contents.
        read.m_Values = {4.0f};
        ReadWithActiveImage<BinaryObjectReader>(Words({c.count, c.offset, 0, 0}), read, image.Slots());
        EXPECT_TRUE(read.m_Values.empty());
        EXPECT_EQ(messages.Count("[Position out of bounds!]"), 1);
    }
}
} // namespace
