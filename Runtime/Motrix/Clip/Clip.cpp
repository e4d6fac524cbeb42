/*
 * Evaluates a clip's curves at a given time, and checks and allocates what that takes. An output
 * holds streamed values first, then dense, then constant, and a curve number is resolved by
 * subtracting the counts in that order. Streamed curves need state: a seek applies frames to the
 * keys in ClipMemory, then each key's cubic is evaluated, so a memory belongs to one clip and one
 * playback. Dense and constant curves are read straight from the clip. Evaluation relies on data
 * that satisfies IsClipDataConsistent.
 */
#include "Runtime/Motrix/Clip/Clip.h"

#include "Runtime/Motrix/Math/Float4.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace motrix
{
namespace
{
// A frame's time and key count, then its keys.
constexpr uint32_t kFrameHeaderWords = 2;
constexpr uint32_t kKeyWords = 5;
constexpr uint32_t kWordBytes = 4;

// Copies the bits rather than converting the number, so 0x3F800000 reads as 1.0; memcpy avoids the
// undefined aliasing of a pointer cast.
float WordAsFloat(uint32_t word)
{
    float value;
    memcpy(&value, &word, sizeof(value));
    return value;
}

// Cubic in the time since the key, by Horner's rule. With a key at 1.0 and coefficients 0, 0, 2,
// 5, time 1.5 gives u = 0.5 and 2 * 0.5 + 5 = 6; at the key's own time the result is c3.
float EvaluateKey(const StreamedCurveKey& key, float time)
{
    const float u = time - key.time;
    return ((key.c0 * u + key.c1) * u + key.c2) * u + key.c3;
}

// Applies the frames up to the time. Moving backward replays from the start;
// the keys are not cleared, the replayed frames overwrite them.
void SeekStreamedClip(const Clip& clip, ClipMemory& memory, float time)
{
    // Several curves read at one time through EvaluateClipCurve pay for the seek once.
    if (time == memory.m_CacheTime)
        return;
    // The position is kept in bytes and read in words. A new memory has minus infinity as its
    // time, so a finite first time takes the forward path from position 0.
    uint32_t word = time < memory.m_CacheTime ? 0 : uint32_t(memory.m_StreamPosition) / kWordBytes;
    const OffsetArray<uint32_t>& stream = clip.m_StreamedClip.data;
    const uint32_t* words = stream.data();
    const uint32_t end = stream.size();
    // The frames lie within the stream (IsClipDataConsistent); the reader
    // stops at its end when no frame above the time closes it.
    while (word < end && WordAsFloat(words[word]) <= time)
    {
        const float frameTime = WordAsFloat(words[word]);
        const uint32_t keyCount = words[word + 1];
        const uint32_t* key = words + word + kFrameHeaderWords;
        for (uint32_t k = 0; k < keyCount; ++k, key += kKeyWords)
        {
            // The curve index is used as it stands; IsStreamConsistent is what keeps it below the
            // number of keys allocated.
            StreamedCurveKey& entry = memory.m_Keys[key[0]];
            entry.time = frameTime;
            entry.c0 = WordAsFloat(key[1]);
            entry.c1 = WordAsFloat(key[2]);
            entry.c2 = WordAsFloat(key[3]);
            entry.c3 = WordAsFloat(key[4]);
        }
        // A frame with two keys takes 2 + 2 * 5 = 12 words, which moves the stored position by 48
        // bytes.
        word += kFrameHeaderWords + keyCount * kKeyWords;
    }
    memory.m_CacheTime = time;
    memory.m_StreamPosition = int32_t(word * kWordBytes);
}

// Four curves a step with vector arithmetic, the rest one by one.
void EvaluateStreamedClip(const ClipMemory& memory, float time, float* output)
{
    const uint32_t count = memory.m_KeyCount;
    const StreamedCurveKey* keys = memory.m_Keys;
    const float4 t = {time, time, time, time};
    uint32_t i = 0;
    // Six curves take one step for 0 to 3, then curves 4 and 5 go through EvaluateKey. Each lane
    // subtracts its own key's time, as the keys may come from different frames.
    for (; i + 4 <= count; i += 4)
    {
        const StreamedCurveKey* k = keys + i;
        const float4 u = t - float4{k[0].time, k[1].time, k[2].time, k[3].time};
        const float4 c0 = {k[0].c0, k[1].c0, k[2].c0, k[3].c0};
        const float4 c1 = {k[0].c1, k[1].c1, k[2].c1, k[3].c1};
        const float4 c2 = {k[0].c2, k[1].c2, k[2].c2, k[3].c2};
        const float4 c3 = {k[0].c3, k[1].c3, k[2].c3, k[3].c3};
        const float4 value = ((c0 * u + c1) * u + c2) * u + c3;
        output[i] = value.x;
        output[i + 1] = value.y;
        output[i + 2] = value.z;
        output[i + 3] = value.w;
    }
    for (; i < count; ++i)
        output[i] = EvaluateKey(keys[i], time);
}

// The two frames around the time and the weight of the second; before the
// first frame and after the last the value holds, there is no extrapolation.
struct DenseFrames
{
    const float* a;
    const float* b;
    float fraction;
};

DenseFrames FindDenseFrames(const DenseClip& dense, float time)
{
    // Position in frames: 2.25 blends frames 2 and 3 with weight 0.25. With five frames, 7.5
    // clamps both to frame 4, so their difference is 0 and the fraction has no effect.
    const float x = (time - dense.m_BeginTime) * dense.m_SampleRate;
    float whole;
    const float fraction = std::modf(x, &whole);
    // Beyond the 32-bit range the frame number saturates instead of its
    // conversion being undefined; not-a-number reads frame 0.
    constexpr float kAboveInt32 = 2147483648.0f;
    const int64_t n = whole >= kAboveInt32 ? INT32_MAX : (whole > -kAboveInt32 ? int64_t(whole) : INT32_MIN);
    // Needs at least one frame; with none, last would be -1. The frame numbers are 64-bit, so n +
    // 1 cannot overflow after saturating.
    const int64_t last = dense.m_FrameCount - 1;
    const int64_t a = n < 0 ? 0 : (n > last ? last : n);
    const int64_t b = n + 1 <= 0 ? 0 : (n + 1 > last ? last : n + 1);
    const float* samples = dense.m_SampleArray.data();
    return {samples + a * dense.m_CurveCount, samples + b * dense.m_CurveCount, fraction};
}

void EvaluateDenseClip(const DenseClip& dense, float time, float* output)
{
    const DenseFrames frames = FindDenseFrames(dense, time);
    for (uint32_t c = 0; c < dense.m_CurveCount; ++c)
        output[c] = frames.a[c] + frames.fraction * (frames.b[c] - frames.a[c]);
}

float EvaluateDenseCurve(const DenseClip& dense, float time, uint32_t column)
{
    const DenseFrames frames = FindDenseFrames(dense, time);
    return frames.a[column] + frames.fraction * (frames.b[column] - frames.a[column]);
}

// Every frame lies within the data and keys curves below S; and S is no more
// than the keys stored, since each curve needs one (an evaluation allocates a
// cache entry per curve, so S must be bounded by the bytes stored).
bool IsStreamConsistent(const StreamedClip& streamed)
{
    const uint64_t end = streamed.data.size();
    const uint32_t* words = streamed.data.data();
    uint64_t word = 0;
    uint64_t keys = 0;
    while (word < end)
    {
        if (end - word < kFrameHeaderWords)
            return false;
        const uint64_t keyCount = words[word + 1];
        word += kFrameHeaderWords;
        // Whole keys that still fit: 12 words left allow 12 / 5 = 2.
        if (keyCount > (end - word) / kKeyWords)
            return false;
        for (uint64_t k = 0; k < keyCount; ++k, word += kKeyWords)
        {
            if (words[word] >= streamed.curveCount)
                return false;
        }
        keys += keyCount;
    }
    return streamed.curveCount <= keys;
}
} // namespace

uint32_t GetClipCurveCount(const Clip& clip)
{
    // Summed in 32 bits; IsClipDataConsistent rejects a clip whose total would not fit.
    return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.data.size();
}

bool IsClipDataConsistent(const Clip& clip)
{
    const DenseClip& dense = clip.m_DenseClip;
    // The sign is tested first, since a negative count would turn into a huge one in the unsigned
    // product, which is taken in 64 bits so that it cannot wrap.
    if (dense.m_FrameCount < 0 || (dense.m_CurveCount != 0 && dense.m_FrameCount == 0) ||
        uint64_t(dense.m_FrameCount) * dense.m_CurveCount != dense.m_SampleArray.size())
        return false;
    const uint64_t curveCount =
        uint64_t(clip.m_StreamedClip.curveCount) + dense.m_CurveCount + clip.m_ConstantClip.data.size();
    if (curveCount > std::numeric_limits<uint32_t>::max())
        return false;
    const ValueArrayConstant* binding = clip.m_Binding.Get();
    if (binding != nullptr && binding->m_ValueArray.size() > curveCount)
        return false;
    return IsStreamConsistent(clip.m_StreamedClip);
}

ClipMemory* CreateClipMemory(const Clip& clip, uint32_t totalCurveCount, memory::Allocator& allocator)
{
    auto* memory = static_cast<ClipMemory*>(allocator.Allocate(sizeof(ClipMemory), 8));
    if (memory == nullptr)
        return nullptr;
    const uint32_t keyCount = clip.m_StreamedClip.curveCount;
    memory->m_Keys = nullptr;
    if (keyCount != 0)
    {
        memory->m_Keys = static_cast<StreamedCurveKey*>(
            allocator.Allocate(sizeof(StreamedCurveKey) * size_t(keyCount), alignof(StreamedCurveKey)));
        if (memory->m_Keys == nullptr)
        {
            allocator.Deallocate(memory);
            return nullptr;
        }
        // Zeroed keys make a curve read 0 at a finite time until its first key is applied.
        memset(memory->m_Keys, 0, sizeof(StreamedCurveKey) * size_t(keyCount));
    }
    memory->m_KeyCount = keyCount;
    memory->m_CacheTime = -std::numeric_limits<float>::infinity();
    memory->m_StreamPosition = 0;
    // With 7 streamed, 3 dense and a total of 12, two constants are copied. The total must be at
    // least S + D, as the subtraction is unsigned.
    memory->m_ConstantCount = totalCurveCount - keyCount - clip.m_DenseClip.m_CurveCount;
    return memory;
}

void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    allocator.Deallocate(memory->m_Keys);
    allocator.Deallocate(memory);
}

