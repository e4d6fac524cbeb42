#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>

// The value whose every component is 0 (a default quaternion is the identity, not zero).
template<class T>
inline T ZeroCurveValue()
{
    return T();
}
template<>
inline Quaternionf ZeroCurveValue<Quaternionf>()
{
    return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
}

// One key of a curve. A slope of +infinity (the left key's outSlope or the
// right key's inSlope) makes the segment hold the left key's value.
template<class T>
struct KeyframeTpl
{
    float time = 0.0f;
    T value = ZeroCurveValue<T>();
    T inSlope = ZeroCurveValue<T>();
    T outSlope = ZeroCurveValue<T>();

    KeyframeTpl() = default;
    KeyframeTpl(float inTime, const T& inValue) : time(inTime), value(inValue) {}

    static const char* GetTypeString() { return "Keyframe"; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        transfer.Transfer(outSlope, "outSlope");
    }
};

// The polynomial of the segment last evaluated: value(t) = ((a dt + b) dt + c) dt + d
// with dt = t - time, valid for time <= t < timeEnd.
template<class T>
struct AnimationCurveCache
{
    int32_t index = 0;
    float time = 0.0f;
    float timeEnd = 0.0f;
    T coefficients[4] = {ZeroCurveValue<T>(), ZeroCurveValue<T>(), ZeroCurveValue<T>(), ZeroCurveValue<T>()};
};

enum CurveWrapMode : int32_t
{
    kWrapPingPong = 0,
    kWrapRepeat = 1,
    kWrapClamp = 2,
};

// A keyframed curve of cubic Hermite segments with a wrap mode on each side.
// Code that edits GetKeys() directly calls InvalidateCache afterwards.
template<class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Keyframe;
    typedef AnimationCurveCache<T> Cache;

    AnimationCurveTpl() { InvalidateCache(); }
    AnimationCurveTpl(const AnimationCurveTpl&) = default;
    AnimationCurveTpl(AnimationCurveTpl&&) = default;
    // Through a copy: assigning element by element into keys that show a
    // resource image would write into the image.
    AnimationCurveTpl& operator=(const AnimationCurveTpl& other)
    {
        if (this != &other)
            *this = AnimationCurveTpl(other);
        return *this;
    }
    AnimationCurveTpl& operator=(AnimationCurveTpl&&) = default;

    T Evaluate(float time);
    T EvaluateWithoutCache(float time) const;
    float WrapTime(float time) const;
    // The segment holding the time; the cache's index is only a search hint.
    void FindIndexForSampling(const Cache& cache, float time, int& left, int& right) const;
    void CalculateCacheData(Cache& cache, int left, int right, float timeOffset) const;
    void InvalidateCache();

    // The new key's index, or -1 (nothing inserted) when a key has exactly that time.
    int AddKey(const Keyframe& key);
    // Erases the keys in [first, last).
    void RemoveKeys(int first, int last);
    void ScaleTimes(float factor);

    // Keys read from a file's resource image show the image's memory without
    // owning it (the file keeps the image). Every change works on an owned
    // copy, so the image is never written or freed through a curve.
    dynamic_array<Keyframe>& GetKeys()
    {
        m_Curve.make_owned();
        return m_Curve;
    }
    const dynamic_array<Keyframe>& GetKeys() const { return m_Curve; }
    int GetKeyCount() const { return int(m_Curve.size()); }
    int GetPreInfinity() const { return m_PreInfinity; }
    int GetPostInfinity() const { return m_PostInfinity; }
    void SetPreInfinity(int mode) { m_PreInfinity = mode; }
    void SetPostInfinity(int mode) { m_PostInfinity = mode; }
    const Cache& GetCache() const { return m_Cache; }

    static const char* GetTypeString() { return "AnimationCurve"; }
    // The stored form's version; no older one is converted.
    static constexpr int kSerializedVersion = 2;
    // The meta flags of the curve's three fields: edited through the curve as
    // a whole, never one by one.
    static constexpr uint32_t kFieldMetaFlags = 0x1;

    // Stored keys are taken as they are: neither checked nor sorted.
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(kSerializedVersion);
        transfer.Transfer(m_Curve, "m_Curve", kFieldMetaFlags);
        transfer.Transfer(m_PreInfinity, "m_PreInfinity", kFieldMetaFlags);
        transfer.Transfer(m_PostInfinity, "m_PostInfinity", kFieldMetaFlags);
        if (TransferFunction::IsReading())
            InvalidateCache();
    }

private:
    T EvaluateCache(float time) const;
    // The constant span a clamped side evaluates to.
    void SetConstantCache(float time, float timeEnd, const T& value);

    Cache m_Cache;
    // Reset together with m_Cache; kept for the users of segment polynomials.
    Cache m_SecondaryCache;
    dynamic_array<Keyframe> m_Curve = dynamic_array<Keyframe>(kMemDynamicArray);
    int32_t m_PreInfinity = kWrapClamp;
    int32_t m_PostInfinity = kWrapClamp;
};

typedef KeyframeTpl<float> Keyframe;
typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;
