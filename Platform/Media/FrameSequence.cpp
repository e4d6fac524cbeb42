/*
 * Converts between the bytes of a frame-sequence file and a FrameSequence. Reading validates the
 * header, then the total length, then each frame's time, and records where the pixels lie instead
 * of copying them, so the caller needs the original bytes to get at the pixels. Errors travel as
 * constant strings, with null for success. Writing emits the same fields in the same order, so the
 * two sides must change together.
 */
#include "Platform/Media/FrameSequence.h"

#include <cstring>

namespace
{
constexpr uint8_t kMagic[4] = {'O', 'V', 'F', 'S'};

// A cursor over bytes it does not own; it checks no bounds itself.
class LittleEndianReader
{
public:
    LittleEndianReader(const uint8_t* bytes, size_t size) : m_Bytes(bytes), m_Size(size) {}

    size_t Remaining() const { return m_Size - m_Position; }
    size_t Position() const { return m_Position; }
    // The callers check Remaining() first.
    uint64_t Read(int count)
    {
        // The first byte is the lowest: 01 02 00 00 reads as 1 + 2 * 256 = 513. Each byte is
        // widened before the shift because an 8-byte field shifts by up to 56.
        uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= uint64_t(m_Bytes[m_Position + size_t(i)]) << (8 * i);
        m_Position += size_t(count);
        return value;
    }
    void Skip(size_t count) { m_Position += count; }

private:
    const uint8_t* m_Bytes;
    size_t m_Size;
    size_t m_Position = 0;
};

void Append(std::vector<uint8_t>& out, uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

const char* ReadInto(const uint8_t* bytes, size_t size, FrameSequence& sequence)
{
    // This one check covers all the header reads below, which take 4 + 4 + 4 + 4 + 4 + 8 + 4 + 4 =
    // 36 bytes.
    if (size < kFrameSequenceHeaderBytes)
        return "the file is shorter than its header";
    if (std::memcmp(bytes, kMagic, sizeof(kMagic)) != 0)
        return "the file is not a frame sequence";
    LittleEndianReader reader(bytes, size);
    reader.Skip(sizeof(kMagic));
    if (reader.Read(4) != kFrameSequenceVersion)
        return "the frame sequence's version is not known";
    sequence.width = uint32_t(reader.Read(4));
    sequence.height = uint32_t(reader.Read(4));
    const uint32_t timescale = uint32_t(reader.Read(4));
    const int64_t duration = int64_t(reader.Read(8));
    const uint32_t flags = uint32_t(reader.Read(4));
    const uint32_t frameCount = uint32_t(reader.Read(4));
    // The field is unsigned in the file but is kept as int32_t, so larger values are refused
    // before the cast.
    if (timescale == 0 || timescale > uint32_t(INT32_MAX))
        return "the timescale is out of range";
    if (duration < 0)
        return "the duration is negative";
    if ((flags & ~kFrameSequenceHasAudio) != 0)
        return "unknown flags are set";
    sequence.timescale = int32_t(timescale);
    sequence.duration = duration;
    sequence.hasAudio = (flags & kFrameSequenceHasAudio) != 0;
    const bool sized = sequence.width != 0 || sequence.height != 0;
    // Without frames both sides must be 0; with frames both must be from 1 to kMaxFrameSide, which
    // also keeps the size computed next from overflowing.
    if (frameCount == 0 ? sized
                        : sequence.width == 0 || sequence.height == 0 || sequence.width > kMaxFrameSide ||
                              sequence.height > kMaxFrameSide)
        return "the frame size does not fit the frame count";
    const size_t recordBytes = 8 + sequence.FrameBytes();
    // Dividing avoids overflow in frameCount * recordBytes, and the 8 time bytes keep the divisor
    // above 0. A 2x1 frame takes 16 bytes, so 3 frames need 48: with 47 left, 47 / 16 = 2 is too
    // few, while 50 left passes here and fails the next check.
    if (frameCount > reader.Remaining() / recordBytes)
        return "the file is shorter than its frames";
    if (reader.Remaining() != size_t(frameCount) * recordBytes)
        return "bytes follow the last frame";
    sequence.frames.reserve(frameCount);
    // Starting at 0 also rejects a negative first time; equal neighbouring times are allowed.
    int64_t previous = 0;
    for (uint32_t i = 0; i < frameCount; ++i)
    {
        const int64_t time = int64_t(reader.Read(8));
        if (time < previous || time > duration)
            return "a frame's time is out of order or past the duration";
        previous = time;
        // The time has been read by now, so the position is that of the pixels: 36 + 8 = 44 for
        // the first frame.
        sequence.frames.push_back({time, reader.Position()});
        reader.Skip(sequence.FrameBytes());
    }
    return nullptr;
}
} // namespace

const char* ReadFrameSequence(const uint8_t* bytes, size_t size, FrameSequence& sequence)
{
    sequence = FrameSequence();
    const char* error = bytes != nullptr ? ReadInto(bytes, size, sequence) : "there are no bytes";
    // A late failure may have filled in the header and some frames, so everything is reset.
    if (error != nullptr)
        sequence = FrameSequence();
    return error;
}

// `pixels` needs an entry for every frame, each FrameBytes() long; neither is checked here, and
// another length would shift all later records.
std::vector<uint8_t> WriteFrameSequence(const FrameSequence& sequence, const std::vector<std::vector<uint8_t>>& pixels)
{
    std::vector<uint8_t> out(kMagic, kMagic + sizeof(kMagic));
    Append(out, kFrameSequenceVersion, 4);
    Append(out, sequence.width, 4);
    Append(out, sequence.height, 4);
    Append(out, uint32_t(sequence.timescale), 4);
    Append(out, uint64_t(sequence.duration), 8);
    Append(out, sequence.hasAudio ? kFrameSequenceHasAudio : 0, 4);
    Append(out, uint32_t(sequence.frames.size()), 4);
    for (size_t i = 0; i < sequence.frames.size(); ++i)
    {
        Append(out, uint64_t(sequence.frames[i].time), 8);
        out.insert(out.end(), pixels[i].begin(), pixels[i].end());
    }
    return out;
}
