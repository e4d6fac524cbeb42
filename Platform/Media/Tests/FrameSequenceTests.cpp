/*
 * Checks the frame-sequence file format and the arithmetic of media times. One hand-written
 * 60-byte file is the reference: it is read, written back and compared byte for byte, then damaged
 * in one place per case to show that the reader refuses it. The time test covers rounding and
 * comparison across timescales.
 */
#include "Platform/Media/FrameSequence.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/Tests/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// A file written by hand: 1 x 1 pixels, timescale 30, duration 3, audio,
// two frames at 0 and 2.
const std::vector<uint8_t> kHandWritten = {'O', 'V', 'F', 'S', 1, 0, 0, 0,              // magic, version
                                           1,   0,   0,   0,   1, 0, 0, 0,              // width, height
                                           30,  0,   0,   0,                            // timescale
                                           3,   0,   0,   0,   0, 0, 0, 0,              // duration
                                           1,   0,   0,   0,   2, 0, 0, 0,              // flags, frame count
                                           0,   0,   0,   0,   0, 0, 0, 0, 1, 2, 3, 4,  // frame 0
                                           2,   0,   0,   0,   0, 0, 0, 0, 5, 6, 7, 8}; // frame 1

// Overwrites four bytes with the value, lowest byte first, as the format stores its numbers: 3
// becomes 3, 0, 0, 0. The caller must leave room for four bytes at the offset.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}
} // namespace

TEST(FrameSequence, ReadsTheHandWrittenLayoutAndWhatTheWriterWrites)
{
    FrameSequence read;
    ASSERT_EQ(ReadFrameSequence(kHandWritten.data(), kHandWritten.size(), read), nullptr);
    EXPECT_EQ(read.width, 1u);
    EXPECT_EQ(read.height, 1u);
    EXPECT_EQ(read.timescale, 30);
    EXPECT_EQ(read.duration, 3);
    EXPECT_TRUE(read.hasAudio);
    ASSERT_EQ(read.frames.size(), 2u);
    EXPECT_EQ(read.frames[1].time, 2);
    EXPECT_EQ(kHandWritten[read.frames[0].pixelOffset], 1);
    // The second frame's pixels are the last four bytes of the file, so offset plus 3 is its final
    // byte.
    EXPECT_EQ(kHandWritten[read.frames[1].pixelOffset + 3], 8);

    // The header just read goes back into the writer with the pixels given separately, so reader
    // and writer must agree on every field.
    FrameSequence header = read;
    const std::vector<uint8_t> written = WriteFrameSequence(header, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    EXPECT_EQ(written, kHandWritten);

    // The helper is asked for 4 x 4 but has no frames, so the size reads back as 0. Reusing the
    // same result object also shows that the two earlier frames are dropped.
    const std::vector<uint8_t> audioOnly = MakeSequenceFile(4, 4, 600, 1200, {}, true);
    ASSERT_EQ(ReadFrameSequence(audioOnly.data(), audioOnly.size(), read), nullptr);
    EXPECT_TRUE(read.frames.empty());
    EXPECT_EQ(read.width, 0u);
}

TEST(FrameSequence, MalformedFilesAreRefusedAndLeaveNothing)
{
    using Change = std::function<void(std::vector<uint8_t>&)>;
    // Builds a change that overwrites one 32-bit field. Offsets follow the layout above: the
    // header takes bytes 0 to 35, frame 0 starts at 36 and frame 1 at 48.
    const auto set = [](size_t at, uint32_t value) -> Change {
        return [at, value](std::vector<uint8_t>& bytes) { Put32(bytes, at, value); };
    };
    struct Case
    {
        const char* what;
        Change change;
    };
    // Each case breaks one rule and leaves the rest intact. Offset 24 is the upper half of the
    // 64-bit duration, so setting its top bit makes the duration negative. A frame count of 1
    // leaves the 12 bytes of frame 1 over. A time of 3 for frame 0 stays within the duration but
    // comes after frame 1's time of 2.
    const Case cases[] = {
        {"short header", [](std::vector<uint8_t>& bytes) { bytes.resize(kFrameSequenceHeaderBytes - 1); }},
        {"magic", set(0, 0x58465658)},
        {"version", set(4, 2)},
        {"zero width with frames", set(8, 0)},
        {"side above the bound", set(12, kMaxFrameSide + 1)},
        {"zero timescale", set(16, 0)},
        {"timescale above 32-bit signed", set(16, 0x80000000u)},
        {"negative duration", set(24, 0x80000000u)},
        {"unknown flags", set(28, 3)},
        {"more frames than bytes", set(32, 0xFFFFFFFFu)},
        {"bytes after the last frame", set(32, 1)},
        {"frames cut short", [](std::vector<uint8_t>& bytes) { bytes.pop_back(); }},
        {"second frame before the first", set(36, 3)},
        {"time past the duration", set(48, 4)},
        {"a size without frames", [](std::vector<uint8_t>& bytes) {
             bytes = MakeSequenceFile(4, 4, 600, 0, {}, true);
             Put32(bytes, 8, 4);
         }}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = kHandWritten;
        c.change(bytes);
        FrameSequence sequence;
        // A leftover value that the reader has to clear when it refuses the file.
        sequence.width = 9;
        EXPECT_NE(ReadFrameSequence(bytes.data(), bytes.size(), sequence), nullptr);
        EXPECT_EQ(sequence.width, 0u);
        EXPECT_TRUE(sequence.frames.empty());
    }
    FrameSequence sequence;
    EXPECT_NE(ReadFrameSequence(nullptr, 0, sequence), nullptr);
}

TEST(MediaTime, RoundsSecondsAndComparesAcrossTimescales)
{
    struct Case
    {
        double seconds;
        int32_t timescale;
        int64_t value;
    };
    // The 2.5 and -2.5 cases pin halves going away from zero; a sixtieth of a second is 10 units
    // of 1/600.
    const Case cases[] = {{2.6, 1, 3}, {2.4, 1, 2}, {2.5, 1, 3}, {-2.5, 1, -3}, {1.0 / 60.0, 600, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(MediaTime::FromSeconds(c.seconds, c.timescale).value, c.value) << c.seconds;
    EXPECT_FALSE(MediaTime::FromSeconds(1.0, 0).IsValid());

    // Cross-multiplied, 1 x 600 equals 20 x 30, while 21 x 30 is 630 and so later.
    EXPECT_EQ((MediaTime{1, 30}), (MediaTime{20, 600}));
    EXPECT_LT((MediaTime{1, 30}), (MediaTime{21, 600}));
    EXPECT_LT(MediaTime{}, (MediaTime{-5, 1})) << "a time that is not valid comes first";
    EXPECT_EQ(MediaTime{}.Seconds(), 0.0);
    // Values near the 64-bit limit still compare by their instant.
    EXPECT_LT((MediaTime{INT64_MAX / 2, 1000000}), (MediaTime{INT64_MAX / 2, 999999}));
}
