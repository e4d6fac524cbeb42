/*
 * Drives CommandStreamBuffer in its three modes and compares what is read with what was written.
 * The ring tests pair a writer thread with a reader thread, which must use the same types, sizes,
 * alignments and chunk sizes in the same order, because neither side takes the layout from the
 * stream. The growable and external tests stay on one thread, where missing data is reported
 * instead of waited for.
 */
#include "Runtime/Core/Streams/CommandStreamBuffer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
const size_t kMiB = 1024 * 1024;

// The same seed gives the same bytes, so the stress reader can rebuild the payload by itself. The
// top byte is taken because the low bits of such a generator repeat after short periods.
std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    uint32_t state = seed;
    for (uint8_t& byte : bytes)
    {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}
} // namespace

TEST(CommandStreamBuffer, StreamsThreeMiBThroughAOneMiBRing)
{
    CommandStreamBuffer stream(CommandStreamBuffer::kModeRing, kMiB);
    std::vector<uint8_t> source = PatternBytes(3 * kMiB, 1);
    std::vector<uint8_t> received(source.size());
    // Half the ring, 512 KiB, so 3 MiB travels as six chunks. With markers and 16-byte alignment
    // two chunks do not fit in one lap, so chunks two to six each wrap to offset 0 and need the
    // reader to have released the one before.
    size_t chunk = stream.GetMaxChunkSize();

    std::thread reader([&] {
        EXPECT_EQ(0x11223344u, stream.ReadValueType<uint32_t>());
        stream.ReadStreamingData(received.data(), received.size(), 16, chunk);
        EXPECT_EQ(-7, stream.ReadValueType<int>());
        stream.ReadSubmitData();
    });
    stream.WriteValueType<uint32_t>(0x11223344u);
    stream.WriteStreamingData(source.data(), source.size(), 16, chunk);
    stream.WriteValueType<int>(-7);
    // WriteStreamingData published only up to its last marker; without this submit the reader
    // would sleep for the -7 and join would not return.
    stream.WriteSubmitData();
    reader.join();
    EXPECT_TRUE(source == received);
}

TEST(CommandStreamBuffer, WriteThatCrossesTheEndWrapsAndWaitsForTheReader)
{
    // A 4 KiB ring: the writer fills it, then a value that would cross the
    // end goes to offset 0 once the reader has consumed the start.
    const size_t kSize = 4096;
    CommandStreamBuffer stream(CommandStreamBuffer::kModeRing, kSize);
    const int kValues = 3 * kSize / sizeof(uint64_t);
    std::atomic<int> readCount{0};
    std::thread reader([&] {
        for (int i = 0; i < kValues; ++i)
        {
            EXPECT_EQ(static_cast<uint64_t>(i) * 3, stream.ReadValueType<uint64_t>());
            if (i % 64 == 63)
                stream.ReadSubmitData();
            // Counted after the submit, so the writer may already use room for a value not yet
            // counted here; the slack of 64 in its check covers that.
            readCount.fetch_add(1);
        }
        stream.ReadSubmitData();
    });
    for (int i = 0; i < kValues; ++i)
    {
        stream.WriteValueType<uint64_t>(static_cast<uint64_t>(i) * 3);
        if (i % 32 == 31)
            stream.WriteSubmitData();
        // The ring holds 512 values: the writer can never be further ahead.
        EXPECT_LE(i + 1 - readCount.load(), static_cast<int>(kSize / sizeof(uint64_t)) + 64);
    }
    stream.WriteSubmitData();
    reader.join();
}

TEST(CommandStreamBuffer, GrowableBufferGrowsByTheStepOrTheRequest)
{
    CommandStreamBuffer stream(CommandStreamBuffer::kModeGrowable, 0);
    // The stream starts without a buffer, so this write grows it by 8192, the larger of the step
    // and the 4 bytes needed.
    stream.WriteValueType<uint32_t>(5);
    EXPECT_EQ(4u, stream.GetCurrentSize());
    EXPECT_NE(nullptr, stream.GetBuffer());

    std::vector<uint8_t> block = PatternBytes(20000, 2);
    // Chunk size 0 sends the block as one chunk. It would end at 8 + 20000, past the 8192 held, so
    // the buffer grows by 20000 to 28192.
    stream.WriteStreamingData(block.data(), block.size(), 4, 0);
    stream.WriteSubmitData();
    EXPECT_EQ(4u + 4 + 20000 + 4, stream.GetCurrentSize());

    EXPECT_EQ(5u, stream.ReadValueType<uint32_t>());
    std::vector<uint8_t> back(block.size());
    stream.ReadStreamingData(back.data(), back.size(), 4, 0);
    EXPECT_TRUE(block == back);

    stream.Rewind();
    EXPECT_EQ(0u, stream.GetCurrentSize());
}

TEST(CommandStreamBuffer, FirstGrowthIsTheMinimumStep)
{
    // Only the step is observable through the layout: 8192 bytes hold 2048
    // values without moving the buffer again.
    CommandStreamBuffer stream(CommandStreamBuffer::kModeGrowable, 0);
    stream.WriteValueType<uint32_t>(1);
    const void* buffer = stream.GetBuffer();
    // The last value ends at 4 * 2048 = 8192, exactly the limit; growth starts only beyond it.
    for (int i = 1; i < 2048; ++i)
        stream.WriteValueType<uint32_t>(i);
    EXPECT_EQ(buffer, stream.GetBuffer());
}

