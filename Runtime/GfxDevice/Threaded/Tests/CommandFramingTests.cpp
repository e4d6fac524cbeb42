/*
 * Checks that the command framing functions lay values out at the expected sizes and that the read
 * functions return what the write functions put in. The first tests are single-threaded: they
 * write to a fresh stream, then measure it, look at its raw bytes or read it back. The last runs a
 * writer and a reader on two threads over one small ring. A read has to mirror its write in type,
 * count and order, because the tests' reading side works out what comes next for itself. In a
 * ring, WriteSubmitData hands over what was written and ReadSubmitData releases what was read.
 */
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Threaded/CommandFraming.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A record of alignment 8, as every record holding a pointer is.
struct PointerRecord
{
    // With 8-byte pointers the record takes 16 bytes: 8 for the pointer, 4 for the value and 4 of
    // tail padding that keeps its size a multiple of its alignment.
    const void* pointer;
    int32_t value;
};

// A record of alignment 4 longer than 8 bytes.
struct IntRecord
{
    int32_t values[3];
};

// Runs the write on a fresh growable stream, so positions count from 0 and the result includes any
// padding. The plain function pointer accepts only lambdas that capture nothing.
size_t WrittenSize(void (*write)(CommandStreamBuffer&))
{
    CommandStreamBuffer stream(CommandStreamBuffer::kModeGrowable, 0);
    write(stream);
    return stream.GetCurrentSize();
}

// Makes bytes that depend on their index, so that shifted or swapped data shows. The i / 251 term
// breaks the 256-byte period of i * 7: byte 256 is seed + 1792 + 1, which is seed + 1 in 8 bits,
// not seed again. A size of 0 gives an empty vector.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7 + i / 251);
    return bytes;
}
} // namespace

