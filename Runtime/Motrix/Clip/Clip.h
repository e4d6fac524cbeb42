#pragma once

#include "Runtime/Motrix/Memory/Allocator.h"
#include "Runtime/Motrix/Memory/OffsetPtr.h"
#include "Runtime/Motrix/Values/ValueArray.h"

#include <cstdint>

// The baked curves of an animation clip and their evaluation at one time.
// Curves are numbered streamed first (0 to S-1), then dense (S to S+D-1),
// then constant (S+D to S+D+C-1); every output follows that order.
namespace motrix
{
// Cubic segments read forward through a stream of frames. A frame is its
// time (float), its key count (uint32) and that many keys of five words: the
// curve index (uint32) and the coefficients c0 to c3 (floats); a key holds
// its curve from the frame's time until a later frame brings the next key.
struct StreamedClip
{
    OffsetArray<uint32_t> data;
    uint32_t curveCount = 0;
};

// m_FrameCount frames sampled m_SampleRate times a second from m_BeginTime,
// frame by frame: the value of curve c at frame f is m_SampleArray[f * D + c].
struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    OffsetArray<float> m_SampleArray;
};

// One value per curve, whatever the time.
struct ConstantClip
{
    OffsetArray<float> data;
};

struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    // The values the curves drive; not read by the evaluation.
    OffsetPtr<ValueArrayConstant> m_Binding;
};

// The key of a streamed curve now in force and the time of the frame that brought it.
struct StreamedCurveKey
{
    float time;
    float c0;
    float c1;
    float c2;
    float c3;
};

// What one player of one clip keeps between evaluations, so that forward
// playback applies only the frames crossed since the last call.
struct ClipMemory
{
    StreamedCurveKey* m_Keys;
    uint32_t m_KeyCount;
    // The time the keys were brought to; minus infinity before the first evaluation.
    float m_CacheTime;
    // The byte offset of the first frame not applied yet.
    int32_t m_StreamPosition;
    // How many constant values an evaluation copies.
    uint32_t m_ConstantCount;
};

// One float per curve of the clip (or of the largest of several clips).
struct ClipOutput
{
    float* m_Values;
};

// S + D + C.
uint32_t GetClipCurveCount(const Clip& clip);

// Whether the clip's data holds what evaluation reads: frames that lie within
// the stream, each key's curve below S, and no more curves than keys; F x D
// samples and at least one frame when there are dense curves; binding entries
// no more than the curves.
bool IsClipDataConsistent(const Clip& clip);

// totalCurveCount (normally GetClipCurveCount) less S and D is the number of
// constant values an evaluation writes; it must not exceed C. Null when
// memory cannot be had.
ClipMemory* CreateClipMemory(const Clip& clip, uint32_t totalCurveCount, memory::Allocator& allocator);
void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator);
ClipOutput* CreateClipOutput(const Clip& clip, memory::Allocator& allocator);
// An output of count zeroed floats, shared by clips of up to count curves.
ClipOutput* CreateClipOutput(uint32_t count, memory::Allocator& allocator);
void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator);

// Every curve's value at the time, in curve order.
void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output);
// One curve's value; curve must be below S + D + C.
float EvaluateClipCurve(const Clip& clip, float time, ClipMemory& memory, uint32_t curve);
} // namespace motrix
