/*
 * Builds wave files in memory and checks what ReadWaveSource makes of them. The helpers write
 * numbers, chunks and a whole RIFF file, so a test can choose the format, order and size of the
 * chunks. Accepted files yield an AudioBankEntry, from which one test goes on to describe an
 * AudioClip; refused ones must give an exact message.
 */
#include "Runtime/Audio/AudioClip.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "Tools/DataBuilder/AudioClipSource.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
void Append32(std::vector<uint8_t>& bytes, uint32_t value)
{
    // Lowest byte first, as RIFF files store numbers: 8000, or 0x1F40, becomes 40 1F 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(uint8_t(value >> shift));
}

void Append16(std::vector<uint8_t>& bytes, uint16_t value)
{
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
}

void AppendChunk(std::vector<uint8_t>& bytes, const char* id, const std::vector<uint8_t>& body)
{
    // Copies exactly four characters, so a shorter name needs its trailing space, as in "fmt ".
    bytes.insert(bytes.end(), id, id + 4);
    Append32(bytes, uint32_t(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    // RIFF chunks start at even offsets. The zero is not counted in the size already written: a
    // body of 3 bytes has size 3 and takes 12 bytes with its header.
    if (body.size() % 2 != 0)
        bytes.push_back(0);
}

std::vector<uint8_t> FormatChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    std::vector<uint8_t> body;
    Append16(body, tag);
    Append16(body, channels);
    Append32(body, rate);
    // Bytes per second, then bytes per frame: 16-bit stereo at 8000 Hz gives 32000 and 4.
    Append32(body, rate * channels * bits / 8);
    Append16(body, uint16_t(channels * bits / 8));
    Append16(body, bits);
    return body;
}

// A wave file of the chunks after the RIFF header.
std::vector<uint8_t> Wave(const std::vector<std::pair<const char*, std::vector<uint8_t>>>& chunks)
{
    std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
    for (const auto& [id, chunk] : chunks)
        AppendChunk(body, id, chunk);
    std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F'};
    // The size counts "WAVE" and the chunks but not the eight bytes of "RIFF" and the size itself.
    Append32(bytes, uint32_t(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

TEST(AudioClipSourceTest, ReadsTheSamplesPastOtherChunksAndDescribesTheClip)
{
    // 0.25 s of 16-bit stereo at 8000 Hz, after an odd-sized chunk the reader skips.
    const std::vector<uint8_t> samples(2000 * 4, 7);
    const std::vector<uint8_t> bytes =
        Wave({{"fmt ", FormatChunk(1, 2, 8000, 16)}, {"LIST", {1, 2, 3}}, {"data", samples}});
    AudioBankEntry entry;
    std::string error;
    ASSERT_TRUE(ReadWaveSource(bytes, entry, error)) << error;
    EXPECT_EQ(entry.format, 2);
    EXPECT_EQ(entry.channels, 2);
    EXPECT_EQ(entry.frequency, 8000);
    EXPECT_EQ(entry.samples, samples);

    ScopedObject<AudioClip> clip;
    // The size is passed through as given: 8100 reaches the clip and is not worked out from the
    // 8000 bytes of samples.
    DescribeAudioClip(*clip, entry, "sharedassets0.assets.resS", 64, 8100);
    EXPECT_EQ(clip->m_Channels, 2);
    EXPECT_EQ(clip->m_Frequency, 8000);
    EXPECT_EQ(clip->m_BitsPerSample, 16);
    // 8000 bytes at 4 bytes a frame are 2000 frames, which last 0.25 s at 8000 Hz.
    EXPECT_FLOAT_EQ(clip->m_Length, 0.25f);
    EXPECT_EQ(clip->m_LoadType, SampleClip::kDecompressOnLoad);
    EXPECT_TRUE(clip->m_PreloadAudioData);
    EXPECT_EQ(clip->m_Resource.m_Source, "sharedassets0.assets.resS");
    EXPECT_EQ(clip->m_Resource.m_Offset, 64u);
    EXPECT_EQ(clip->m_Resource.m_Size, 8100u);
}

TEST(AudioClipSourceTest, SampleLayoutsBecomeBankFormats)
{
    // For tag 1, integer PCM, the format equals the bytes in a sample, 1 to 4; tag 3, float, gets
    // 5.
    const struct
    {
        uint16_t tag;
        uint16_t bits;
        int format;
    } cases[] = {{1, 8, 1}, {1, 16, 2}, {1, 24, 3}, {1, 32, 4}, {3, 32, 5}};
    for (const auto& c : cases)
    {
        AudioBankEntry entry;
        std::string error;
        ASSERT_TRUE(ReadWaveSource(
            Wave({{"fmt ", FormatChunk(c.tag, 1, 44100, c.bits)}, {"data", std::vector<uint8_t>(c.bits / 8 * 3)}}),
            entry, error))
            << c.tag << " " << c.bits << ": " << error;
        EXPECT_EQ(entry.format, c.format);
    }
}

TEST(AudioClipSourceTest, NamesWhatItCannotRead)
{
    std::vector<uint8_t> overlong = Wave({{"fmt ", FormatChunk(1, 1, 8000, 16)}, {"data", {0, 0}}});
    // The last ten bytes are id, size and two bytes of samples, so the size starts six from the
    // end. Its low byte makes it 255, with only 2 bytes left.
    overlong[overlong.size() - 6] = 0xFF; // the data chunk's size
    // Six bytes of 16-bit stereo make one and a half frames of 4 bytes, which is refused. So are
    // samples ahead of the format chunk, as their layout is not known by then.
    const struct
    {
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {{'R', 'I', 'F', 'F'}, "not a RIFF wave file"},
        {overlong, "a chunk runs past the end of the file"},
        {Wave({{"fmt ", {1, 0, 1, 0}}}), "the format chunk is too short"},
        {Wave({{"fmt ", FormatChunk(2, 1, 8000, 4)}, {"data", {0}}}),
         "only integer PCM of 8 to 32 bits or 32-bit float samples are read"},
        {Wave({{"fmt ", FormatChunk(3, 1, 8000, 64)}, {"data", {0}}}),
         "only integer PCM of 8 to 32 bits or 32-bit float samples are read"},
        {Wave({{"fmt ", FormatChunk(1, 0, 8000, 16)}, {"data", {0}}}),
         "only integer PCM of 8 to 32 bits or 32-bit float samples are read"},
        {Wave({{"data", {0, 0}}, {"fmt ", FormatChunk(1, 1, 8000, 16)}}), "the samples come before their format"},
        {Wave({{"fmt ", FormatChunk(1, 2, 8000, 16)}, {"data", {0, 0, 0, 0, 0, 0}}}),
         "the samples are not whole frames"},
        {Wave({{"fmt ", FormatChunk(1, 1, 8000, 16)}}), "the file has no samples"},
        {Wave({}), "the file has no format"},
    };
    for (const auto& c : cases)
    {
        AudioBankEntry entry;
        std::string error;
        EXPECT_FALSE(ReadWaveSource(c.bytes, entry, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}
} // namespace
