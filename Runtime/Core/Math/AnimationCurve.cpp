/*
 * Evaluates keyframed curves made of cubic Hermite segments. Evaluate finds the two keys around a
 * time, turns them into polynomial coefficients in m_Cache and answers later times in the same
 * span from there; it writes to the curve, so threads sharing one must synchronise.
 * EvaluateWithoutCache computes the value directly and changes nothing. The searches need keys
 * sorted by time, an order AddKey keeps. Functions that edit keys reset the caches and take
 * ownership of the key array before touching it.
 */
#include "Runtime/Core/Math/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
// Serves three purposes: the slope that marks a stepped segment, the start time of an empty cache,
// and the end of a span that never runs out.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Seconds before the first key that a clamped pre-side span starts.
constexpr float kClampSpanBefore = 1000.0f;
// Keeps the divisions in CalculateCacheData finite when both ends are the same key or share a
// time.
constexpr float kMinSegmentLength = 0.0001f;

// The curve math runs on each float component of a value independently.
template<class T>
struct CurveComponents
{
    // Counts components by size, so T must consist of nothing but floats and offer operator[]. A
    // plain float has no such operator and gets the specialisation below.
    static constexpr int kCount = int(sizeof(T) / sizeof(float));
    static float& At(T& value, int i) { return value[i]; }
    static float Get(const T& value, int i) { return value[i]; }
};
template<>
struct CurveComponents<float>
{
    static constexpr int kCount = 1;
    static float& At(float& value, int) { return value; }
    static float Get(const float& value, int) { return value; }
};

bool IsStepped(float outSlope, float inSlope)
{
    return outSlope == kInfinity || inSlope == kInfinity;
}

// Because floor rounds down, times before begin wrap correctly too: with begin 1 and length 2, 6
// becomes 2 and -0.5 becomes 1.5. A length of 0 gives NaN.
float RepeatTime(float time, float begin, float length)
{
    return begin + ((time - begin) - length * std::floor((time - begin) / length));
}

// NaN-safe clamp: a NaN lands on begin.
float ClampTime(float time, float begin, float end)
{
    if (!(time >= begin))
        return begin;
    return time <= end ? time : end;
}
} // namespace

// A start of infinity with an end of 0 is a span no time can fall into, so the next Evaluate has
// to rebuild it. Index 0 stays usable as a search hint.
template<class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    for (Cache* cache : {&m_Cache, &m_SecondaryCache})
    {
        cache->index = 0;
        cache->time = kInfinity;
        cache->timeEnd = 0.0f;
    }
}

template<class T>
T AnimationCurveTpl<T>::EvaluateCache(float time) const
{
    const float dt = time - m_Cache.time;
    T result = ZeroCurveValue<T>();
    for (int i = 0; i < CurveComponents<T>::kCount; ++i)
    {
        const float a = CurveComponents<T>::Get(m_Cache.coefficients[0], i);
        const float b = CurveComponents<T>::Get(m_Cache.coefficients[1], i);
        const float c = CurveComponents<T>::Get(m_Cache.coefficients[2], i);
        const float d = CurveComponents<T>::Get(m_Cache.coefficients[3], i);
        CurveComponents<T>::At(result, i) = ((a * dt + b) * dt + c) * dt + d;
    }
    return result;
}

// With the three higher coefficients at zero, every finite time in the span gives the value
// itself. The index is left alone, so the last search hint survives.
template<class T>
void AnimationCurveTpl<T>::SetConstantCache(float time, float timeEnd, const T& value)
{
    m_Cache.time = time;
    m_Cache.timeEnd = timeEnd;
    m_Cache.coefficients[0] = m_Cache.coefficients[1] = m_Cache.coefficients[2] = ZeroCurveValue<T>();
    m_Cache.coefficients[3] = value;
}

