/*
 * Reads the sound format and sample bytes out of a RIFF wave image and describes the result as an
 * audio clip. ReadWaveSource walks the chunks from byte 12, takes the format from "fmt " and stops
 * at the first "data" chunk, so the format has to come first. The bank format it stores in the
 * entry, 1 to 4 for integer samples and 5 for float, is what DescribeAudioClip later turns back
 * into bits per sample and a length.
 */
#include "Tools/DataBuilder/AudioClipSource.h"

#include "Runtime/Audio/AudioClip.h"

#include <cstring>

namespace
{
uint32_t ReadLittle32(const uint8_t* bytes)
{
    // Each byte is widened before its shift: a plain byte would become a signed int, and a top
    // byte of 0x80 or more shifted by 24 would not fit it.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

uint16_t ReadLittle16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] | bytes[1] << 8);
}

// The bank format of a wave sample layout, 0 when there is none.
int WaveBankFormat(uint16_t formatTag, uint16_t bitsPerSample)
{
    constexpr uint16_t kWaveFormatPCM = 1;
    constexpr uint16_t kWaveFormatFloat = 3;
    if (formatTag == kWaveFormatFloat)
        return bitsPerSample == 32 ? 5 : 0;
    if (formatTag != kWaveFormatPCM)
        return 0;
    switch (bitsPerSample)
    {
    case 8: return 1;
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}

int BankFormatBits(int format)
{
    return format == 5 ? 32 : format * 8;
}
} // namespace

bool ReadWaveSource(const std::vector<uint8_t>& bytes, AudioBankEntry& entry, std::string& error)
{
    constexpr size_t kChunkHeaderSize = 8;
    constexpr size_t kFmtSize = 16;
    if (bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0 || memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    {
        error = "not a RIFF wave file";
        return false;
    }
    bool haveFormat = false;
    size_t position = 12;
    // position never passes bytes.size() at this test, so the unsigned subtraction cannot wrap.
    while (bytes.size() - position >= kChunkHeaderSize)
    {
        const uint8_t* header = bytes.data() + position;
        const uint32_t size = ReadLittle32(header + 4);
        position += kChunkHeaderSize;
        // Compared with what remains rather than by adding size to position.
        if (size > bytes.size() - position)
        {
            error = "a chunk runs past the end of the file";
            return false;
        }
        const uint8_t* body = bytes.data() + position;
        if (memcmp(header, "fmt ", 4) == 0)
        {
            if (size < kFmtSize)
            {
                error = "the format chunk is too short";
                return false;
            }
            const uint16_t channels = ReadLittle16(body + 2);
            const uint32_t rate = ReadLittle32(body + 4);
            entry.format = WaveBankFormat(ReadLittle16(body), ReadLittle16(body + 14));
            // The rate is stored as an int, which sets its upper bound.
            if (entry.format == 0 || channels == 0 || rate == 0 || rate > 0x7FFFFFFF)
            {
                error = "only integer PCM of 8 to 32 bits or 32-bit float samples are read";
                return false;
            }
            entry.channels = channels;
            entry.frequency = int(rate);
            haveFormat = true;
        }
        else if (memcmp(header, "data", 4) == 0)
        {
            if (!haveFormat)
            {
                error = "the samples come before their format";
                return false;
            }
            // Neither factor can be zero after the format check, so the remainder below is
            // defined. Two channels of 24 bits give 2 * 24 / 8 = 6 bytes a frame.
            const size_t frameSize = size_t(entry.channels) * BankFormatBits(entry.format) / 8;
            if (size % frameSize != 0)
            {
                error = "the samples are not whole frames";
                return false;
            }
            entry.samples.assign(body, body + size);
            return true;
        }
        // Chunks are padded to even sizes.
        position += size + (size & 1);
        // The pad byte of an odd last chunk may be absent, which leaves position one past the end;
        // going on would wrap the loop's subtraction.
        if (position > bytes.size())
            break;
    }
    error = haveFormat ? "the file has no samples" : "the file has no format";
    return false;
}

void DescribeAudioClip(SampleClip& clip, const AudioBankEntry& entry, const std::string& file, uint64_t offset,
                       uint64_t size)
{
    const int bits = BankFormatBits(entry.format);
    // 176400 bytes of 16-bit stereo are 176400 / 4 = 44100 frames, one second at 44100 Hz.
    const size_t frames = entry.samples.size() / (size_t(entry.channels) * bits / 8);
    clip.m_Frequency = entry.frequency;
    clip.m_Channels = entry.channels;
    clip.m_BitsPerSample = bits;
    clip.m_Length = float(double(frames) / entry.frequency);
    clip.m_LoadType = SampleClip::kDecompressOnLoad;
    clip.m_PreloadAudioData = true;
    clip.m_SubsoundIndex = 0;
    clip.m_Resource.m_Source = file.c_str();
    clip.m_Resource.m_Offset = offset;
    clip.m_Resource.m_Size = size;
}
