/*
 * Computes the time and colour-space vectors that shaders read as built-ins and stores them in the
 * device's value table. SetBuiltinTimeShaderParams gathers the inputs from the time manager and
 * the active colour space, then hands them to WriteBuiltinTimeShaderParams, which works from its
 * arguments alone. Nothing is kept between calls, so the vectors are only as current as the last
 * call.
 */
#include "Runtime/Shaders/BuiltinTimeParams.h"

#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"

#include <algorithm>
#include <cmath>

namespace
{
// Indices in the device's built-in vector table.
enum
{
    // These positions have to agree with the device's own table, since the values are stored by
    // index and not by name.
    kTimeVector = 70,
    kSinTimeVector = 71,
    kCosTimeVector = 72,
    kPiTimeVector = 73,
    kDeltaTimeVector = 74,
    kColorSpaceGreyVector = 84,
    kColorSpaceDoubleVector = 85,
    kColorSpaceLuminanceVector = 86,
    kLightGammaCorrectionVector = 87,
    kColorSpaceDielectricSpecVector = 98,
};

constexpr float kPi = 3.1415927f;
// Extreme frame times would give shaders useless reciprocals.
constexpr float kMinDeltaTime = 0.005f;
constexpr float kMaxDeltaTime = 0.2f;
} // namespace

void WriteBuiltinTimeShaderParams(BuiltinShaderParamValues& values, float t, float deltaTime, float smoothDeltaTime,
                                  int colorSpace)
{
    // The clamp also keeps the reciprocals below finite: a delta of 0 becomes 0.005 with
    // reciprocal 200, and a delta of 1 becomes 0.2 with reciprocal 5.
    const float dt = std::clamp(deltaTime, kMinDeltaTime, kMaxDeltaTime);
    const float sdt = std::clamp(smoothDeltaTime, kMinDeltaTime, kMaxDeltaTime);
    const float angles[4] = {t / 8.0f, t / 4.0f, t / 2.0f, t};
    BuiltinVector sine, cosine;
    // The pointers let the loop fill the components by index, from x for t / 8 up to w for t
    // itself.
    float* sines[4] = {&sine.x, &sine.y, &sine.z, &sine.w};
    float* cosines[4] = {&cosine.x, &cosine.y, &cosine.z, &cosine.w};
    for (int i = 0; i < 4; ++i)
    {
        *sines[i] = std::sin(angles[i]);
        *cosines[i] = std::cos(angles[i]);
    }
    values.SetVectorParam(kTimeVector, {t * 0.05f, t, 2.0f * t, 3.0f * t});
    values.SetVectorParam(kSinTimeVector, sine);
    values.SetVectorParam(kCosTimeVector, cosine);
    // Each multiple is wrapped separately: t = 2 gives about (2, 0.858, 2.858, 1.717).
    values.SetVectorParam(kPiTimeVector, {std::fmod(t, kPi), std::fmod(2.0f * t, kPi), std::fmod(3.0f * t, kPi),
                                          std::fmod(4.0f * t, kPi)});
    values.SetVectorParam(kDeltaTimeVector, {dt, 1.0f / dt, sdt, 1.0f / sdt});

    // Linear means colour space 1. The light gamma constants instead ask for
    // gamma (0) explicitly, so "no colour space" (-1) takes their other values.
    const bool linear = colorSpace == 1;
    const float grey = linear ? 0.21404114f : 0.5f;
    const float twice = linear ? 4.594794f : 2.0f;
    const float dielectric = linear ? 0.04000205f : 0.22092226f;
    values.SetVectorParam(kColorSpaceGreyVector, {grey, grey, grey, 0.5f});
    values.SetVectorParam(kColorSpaceDoubleVector, {twice, twice, twice, 2.0f});
    values.SetVectorParam(kColorSpaceLuminanceVector,
                          linear ? BuiltinVector{0.039681915f, 0.45802179f, 0.0060965396f, 1.0f}
                                 : BuiltinVector{0.22f, 0.707f, 0.071f, 0.0f});
    // With -1 the sets are mixed: grey above is 0.5 as in gamma, while this vector is the one
    // linear also gets.
    values.SetVectorParam(kLightGammaCorrectionVector,
                          colorSpace == 0 ? BuiltinVector{0.57937318f, 0.021774162f, 97.005867f, 0.60024792f}
                                          : BuiltinVector{0.78539819f, 0.15915494f, 8.0f, 0.79788452f});
    values.SetVectorParam(kColorSpaceDielectricSpecVector, {dielectric, dielectric, dielectric, 1.0f - dielectric});
}

void SetBuiltinTimeShaderParams(float time)
{
    const TimeManager* manager = GetTimeManagerPtr();
    float t = time;
    if (t < 0.0f)
        t = manager != nullptr ? float(manager->GetTimeSinceSceneLoad()) : 0.0f;
    // Without a manager the 0 is raised by the clamp, so shaders read a delta of 0.005.
    const float deltaTime = manager != nullptr ? manager->GetDeltaTime() : 0.0f;
    const float smoothDeltaTime = manager != nullptr ? manager->GetSmoothDeltaTime() : 0.0f;
    WriteBuiltinTimeShaderParams(GetGfxDevice().GetBuiltinParamValues(), t, deltaTime, smoothDeltaTime,
                                 GetActiveColorSpace());
}
