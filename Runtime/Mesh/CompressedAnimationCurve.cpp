/*
 * Packs a quaternion curve into bit-packed streams of times, values and slopes, and unpacks it
 * again. Compress stores times as differences in hundredths, and stores the out slopes only if
 * some key's differ from its in slopes. Decompress recognises that choice from the number of slope
 * items alone, so both methods must agree on the slope layout. Times and slopes lose precision on
 * the way.
 */
#include "Runtime/Mesh/CompressedAnimationCurve.h"

#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kTimeSteps = 100.0f;
constexpr int kSlopeBits = 6;
constexpr uint32_t kQuaternionFloats = 4;
} // namespace

template<class TransferFunction>
void CompressedAnimationCurve::Serialize(TransferFunction& transfer)
{
    transfer.Transfer(m_Path, "m_Path");
    transfer.Transfer(m_Times, "m_Times");
    transfer.Transfer(m_Values, "m_Values");
    transfer.Transfer(m_Slopes, "m_Slopes");
    transfer.Transfer(m_PreInfinity, "m_PreInfinity");
    transfer.Transfer(m_PostInfinity, "m_PostInfinity");
}

INSTANTIATE_OBJECT_SERIALIZE(CompressedAnimationCurve)

void CompressedAnimationCurve::Compress(const AnimationCurveQuat& curve, const char* path)
{
    const dynamic_array<KeyframeTpl<Quaternionf>>& keys = curve.GetKeys();
    const uint32_t count = uint32_t(keys.size());
    // Starting at zero makes this the smaller of zero and the earliest time, so the differences
    // below are never negative when converted to unsigned. Keys at -0.5 and 0.25 become 0 and 75.
    float start = 0.0f;
    for (const KeyframeTpl<Quaternionf>& key : keys)
        start = std::min(start, key.time);
    dynamic_array<uint32_t> times(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    dynamic_array<Quaternionf> slopes(kMemTempAlloc);
    uint32_t previous = 0;
    bool sameSlopes = true;
    for (const KeyframeTpl<Quaternionf>& key : keys)
    {
        // The conversion cuts off fractions of a hundredth. Storing the step from the key before
        // keeps the numbers small: times 0, 0.5 and 1.25 give 0, 50 and 75. This relies on keys in
        // ascending order.
        const uint32_t quantised = uint32_t((key.time - start) * kTimeSteps);
        times.push_back(quantised - previous);
        previous = quantised;
        values.push_back(key.value);
        slopes.push_back(key.inSlope);
        const Quaternionf& in = key.inSlope;
        const Quaternionf& out = key.outSlope;
        sameSlopes = sameSlopes && in.x == out.x && in.y == out.y && in.z == out.z && in.w == out.w;
    }
    // One differing key is enough to store out slopes for the whole curve. They follow after all
    // in slopes, which doubles the float count from 4 to 8 per key.
    if (!sameSlopes)
    {
        for (const KeyframeTpl<Quaternionf>& key : keys)
            slopes.push_back(key.outSlope);
    }
    EncodeInts(m_Times, times.data(), count);
    EncodeQuaternions(m_Values, values.data(), count);
    // The slopes as one run of floats; a curve without keys has none (and no element to take a member of).
    EncodeFloats(m_Slopes, reinterpret_cast<const float*>(slopes.data()), 1, sizeof(float),
                 uint32_t(slopes.size()) * kQuaternionFloats, kSlopeBits, false);
    m_PreInfinity = curve.GetPreInfinity();
    m_PostInfinity = curve.GetPostInfinity();
    m_Path = path;
}

bool CompressedAnimationCurve::Decompress(AnimationCurveQuat& curve) const
{
    // Widened to 64 bits so that the products with the key count below can't wrap around and match
    // by accident.
    const uint64_t count = m_Times.m_NumItems;
    const uint64_t slopeItems = m_Slopes.m_NumItems;
    const bool separateOutSlopes = slopeItems == 2 * kQuaternionFloats * count;
    // Checked before anything is allocated or decoded, because the arrays are sized from these
    // counts. On failure the given curve is left unchanged.
    if (m_Values.m_NumItems != count || (slopeItems != kQuaternionFloats * count && !separateOutSlopes) ||
        !m_Times.IsConsistent() || !m_Values.IsConsistent() || !m_Slopes.IsConsistent())
        return false;
    dynamic_array<uint32_t> times(size_t(count), kMemTempAlloc);
    dynamic_array<Quaternionf> values(size_t(count), kMemTempAlloc);
    dynamic_array<float> slopes(size_t(slopeItems), kMemTempAlloc);
    DecodeInts(m_Times, times.data());
    DecodeQuaternions(m_Values, values.data());
    DecodeFloats(m_Slopes, slopes.data(), 1, sizeof(float), 0);

    dynamic_array<KeyframeTpl<Quaternionf>>& keys = curve.GetKeys();
    keys.resize(size_t(count));
    // The sum wraps as the stored unsigned 32-bit items do; the product is
    // taken in double so that every whole hundredth lands on its nearest float.
    uint32_t time = 0;
    auto slopeAt = [&](size_t first) {
        return Quaternionf(slopes[first], slopes[first + 1], slopes[first + 2], slopes[first + 3]);
    };
    for (size_t i = 0; i < count; ++i)
    {
        // Undoes the differences: 0, 50 and 75 add up to 0, 50 and 125, so the last key is at
        // 1.25.
        time += times[i];
        keys[i].time = float(double(time) * 0.01);
        keys[i].value = values[i];
        keys[i].inSlope = slopeAt(kQuaternionFloats * i);
        // With three keys, key 1 has its in slope at floats 4 to 7 and its out slope at 16 to 19.
        keys[i].outSlope = separateOutSlopes ? slopeAt(kQuaternionFloats * (count + i)) : keys[i].inSlope;
    }
    curve.SetPreInfinity(m_PreInfinity);
    // The keys were written directly through GetKeys, so cached evaluation data no longer fits
    // them.
    curve.InvalidateCache();
    curve.SetPostInfinity(m_PostInfinity);
    curve.InvalidateCache();
    return true;
}