template<class T>
T AnimationCurveTpl<T>::Evaluate(float time)
{
    const int count = GetKeyCount();
    // A single key is constant everywhere, and returning here also keeps a zero-length curve away
    // from the wrapping below.
    if (count == 1)
        return m_Curve[0].value;
    if (m_Cache.time <= time && time < m_Cache.timeEnd)
        return EvaluateCache(time);
    if (count == 0)
        return ZeroCurveValue<T>();

    const float begin = m_Curve[0].time;
    const float end = m_Curve[count - 1].time;
    int left = 0;
    int right = 0;
    // Spans exclude their end, so the last key's own time belongs to this side. Under repeat it
    // wraps to the first key: with keys at 0 and 2, time 2 samples time 0.
    if (time >= end)
    {
        if (m_PostInfinity == kWrapRepeat)
        {
            // The clamp catches rounding past either end, and the NaN that arises when all keys
            // share one time.
            const float wrapped = ClampTime(RepeatTime(time, begin, end - begin), begin, end);
            FindIndexForSampling(m_Cache, wrapped, left, right);
            // The offset moves the span back to unwrapped time. With keys at 0 and 2, time 5 wraps
            // to 1 and the offset is 4, so the cache covers 4 to 6 and 5.5 hits it without another
            // search.
            CalculateCacheData(m_Cache, left, right, time - wrapped);
        }
        else if (m_PostInfinity == kWrapClamp)
            SetConstantCache(end, kInfinity, m_Curve[count - 1].value);
        else
            return EvaluateWithoutCache(time);
    }
    else if (time < begin)
    {
        // The clamp case below starts its span 1000 before the requested time: asking for -5 with
        // the first key at 0 caches -1005 to 0. Ping-pong goes uncached, as it also does past the
        // end.
        if (m_PreInfinity == kWrapRepeat)
        {
            const float wrapped = RepeatTime(time, begin, end - begin);
            FindIndexForSampling(m_Cache, wrapped, left, right);
            CalculateCacheData(m_Cache, left, right, time - wrapped);
        }
        else if (m_PreInfinity == kWrapClamp)
            SetConstantCache(time - kClampSpanBefore, begin, m_Curve[0].value);
        else
            return EvaluateWithoutCache(time);
    }
    else
    {
        FindIndexForSampling(m_Cache, time, left, right);
        CalculateCacheData(m_Cache, left, right, 0.0f);
    }
    return EvaluateCache(time);
}

// Tries up to three segments forward or back from the hint, which suits times that move in small
// steps, then falls back to a binary search. With keys at 0, 1, 2, 3, hint 0 and time 1.5, the
// second step finds left 1 and right 2. There must be at least one key.
template<class T>
void AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float time, int& left, int& right) const
{
    const int count = GetKeyCount();
    const int hint = cache.index;
    if (hint >= 0 && hint < count)
    {
        if (m_Curve[hint].time < time)
        {
            for (int step = 0; step < 3; ++step)
            {
                if (hint + 1 + step < count && m_Curve[hint + 1 + step].time > time)
                {
                    left = hint + step;
                    right = std::min(left + 1, count - 1);
                    return;
                }
            }
        }
        else
        {
            for (int step = 0; step < 3; ++step)
            {
                // Accepting an equal time makes a key the start of its segment, in agreement with
                // the upper_bound search below.
                if (hint - step >= 0 && m_Curve[hint - step].time <= time)
                {
                    left = hint - step;
                    right = std::min(left + 1, count - 1);
                    return;
                }
            }
        }
    }
    const auto upper = std::upper_bound(m_Curve.begin(), m_Curve.end(), time,
                                        [](float t, const Keyframe& key) { return t < key.time; });
    // A time a rounding hair below the first key (or NaN) still gets the first segment.
    left = std::max(int(upper - m_Curve.begin()) - 1, 0);
    // At or after the last key both indices name that key, so callers must cope with a segment of
    // length zero.
    right = std::min(left + 1, count - 1);
}

template<class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int left, int right, float timeOffset) const
{
    const Keyframe& from = m_Curve[left];
    const Keyframe& to = m_Curve[right];
    cache.index = left;
    cache.time = from.time + timeOffset;
    cache.timeEnd = to.time + timeOffset;

    // Only the divisor is raised to the minimum; the cached span keeps the real key times. Flat
    // slopes from value 0 to 4 over 2 seconds give a = -1, b = 3, c = 0, so dt 1 yields 2 and dt 2
    // yields 4.
    const float dx = std::max(to.time - from.time, kMinSegmentLength);
    const float inv = 1.0f / (dx * dx);
    for (int i = 0; i < CurveComponents<T>::kCount; ++i)
    {
        const float m1 = CurveComponents<T>::Get(from.outSlope, i);
        const float m2 = CurveComponents<T>::Get(to.inSlope, i);
        const float value = CurveComponents<T>::Get(from.value, i);
        const float dy = CurveComponents<T>::Get(to.value, i) - value;
        float a = inv * (dx * m1 + dx * m2 - dy - dy) / dx;
        float b = inv * (dy + dy + dy - dx * m1 - dx * m1 - dx * m2);
        float c = m1;
        // Infinite slopes have made the coefficients infinite or NaN by now, so they are replaced,
        // leaving only the left value. This is decided per component, so one axis can step while
        // the others curve.
        if (IsStepped(m1, m2))
            a = b = c = 0.0f;
        CurveComponents<T>::At(cache.coefficients[0], i) = a;
        CurveComponents<T>::At(cache.coefficients[1], i) = b;
        CurveComponents<T>::At(cache.coefficients[2], i) = c;
        CurveComponents<T>::At(cache.coefficients[3], i) = value;
    }
}

