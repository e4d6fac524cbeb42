// Reads arbitrary bytes as a frame-sequence file. A file that reads holds
// exactly its frames: the header and one time and one block of pixels per
// frame fill the bytes, every block lies inside them, and the times run in
// order within the duration. Every pixel is read, so that a block outside the
// bytes would be seen.
#include "Platform/Media/FrameSequence.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FrameSequence sequence;
    if (ReadFrameSequence(data, size, sequence) != nullptr)
        return sequence.frames.empty() && sequence.width == 0 ? 0 : (std::abort(), 0);
    const size_t frameBytes = sequence.FrameBytes();
    if (kFrameSequenceHeaderBytes + sequence.frames.size() * (8 + frameBytes) != size)
        std::abort();
    int64_t previous = 0;
    volatile unsigned checksum = 0;
    for (const FrameSequenceFrame& frame : sequence.frames)
    {
        if (frame.time < previous || frame.time > sequence.duration || frame.pixelOffset + frameBytes > size)
            std::abort();
        previous = frame.time;
        for (size_t i = 0; i < frameBytes; ++i)
            checksum += data[frame.pixelOffset + i];
    }
    return 0;
}
