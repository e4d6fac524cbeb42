#pragma once

// The frame-sequence file: the media file of this platform layer, a video
// track of 32-bit BGRA frames, each with its presentation time, and
// optionally an audio track, which is described but carries no samples.
// All numbers are little-endian.
//
//   bytes  field
//   4      magic "OVFS"
//   4      version, 1
//   4      width in pixels      } both 0 when there are no frames, else
//   4      height in pixels     } each from 1 to kMaxFrameSide
//   4      timescale: units of a second the times count in, above 0
//   8      duration in those units, 0 or more
//   4      flags: bit 0, the file has an audio track
//   4      frame count
//   then per frame:
//   8      presentation time, from 0 to the duration, never before the previous frame's
//   w*h*4  the pixels, B G R A, top row first
//
// Nothing may follow the last frame. The bytes are untrusted: every count is
// checked against the bytes that remain before anything is sized from it.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t kFrameSequenceVersion = 1;
constexpr uint32_t kFrameSequenceHeaderBytes = 36;
constexpr uint32_t kFrameSequenceHasAudio = 1;
// The largest side of a frame, as of a pixel buffer.
constexpr uint32_t kMaxFrameSide = 16384;

struct FrameSequenceFrame
{
    int64_t time = 0;
    // Where the frame's pixels start in the file's bytes.
    size_t pixelOffset = 0;
};

struct FrameSequence
{
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t timescale = 1;
    int64_t duration = 0;
    bool hasAudio = false;
    std::vector<FrameSequenceFrame> frames;

    size_t FrameBytes() const { return size_t(width) * size_t(height) * 4; }
};

// Null on success; otherwise what is wrong, and the sequence is left empty.
const char* ReadFrameSequence(const uint8_t* bytes, size_t size, FrameSequence& sequence);

// The file for the header fields of `sequence` (its frames' times) and one
// block of FrameBytes() pixels per frame, in the same order.
std::vector<uint8_t> WriteFrameSequence(const FrameSequence& sequence, const std::vector<std::vector<uint8_t>>& pixels);