template<class T>
T AnimationCurveTpl<T>::EvaluateWithoutCache(float time) const
{
    const int count = GetKeyCount();
    if (count == 0)
        return ZeroCurveValue<T>();
    if (count == 1)
        return m_Curve[0].value;

    const float wrapped = WrapTime(time);
    int left = 0;
    int right = 0;
    // The cached index is only read as a hint here, so mixing both ways of evaluating does not
    // disturb the cache.
    FindIndexForSampling(m_Cache, wrapped, left, right);
    const Keyframe& from = m_Curve[left];
    const Keyframe& to = m_Curve[right];
    const float dx = to.time - from.time;
    const float u = dx != 0.0f ? (wrapped - from.time) / dx : 0.0f;
    const float u2 = u * u;
    const float u3 = u2 * u;

    T result = ZeroCurveValue<T>();
    for (int i = 0; i < CurveComponents<T>::kCount; ++i)
    {
        const float outSlope = CurveComponents<T>::Get(from.outSlope, i);
        const float inSlope = CurveComponents<T>::Get(to.inSlope, i);
        const float p0 = CurveComponents<T>::Get(from.value, i);
        const float p1 = CurveComponents<T>::Get(to.value, i);
        // Slopes are per unit of time while u runs from 0 to 1, so they are scaled by the segment
        // length.
        const float s1 = dx != 0.0f ? dx * outSlope : 0.0f;
        const float s2 = dx != 0.0f ? dx * inSlope : 0.0f;
        float value = p1 * (3.0f * u2 - 2.0f * u3) + s2 * (u3 - u2) + s1 * (u + (u3 - 2.0f * u2)) +
                      p0 * (2.0f * u3 - 3.0f * u2 + 1.0f);
        // An infinite slope times a zero weight is NaN, so the sum is discarded rather than
        // corrected.
        if (IsStepped(outSlope, inSlope))
            value = p0;
        CurveComponents<T>::At(result, i) = value;
    }
    return result;
}

// Times from the first key to the last, both included, come back unchanged; only those outside are
// wrapped.
template<class T>
float AnimationCurveTpl<T>::WrapTime(float time) const
{
    if (m_Curve.empty())
        return time;
    const float begin = m_Curve[0].time;
    const float end = m_Curve.back().time;
    const float length = end - begin;
    int mode;
    if (time < begin)
        mode = m_PreInfinity;
    else if (time > end)
        mode = m_PostInfinity;
    else
        return time;

    if (mode == kWrapClamp)
        return time < begin ? begin : end;
    if (mode == kWrapPingPong)
    {
        const float offset = time - begin;
        // Folds the offset into one there-and-back period and measures the distance from its
        // turning point. With keys at 0 and 2, time 3 gives r = 1 and returns 1, and -0.5 gives r
        // = 1.5 and returns 0.5.
        const float r = offset - (2.0f * length) * std::floor(offset / (2.0f * length)) - length;
        return begin + (length - std::fabs(r));
    }
    return RepeatTime(time, begin, length);
}

template<class T>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    InvalidateCache();
    // Has to come before the search, since the iterator it yields must point into the array that
    // is then inserted into.
    m_Curve.make_owned();
    const auto position = std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time,
                                           [](const Keyframe& k, float t) { return k.time < t; });
    if (position != m_Curve.end() && position->time == key.time)
        return -1;
    return int(m_Curve.insert(position, key) - m_Curve.begin());
}

template<class T>
void AnimationCurveTpl<T>::RemoveKeys(int first, int last)
{
    InvalidateCache();
    m_Curve.make_owned();
    // Out-of-range arguments are trimmed, and last is never below first: with five keys, (-2, 9)
    // erases all and (3, 1) erases none.
    first = std::clamp(first, 0, GetKeyCount());
    last = std::clamp(last, first, GetKeyCount());
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
}

// Slopes are value per time, so they shrink as times grow: factor 2 halves them and keeps the
// curve's shape. The factor must be positive, as zero would divide by zero and a negative one
// would reverse the key order. Infinite slopes stay infinite, so stepped segments survive.
template<class T>
void AnimationCurveTpl<T>::ScaleTimes(float factor)
{
    InvalidateCache();
    m_Curve.make_owned();
    for (Keyframe& key : m_Curve)
    {
        key.time *= factor;
        for (int i = 0; i < CurveComponents<T>::kCount; ++i)
        {
            CurveComponents<T>::At(key.inSlope, i) /= factor;
            CurveComponents<T>::At(key.outSlope, i) /= factor;
        }
    }
}

// The member bodies exist only in this file and the header declares these instantiations extern,
// so another value type needs an entry in both places.
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