TEST(CommandFraming, ValuesTakeTheirSizeRoundedToFourAndPadOnlyForEightByteAlignment)
{
    struct Case
    {
        const char* what;
        void (*write)(CommandStreamBuffer&);
        size_t size;
    };
    const Case cases[] = {
        {"a bool takes a 4-byte cell", [](CommandStreamBuffer& s) { WriteCommandValue(s, true); }, 4},
        {"a p64 at 0 mod 8 is not padded", [](CommandStreamBuffer& s) { WriteCommandValue(s, &s); }, 8},
        {"a p64 at 4 mod 8 is padded by 4",
         [](CommandStreamBuffer& s) {
             // The leading int32 moves the position to 4, so the pointer needs 4 bytes of padding:
             // 4 + 4 + 8 = 16.
             WriteCommandValue(s, int32_t(1));
             WriteCommandValue(s, &s);
         },
         16},
        {"a matrix at 4 mod 8 is not padded",
         [](CommandStreamBuffer& s) {
             // The matrix's 64 bytes follow directly at 4, ending at 68; padding to a multiple of
             // 8 would give 72.
             WriteCommandValue(s, int32_t(1));
             WriteCommandValue(s, Matrix4x4f());
         },
         68},
        {"a 12-byte record of int32s stays where the position stands",
         [](CommandStreamBuffer& s) {
             // The bool's cell ends at 4 and the record fills 4 to 16. Aligning it to 8 would end
             // at 20.
             WriteCommandValue(s, true);
             WriteCommandValue(s, IntRecord{});
         },
         16},
        {"a record holding a pointer starts at a multiple of 8",
         [](CommandStreamBuffer& s) {
             // The record moves from 4 to 8 and its 16 bytes end at 24.
             WriteCommandValue(s, int32_t(1));
             WriteCommandValue(s, PointerRecord{});
         },
         24},
        {"a label of 5 characters: its length, then 6 bytes rounded to 8",
         [](CommandStreamBuffer& s) { WriteCommandName(s, "label"); }, 12},
        {"an empty label: its length, then the NUL in 4 bytes", [](CommandStreamBuffer& s) { WriteCommandName(s, ""); },
         8},
        {"data kept by pointer is one p64 whatever its size",
         [](CommandStreamBuffer& s) {
             static const uint8_t data[1000] = {};
             // Copied in, the 1000 bytes would far exceed the expected 8, so the size shows that
             // only the address was written.
             WriteCommandData(s, data, sizeof(data), true);
         },
         8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrittenSize(c.write), c.size) << c.what;
}

TEST(CommandFraming, ARecordMissingTheRingsEndIsWrittenAndReadAtOffsetZero)
{
    CommandStreamBuffer stream(CommandStreamBuffer::kModeRing, 64);
    for (int32_t i = 0; i < 14; ++i)
        WriteCommandValue(stream, i);
    stream.WriteSubmitData();
    for (int32_t i = 0; i < 14; ++i)
        EXPECT_EQ(ReadCommandValue<int32_t>(stream), i);
    // Releases the 56 bytes just read. Writer and reader share this thread, so nothing else could
    // free the start of the ring for the record that wraps.
    stream.ReadSubmitData();

    // 56 bytes are used: a 16-byte record does not fit before the end.
    const IntRecord record{{7, 8, 9}};
    // The record's 12 bytes would run from 56 to 68, past the ring's 64, so it goes whole to
    // offset 0 and the next int32 follows at 12.
    WriteCommandValue(stream, record);
    WriteCommandValue(stream, int32_t(10));
    stream.WriteSubmitData();
    IntRecord atStart;
    // Looks at the raw buffer, not through the reader. Offset 8 held the int 2 from the first
    // batch, so finding 9 there proves that the record was written over the start.
    std::memcpy(&atStart, stream.GetBuffer(), sizeof(atStart));
    EXPECT_EQ(atStart.values[2], 9);
    EXPECT_EQ(ReadCommandValue<IntRecord>(stream).values[1], 8);
    EXPECT_EQ(ReadCommandValue<int32_t>(stream), 10);
}

TEST(CommandFraming, DataUpToHalfTheRingIsCopiedInOneMoreByteIsStreamedAndRecordingsCopyAll)
{
    constexpr size_t kRing = 8 * 1024 * 1024;
    constexpr size_t kHalf = kRing / 2;
    // Pins the boundary as a number, so that a change to kRing can't move the tested sizes
    // unnoticed.
    ASSERT_EQ(kHalf, 4194304u);
    struct Case
    {
        CommandStreamBuffer::Mode mode;
        size_t size;
        bool streamed;
    };
    const Case cases[] = {
        {CommandStreamBuffer::kModeRing, kHalf, false},
        {CommandStreamBuffer::kModeRing, kHalf + 1, true},
        {CommandStreamBuffer::kModeGrowable, kHalf + 1, false},
    };
    for (const Case& c : cases)
    {
        CommandStreamBuffer stream(c.mode, c.mode == CommandStreamBuffer::kModeRing ? kRing : 0);
        const std::vector<uint8_t> data = Pattern(c.size, 3);
        WriteCommandData(stream, data.data(), data.size(), false);
        // The block is the first thing in a fresh stream, so its first word is at the buffer's
        // start. The pattern with seed 3 begins 3, 10, 17, 24, which as a 32-bit word equals
        // neither tested size, so a copied block can't pass for a streamed one.
        uint32_t firstWord;
        std::memcpy(&firstWord, stream.GetBuffer(), sizeof(firstWord));
        // A streamed block begins with its byte count, a copied one with its bytes.
        EXPECT_EQ(firstWord == c.size, c.streamed) << c.size;
        std::vector<uint8_t> read(c.size);
        if (c.streamed)
            ReadCommandStreamedData(stream, read.data(), read.size());
        else
            std::memcpy(read.data(), ReadCommandArray<uint8_t>(stream, read.size()), read.size());
        EXPECT_EQ(read, data) << c.size;
    }
}

// Both sides make the same random sequence of values from one seed: the
// writer writes them into a ring much smaller than some of them, the reader
// on another thread reads and checks each, releasing as it goes.
TEST(CommandFraming, ARandomWriterAndReaderAgreeOnEveryValueThroughASmallRing)
{
    constexpr size_t kRing = 256;
    constexpr int kValues = 3000;
    enum Kind
    {
        kBool,
        kInt,
        kPointer,
        kIntRecord,
        kPointerRecord,
        kMatrix,
        kArray,
        kName,
        kStreamed,
        kData,
        kKindCount,
    };
    // Values made from the generator; the writer and the reader each keep one.
    struct Source
    {
        // Equal seeds give both sides equal sequences only while they draw equally often and in
        // the same order: value, kind, then whether to submit. Sizes and contents derive from the
        // value, so no case draws again; an extra draw on one side would put all later values out
        // of step.
        std::mt19937 random{20260101};
        int Next(int below) { return int(random() % uint32_t(below)); }
    };

    CommandStreamBuffer stream(CommandStreamBuffer::kModeRing, kRing);
    std::thread writer([&stream] {
        Source source;
        for (int i = 0; i < kValues; ++i)
        {
            const int value = source.Next(1 << 20);
            switch (source.Next(kKindCount))
            {
            case kBool: WriteCommandValue(stream, (value & 1) != 0); break;
            case kInt: WriteCommandValue(stream, int32_t(value)); break;
            // A made-up address that is only compared, not followed; the shift makes it a multiple
            // of 8.
            case kPointer: WriteCommandValue(stream, reinterpret_cast<const void*>(uintptr_t(value) << 3)); break;
            case kIntRecord: WriteCommandValue(stream, IntRecord{{value, -value, value ^ 5}}); break;
            case kPointerRecord:
                WriteCommandValue(stream, PointerRecord{reinterpret_cast<const void*>(uintptr_t(value)), -value});
                break;
            case kMatrix:
            {
                Matrix4x4f matrix;
                // The values stay below 2^20 + 16, which a float holds exactly, so the reader can
                // compare with ==.
                for (int k = 0; k < 16; ++k)
                    matrix.m_Data[k] = float(value + k);
                WriteCommandValue(stream, matrix);
                break;
            }
            case kArray:
            {
                // From 0 to 19 items, empty arrays included: a value of 45 gives 5 items, 45 to
                // 49.
                std::vector<int32_t> items(size_t(value % 20));
                for (size_t k = 0; k < items.size(); ++k)
                    items[k] = value + int32_t(k);
                WriteCommandValue(stream, int32_t(items.size()));
                WriteCommandArray(stream, items.data(), items.size());
                break;
            }
            case kName: WriteCommandName(stream, std::string(size_t(value % 50), 'n').c_str()); break;
            case kStreamed:
            {
                // Up to 699 bytes, more than twice the 256-byte ring, so a long block can only
                // pass while the reader is draining it.
                const std::vector<uint8_t> bytes = Pattern(size_t(value % 700), uint8_t(value));
                WriteCommandStreamedData(stream, bytes.data(), bytes.size());
                break;
            }
            case kData:
            {
                const std::vector<uint8_t> bytes = Pattern(size_t(value % 200), uint8_t(value));
                WriteCommandData(stream, bytes.data(), bytes.size(), false);
                break;
            }
            }
            // Submits after about one value in four, so the reader meets batches of varying
            // length.
            if (source.Next(4) == 0)
                stream.WriteSubmitData();
        }
        // Hands over whatever followed the last random submit; without it the reader could wait
        // for values that were never submitted.
        stream.WriteSubmitData();
    });

    Source source;
    int mismatches = 0;
    for (int i = 0; i < kValues; ++i)
    {
        const int value = source.Next(1 << 20);
        const int kind = source.Next(kKindCount);
        bool same = true;
        switch (kind)
        {
        case kBool: same = ReadCommandValue<bool>(stream) == ((value & 1) != 0); break;
        case kInt: same = ReadCommandValue<int32_t>(stream) == value; break;
        case kPointer:
            same = ReadCommandValue<const void*>(stream) == reinterpret_cast<const void*>(uintptr_t(value) << 3);
            break;
        case kIntRecord:
        {
            const auto record = ReadCommandValue<IntRecord>(stream);
            same = record.values[0] == value && record.values[1] == -value && record.values[2] == (value ^ 5);
            break;
        }
        case kPointerRecord:
        {
            const auto record = ReadCommandValue<PointerRecord>(stream);
            same = record.pointer == reinterpret_cast<const void*>(uintptr_t(value)) && record.value == -value;
            break;
        }
        case kMatrix:
        {
            const auto matrix = ReadCommandValue<Matrix4x4f>(stream);
            for (int k = 0; k < 16; ++k)
                same = same && matrix.m_Data[k] == float(value + k);
            break;
        }
        case kArray:
        {
            const size_t count = size_t(ReadCommandValue<int32_t>(stream));
            same = count == size_t(value % 20);
            const int32_t* items = ReadCommandArray<int32_t>(stream, count);
            for (size_t k = 0; same && items != nullptr && k < count; ++k)
                same = items[k] == value + int32_t(k);
            break;
        }
        // The name is copied into a string and compared before the release below lets the writer
        // reuse its bytes.
        case kName: same = std::string(ReadCommandName(stream)) == std::string(size_t(value % 50), 'n'); break;
        case kStreamed:
        {
            std::vector<uint8_t> bytes(size_t(value % 700));
            ReadCommandStreamedData(stream, bytes.data(), bytes.size());
            same = bytes == Pattern(bytes.size(), uint8_t(value));
            break;
        }
        case kData:
        {
            // As the worker reads bulk data: more than half the ring was
            // streamed; a copied block is read in place after releasing the
            // position, so that the writer can make room for it.
            std::vector<uint8_t> bytes(size_t(value % 200));
            // A copied block carries no count to tell it from a streamed one, so the reader must
            // apply the writer's own rule: with this ring 128 bytes are copied in and 129 are
            // streamed.
            if (bytes.size() > kRing / 2)
                ReadCommandStreamedData(stream, bytes.data(), bytes.size());
            else
            {
                stream.ReadSubmitData();
                if (const uint8_t* copied = ReadCommandArray<uint8_t>(stream, bytes.size()))
                    std::memcpy(bytes.data(), copied, bytes.size());
            }
            same = bytes == Pattern(bytes.size(), uint8_t(value));
            break;
        }
        }
        stream.ReadSubmitData();
        // The writer's draw of whether to submit.
        source.Next(4);
        // Reports the first ten mismatches at most, yet keeps reading, since the writer needs its
        // room released to finish.
        if (!same && ++mismatches <= 10)
            ADD_FAILURE() << "value " << i << " of kind " << kind;
    }
    // Must be reached on every path, as destroying a joinable std::thread ends the program.
    // ADD_FAILURE doesn't return from the test; an ASSERT in the loop would.
    writer.join();
}