TEST(CommandStreamBuffer, GrowableBufferStaysAlignedAsItGrows)
{
    CommandStreamBuffer stream(CommandStreamBuffer::kModeGrowable, 0);
    for (int i = 0; i < 40; ++i)
    {
        // The single byte pushes the position off a multiple of 64. In the first pass it ends at
        // 1, so the slot runs from 64 to 8280 and the buffer grows by the requested 8216 to 16408.
        stream.WriteValueType<uint8_t>(static_cast<uint8_t>(i));
        // Each request outgrows the buffer, which moves every time.
        void* slot = stream.GetWriteDataPointer(8192 + 24, 64);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(slot) % 64, 0u) << i;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(stream.GetBuffer()) % 64, 0u) << i;
    }
}

TEST(CommandStreamBuffer, NullDestinationSkipsStreamingData)
{
    CommandStreamBuffer stream(CommandStreamBuffer::kModeGrowable, 64);
    std::vector<uint8_t> block = PatternBytes(100, 3);
    // The chunks hold 32, 32, 32 and 4 bytes, and the last still reserves 8 for the alignment. Its
    // marker ends at offset 140, which the skipping read must also reach to find 0xBEEF.
    stream.WriteStreamingData(block.data(), block.size(), 8, 32);
    stream.WriteValueType<uint16_t>(0xBEEF);
    stream.WriteSubmitData();
    stream.ReadStreamingData(nullptr, block.size(), 8, 32);
    EXPECT_EQ(0xBEEF, stream.ReadValueType<uint16_t>());
}

TEST(CommandStreamBuffer, ExternalMemoryIsReadableAndNeverFreed)
{
    alignas(8) uint32_t memory[3] = {7, 8, 9};
    {
        CommandStreamBuffer stream;
        stream.CreateReadOnly(memory, sizeof(memory));
        EXPECT_EQ(7u, stream.ReadValueType<uint32_t>());
        EXPECT_EQ(8u, stream.ReadValueType<uint32_t>());
        EXPECT_EQ(9u, stream.ReadValueType<uint32_t>());
        // Past the end: reported, read as zero, no wait.
        EXPECT_EQ(0u, stream.ReadValueType<uint32_t>());
        // Writing into read-only memory is refused.
        stream.WriteValueType<uint32_t>(1);
        // This leaves a null buffer in external mode, so the destructor's own Destroy has nothing
        // to free either.
        stream.Destroy(); // must not free stack memory
    }
    EXPECT_EQ(7u, memory[0]);
}

TEST(CommandStreamBufferStress, FourWriterReaderPairsAtOnce)
{
    const int kPairs = 4;
    const int kCommands = 20000;
    std::vector<std::thread> threads;
    std::vector<std::unique_ptr<CommandStreamBuffer>> streams;
    std::atomic<int> mismatches{0};
    for (int p = 0; p < kPairs; ++p)
    {
        // Held by pointer because the threads keep references to the streams while the vector
        // grows.
        streams.push_back(std::make_unique<CommandStreamBuffer>(CommandStreamBuffer::kModeRing, 1024));
        CommandStreamBuffer& stream = *streams.back();
        threads.emplace_back([&stream, p] {
            std::vector<uint8_t> payload = PatternBytes(700, p);
            for (int i = 0; i < kCommands; ++i)
            {
                // A command takes at least 16 bytes, since the double is padded to a multiple of
                // 8; 20000 of them lap the 1024-byte ring more than 300 times.
                stream.WriteValueType<uint32_t>(i);
                stream.WriteValueType<uint8_t>(static_cast<uint8_t>(i));
                stream.WriteValueType<double>(i * 0.5);
                if (i % 100 == 0)
                    stream.WriteStreamingData(payload.data(), payload.size(), 4, stream.GetMaxChunkSize());
                if (i % 7 == 0)
                    stream.WriteSubmitData();
            }
            stream.WriteSubmitData();
        });
        threads.emplace_back([&stream, &mismatches, p] {
            std::vector<uint8_t> expected = PatternBytes(700, p);
            std::vector<uint8_t> payload(700);
            for (int i = 0; i < kCommands; ++i)
            {
                bool ok = stream.ReadValueType<uint32_t>() == static_cast<uint32_t>(i);
                // &= still performs the read when ok is already false; a short-circuiting && would
                // skip it and put every later read out of step.
                ok &= stream.ReadValueType<uint8_t>() == static_cast<uint8_t>(i);
                ok &= stream.ReadValueType<double>() == i * 0.5;
                if (i % 100 == 0)
                {
                    stream.ReadStreamingData(payload.data(), payload.size(), 4, stream.GetMaxChunkSize());
                    ok &= payload == expected;
                }
                if (i % 5 == 0)
                    stream.ReadSubmitData();
                if (!ok)
                    mismatches.fetch_add(1);
            }
            stream.ReadSubmitData();
        });
    }
    // Both sides must finish before the streams they use are destroyed and the mismatch count is
    // final.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, mismatches.load());
}