ClipOutput* CreateClipOutput(const Clip& clip, memory::Allocator& allocator)
{
    return CreateClipOutput(GetClipCurveCount(clip), allocator);
}

ClipOutput* CreateClipOutput(uint32_t count, memory::Allocator& allocator)
{
    auto* output = static_cast<ClipOutput*>(allocator.Allocate(sizeof(ClipOutput), 8));
    if (output == nullptr)
        return nullptr;
    output->m_Values = nullptr;
    if (count != 0)
    {
        output->m_Values = static_cast<float*>(allocator.Allocate(sizeof(float) * size_t(count), alignof(float)));
        if (output->m_Values == nullptr)
        {
            allocator.Deallocate(output);
            return nullptr;
        }
        memset(output->m_Values, 0, sizeof(float) * size_t(count));
    }
    return output;
}

void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    allocator.Deallocate(output->m_Values);
    allocator.Deallocate(output);
}

void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
{
    float* values = output.m_Values;
    const uint32_t streamedCount = clip.m_StreamedClip.curveCount;
    if (streamedCount != 0)
    {
        SeekStreamedClip(clip, memory, time);
        EvaluateStreamedClip(memory, time, values);
        values += streamedCount;
    }
    if (clip.m_DenseClip.m_CurveCount != 0)
    {
        EvaluateDenseClip(clip.m_DenseClip, time, values);
        values += clip.m_DenseClip.m_CurveCount;
    }
    // Skipped at zero because memcpy must not be given null pointers even for no bytes, and an
    // output without curves has null values.
    if (memory.m_ConstantCount != 0)
        memcpy(values, clip.m_ConstantClip.data.data(), sizeof(float) * memory.m_ConstantCount);
}

float EvaluateClipCurve(const Clip& clip, float time, ClipMemory& memory, uint32_t curve)
{
    const uint32_t streamedCount = clip.m_StreamedClip.curveCount;
    if (curve < streamedCount)
    {
        SeekStreamedClip(clip, memory, time);
        return EvaluateKey(memory.m_Keys[curve], time);
    }
    // With S = 4 and D = 3, curve 5 becomes dense column 1, and curve 8 becomes column 4, which is
    // constant 4 - 3 = 1.
    const uint32_t column = curve - streamedCount;
    if (column < clip.m_DenseClip.m_CurveCount)
        return EvaluateDenseCurve(clip.m_DenseClip, time, column);
    return clip.m_ConstantClip.data[column - clip.m_DenseClip.m_CurveCount];
}
} // namespace motrix
