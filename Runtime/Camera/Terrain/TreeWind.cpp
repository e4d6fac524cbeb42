/*
 * Simulates tree wind, turning wind volumes into animated shader values for trees and for
 * renderers with their own wind record. The player loop hook calls TreeWindManager::Update, which
 * sums the directional volumes once per time value, adds spherical ones for local records, and
 * passes the result to a TreeWind. There SetTarget starts a gradual change and Advance then steps
 * gusts, direction, strength and clocks before writing the outputs. SetTarget must come before
 * Advance, since it dates the change from the last time stored. The start callback creates the
 * record pool and manager that the other functions use.
 */
#include "Runtime/Camera/Terrain/TreeWind.h"

#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
constexpr float kWindEpsilon = 0.000001f;
constexpr int kLocalWindBubbleBlocks = 20;

// Tuning parameter positions: curves (10 samples) and single values.
enum TreeWindParameter
{
    kGlobalHeight = 100,
    kGlobalHeightExponent = 101,
    kGlobalDistanceCurve = 102,
    kBranchAdherence1Curve = 112,
    kBranchDistanceCurve = 122,
    kBranchAdherence2Curve = 132,
    kBranchWhipCurve = 142,
    kBranchTurbulence1 = 152,
    kBranchTwitch1 = 153,
    kBranchTwitchFrequency1 = 154,
    kBranchDistance2Curve = 155,
    kBranchAdherence3Curve = 165,
    kBranchWhip2Curve = 175,
    kBranchTurbulence2 = 185,
    kBranchTwitch2 = 186,
    kBranchTwitchFrequency2 = 187,
    kLeaf1RippleCurve = 188,
    kLeaf1TumbleFlipCurve = 198,
    kLeaf1TumbleTwistCurve = 208,
    kLeaf1TumbleDirectionCurve = 218,
    kLeaf1TwitchCurve = 228,
    kLeaf1TwitchSharpness = 238,
    kLeaf1RollMaxScale = 243,
    kLeaf2RippleCurve = 244,
    kLeaf2TumbleFlipCurve = 254,
    kLeaf2TumbleTwistCurve = 264,
    kLeaf2TumbleDirectionCurve = 274,
    kLeaf2TwitchCurve = 284,
    kLeaf2TwitchSharpness = 294,
    kLeaf2RollMaxScale = 299,
    kFrondRippleCurve = 300,
    kFrondRippleTile = 310,
    kFrondRippleLighting = 311,
    kDriftScale = 316,
    kGustChance = 322,
    kGustStrengthMin = 323,
    kGustStrengthMax = 324,
    kGustDurationMin = 325,
    kGustDurationMax = 326,
    kGustRiseScalar = 327,
    kGustFallScalar = 328,
    kAnchor = 329,
    kAnchorDistance = 332,
};

constexpr float kMinTwitchFrequency = 1.0f / 8388608.0f; // 2^-23

// Oscillator clocks of the outputs.
enum TreeWindClock
{
    kClockGlobal,
    kClockBranch1,
    kClockBranch2,
    kClockLeaf1Ripple,
    kClockLeaf1Tumble,
    kClockLeaf1Twitch,
    kClockLeaf2Ripple,
    kClockLeaf2Tumble,
    kClockLeaf2Twitch,
    kClockFrondRipple,
};

// The components an output holds; the others keep whatever they had.
constexpr bool kWritten[kTreeWindOutputCount][4] = {
    {true, true, true, true},   {true, true, true, true},  {true, true, true, true},  {true, true, true, true},
    {true, true, false, false}, {true, true, true, true},  {true, true, true, false}, {true, true, false, false},
    {true, true, true, false},  {true, true, true, true},  {true, true, true, false}, {true, true, true, false},
    {true, true, true, true},   {true, true, true, false}, {true, true, true, true},
};

constexpr const char* kWindShaderNames[] = {
    "_ST_WindVector",      "_ST_WindGlobal",       "_ST_WindBranch",           "_ST_WindBranchTwitch",
    "_ST_WindBranchWhip",  "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences",
    "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble",  "_ST_WindLeaf1Twitch",      "_ST_WindLeaf2Ripple",
    "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch",  "_ST_WindFrondRipple",      "_ST_WindAnimation",
    "_WindEnabled",
};
constexpr int kWindShaderNameCount = sizeof(kWindShaderNames) / sizeof(kWindShaderNames[0]);
FastPropertyName gWindShaderNames[kWindShaderNameCount];

// xorshift128, private to the wind; the module's start resets it.
struct WindRandom
{
    uint32_t x = 0, y = 1, z = 0x6C078966, w = 0x714ACB3F;

    float Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        // Keeps the low 23 bits and scales them to the range 0 to 1.
        return float(w & 0x7FFFFF) * 1.192093e-7f;
    }
};

WindRandom gWindRandom;
MemoryPool* gLocalWindPool = nullptr;
TreeWindManager* gTreeWindManager = nullptr;
std::vector<WindVolume*> gWindVolumes;

Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > kWindEpsilon ? v / length : Vector3f(0, 0, 0);
}

Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t)
{
    return a + (b - a) * t;
}

float Clamp01(double value)
{
    return float(std::clamp(value, 0.0, 1.0));
}

// An S-shaped ease for g from 0 to 1 that does not quite touch its ends: it gives about 0.0025 at
// 0, 0.5 at 0.5 and about 0.9975 at 1.
float Sigmoid(double g)
{
    return float(1.0 / (1.0 + std::exp(-(12.0 * g - 6.0))));
}

// A changing target: the time the change takes from T, scaled by how far the change goes.
double ChangeDuration(float response, float fraction)
{
    return double(response) * fraction + double(response) * 0.5 * (1.0f - fraction);
}

void UpdateTreeWindHook()
{
    if (gTreeWindManager == nullptr)
        return;
    const TimeManager* time = GetTimeManagerPtr();
    gTreeWindManager->Update(time != nullptr ? time->GetCurTime() : 0.0);
}

// The pool is created before the manager because AddLocalWind allocates from it. Resetting the
// generator makes the gust sequence repeat from one start to the next.
void StartTreeWind(void*)
{
    gWindRandom = WindRandom();
    gLocalWindPool = new MemoryPool(true, "SpeedTreeLocalWind", int(sizeof(LocalWindRecord)),
                                    int(sizeof(LocalWindRecord)) * kLocalWindBubbleBlocks, kMemTerrain);
    gTreeWindManager = NewWithLabel<TreeWindManager>(kMemTerrain);
    GetPlayerLoopHooks().WindUpdateHook = &UpdateTreeWindHook;
}

void StopTreeWind(void*)
{
    // The hook goes first so that no update runs during the teardown. The pool goes last, since
    // the manager's list points at records inside it.
    GetPlayerLoopHooks().WindUpdateHook = nullptr;
    DeleteWithLabel(gTreeWindManager, kMemTerrain);
    gTreeWindManager = nullptr;
    delete gLocalWindPool;
    gLocalWindPool = nullptr;
}
} // namespace

// Ten samples cover strengths 0 to 1 in nine steps, with linear blending between them. A strength
// of 0.5 scales to 4.5 and lands halfway between samples 4 and 5.
float TreeWind::SampleCurve(int first, float strength) const
{
    const float* curve = &m_Parameters[first];
    const float scaled = 9.0f * strength;
    const int c = int(scaled);
    // Strength 1 gives c = 9, and blending there would read curve[10], beyond the end of the
    // curve.
    if (c >= 9)
        return curve[9];
    if (c < 0)
        return curve[0];
    const float t = scaled - float(c);
    return curve[c] + (curve[c + 1] - curve[c]) * t;
}

// Starts a transition only when the target differs from the stored one, so passing the same wind
// at each update does not restart it. Both transitions begin from the current, possibly
// half-changed values, which avoids a jump.
void TreeWind::SetTarget(const Vector3f& direction, float strength)
{
    const double now = m_LastTime;
    if (!(direction == m_TargetDirection))
    {
        m_DirectionChangeStart = now;
        m_DirectionAtChangeStart = m_Direction;
        // The turn goes through this middle direction. For exactly opposite directions the average
        // is zero, so the midpoint is a zero vector rather than a sideways one.
        m_MidwayDirection = NormalizeOrZero((m_Direction + direction) / 2.0f);
        // Maps the angle to 0 for the same direction, 0.5 for a right angle and 1 for the opposite
        // one, so wider turns take longer.
        const float opposite = 1.0f - (Dot(m_Direction, direction) + 1.0f) / 2.0f;
        m_DirectionChangeEnd = now + ChangeDuration(m_DirectionResponse, opposite);
        m_TargetDirection = direction;
    }
    if (strength != m_TargetStrength)
    {
        const float change = std::fabs(strength - m_Strength);
        m_StrengthChangeStart = now;
        m_StrengthChangeEnd = now + ChangeDuration(m_StrengthResponse, change);
        m_StrengthAtChangeStart = m_Strength;
        m_TargetStrength = strength;
    }
}

// Clears only the components marked in kWritten, then sets those whose neutral value is 1. The
// anchor length is saved before the clearing and put back at the end, so disabling the wind does
// not lose it.
void TreeWind::WriteRestingOutputs()
{
    const float anchorLength = m_Outputs[kWindBranchAnchor].w;
    for (int output = 0; output < kTreeWindOutputCount; ++output)
    {
        float* components = &m_Outputs[output].x;
        for (int c = 0; c < 4; ++c)
        {
            if (kWritten[output][c])
                components[c] = 0.0f;
        }
    }
    m_Outputs[kWindVector] = Vector4f(1, 0, 0, 0);
    m_Outputs[kWindGlobal] = Vector4f(0, 0, 1, 1);
    m_Outputs[kWindLeaf1Ripple].z = 1.0f;
    m_Outputs[kWindLeaf2Ripple].z = 1.0f;
    m_Outputs[kWindFrondRipple].w = 1.0f;
    m_Outputs[kWindBranchAnchor].w = anchorLength;
}

// A gust rises, holds and falls between three end times drawn when it starts. It uses the
// m_Strength of the previous step, because Advance computes the new one afterwards.
void TreeWind::UpdateGust(double time, double deltaTime)
{
    const float* p = m_Parameters;
    // A new gust may start once the last has fallen, or during its hold, where it takes over from
    // the strength reached so far.
    if (time > m_GustFallEnd || (time > m_GustRiseEnd && time < m_GustHoldEnd))
    {
        const float r = gWindRandom.Next();
        // A positive deltaTime cancels out, so a chance of 5 starts a gust when 1 - r is below
        // 0.05. A zero deltaTime compares 0 with 0 and starts none.
        if (deltaTime * (1.0f - r) < p[kGustChance] * deltaTime * 0.01)
        {
            m_GustStart = time;
            m_GustStartStrength = m_GustStrength;
            const float r1 = gWindRandom.Next();
            // The random pick lies between the two limits and is capped at what the base wind
            // leaves below 1: with m_Strength at 0.7, a pick of 0.5 becomes 0.3.
            m_GustTarget =
                std::min(double(p[kGustStrengthMin]) * r1 + double(p[kGustStrengthMax]) * (1.0 - r1), 1.0 - m_Strength);
            const float a = float(std::fabs(m_GustTarget - m_Strength));
            const double k = ChangeDuration(m_StrengthResponse, a);
            const float r2 = gWindRandom.Next();
            // A gust that starts during a hold can aim lower than the current one; its change is
            // then a drop and takes the fall scalar.
            const float rise = m_GustTarget > m_GustStrength ? p[kGustRiseScalar] : p[kGustFallScalar];
            // The rise lasts between k and 2k times its scalar, and the fall below between 2k and
            // 3k, so a gust with equal scalars fades more slowly than it builds.
            m_GustRiseEnd = time + rise * (2.0 * k - k * r2);
            const float r3 = gWindRandom.Next();
            m_GustHoldEnd = m_GustRiseEnd + p[kGustDurationMin] * r3 + p[kGustDurationMax] * (1.0f - r3);
            const float r4 = gWindRandom.Next();
            m_GustFallEnd = m_GustHoldEnd + p[kGustFallScalar] * (3.0 * k - k * r4);
        }
    }
    if (time < m_GustRiseEnd)
    {
        const double span = m_GustRiseEnd - m_GustStart;
        const double g = span > 0.0 ? (time - m_GustStart) / span : 1.0;
        m_GustStrength = float(m_GustStartStrength + (m_GustTarget - m_GustStartStrength) * Sigmoid(g));
    }
    else if (time > m_GustHoldEnd && m_GustFallEnd > 0.0 && m_GustFallEnd > m_GustHoldEnd)
    {
        const double g = (time - m_GustHoldEnd) / (m_GustFallEnd - m_GustHoldEnd);
        // Half linear and half S-shaped. Past the end of the fall g goes above 1, s follows, and
        // the negative result is clamped to 0 below.
        const float s = float(0.5 * g) + 0.5f * Sigmoid(g);
        m_GustStrength = float(m_GustTarget * (1.0f - s));
    }
    m_GustStrength = std::clamp(m_GustStrength, 0.0f, 1.0f);
}

// Moves the simulation to the given time and writes the outputs. The first call, with a negative
// m_LastTime, uses a step of 0. The time is stored even when the wind is disabled, so enabling it
// again does not produce one huge step.
void TreeWind::Advance(bool enabled, double time)
{
    const double deltaTime = m_LastTime < 0.0 ? 0.0 : time - m_LastTime;
    m_LastTime = time;
    if (!enabled)
    {
        WriteRestingOutputs();
        return;
    }
    if (m_GustingEnabled)
        UpdateGust(time, deltaTime);

    const double directionSpan = m_DirectionChangeEnd - m_DirectionChangeStart;
    // Without a span the target direction is taken at once, which also avoids dividing by zero.
    const float u = directionSpan == 0.0 ? 1.0f : Clamp01((time - m_DirectionChangeStart) / directionSpan);
    // Blends a linear and a smooth ease: u = 0.25 gives 0.125 + 0.078 = 0.203. Since this is below
    // 0.5, the direction is then about 41% of the way to the midpoint.
    const float h = 0.5f * u + 0.5f * u * u * (3.0f - 2.0f * u);
    const Vector3f direction = h < 0.5f ? Lerp(m_DirectionAtChangeStart, m_MidwayDirection, 2.0f * h)
                                        : Lerp(m_MidwayDirection, m_TargetDirection, 2.0f * (h - 0.5f));
    m_Direction = NormalizeOrZero(direction);

    const double strengthSpan = m_StrengthChangeEnd - m_StrengthChangeStart;
    const float v = strengthSpan == 0.0 ? 0.0f : Clamp01((time - m_StrengthChangeStart) / strengthSpan);
    // A smooth ease from the strength at the start of the change: going from 0 to 0.8, v = 0.25
    // gives a factor of 0.156 and a strength of 0.125.
    m_Strength = m_StrengthAtChangeStart + (m_TargetStrength - m_StrengthAtChangeStart) * v * v * (3.0f - 2.0f * v);

    // The gust was capped against the previous base strength, so the sum can still pass 1 and is
    // clamped for the curve lookups.
    const float strength = std::clamp(m_Strength + m_GustStrength, 0.0f, 1.0f);
    m_Drift[0] += float(deltaTime) * m_Parameters[kDriftScale] * m_Direction.x * strength;
    m_Drift[1] += float(deltaTime) * m_Parameters[kDriftScale] * m_Direction.y * strength;
    for (int i = 0; i < kTreeWindOscillatorCount; ++i)
    {
        m_ClockDeltas[i] = float(deltaTime) * SampleCurve(10 * i, strength);
        // Clocks add up small steps instead of multiplying time by speed, so a change in strength
        // alters their pace without making the animation jump.
        m_Clocks[i] += m_ClockDeltas[i];
    }
    WriteOutputs(strength);
}

// Combines clocks, sampled curves and plain parameters into the shader vectors. Outputs that use
// fewer than four components are assigned one by one, so that the others keep their contents, in
// step with kWritten.
void TreeWind::WriteOutputs(float strength)
{
    const float* p = m_Parameters;
    auto curve = [&](int first) { return SampleCurve(first, strength); };
    // Divides by the clock's speed at this strength, so faster twitching gets a smaller scale:
    // sharpness 0.5 at speed 2 gives 2.5. Near-zero speeds return 0 instead of a huge quotient.
    auto twitchScale = [&](int sharpness, int oscillator) {
        const float frequency = SampleCurve(10 * oscillator, strength);
        return frequency < kMinTwitchFrequency ? 0.0f : p[sharpness] * 10.0f / frequency;
    };
    Vector4f* out = m_Outputs;
    out[kWindVector] = Vector4f(m_Direction.x, m_Direction.y, m_Direction.z, strength);
    out[kWindGlobal] = Vector4f(m_Clocks[kClockGlobal], curve(kGlobalDistanceCurve),
                                p[kGlobalHeight] == 0.0f ? 1.0f : 1.0f / p[kGlobalHeight], p[kGlobalHeightExponent]);
    out[kWindBranch] = Vector4f(m_Clocks[kClockBranch1], curve(kBranchDistanceCurve), m_Clocks[kClockBranch2],
                                curve(kBranchDistance2Curve));
    out[kWindBranchTwitch] =
        Vector4f(p[kBranchTwitch1], p[kBranchTwitchFrequency1], p[kBranchTwitch2], p[kBranchTwitchFrequency2]);
    out[kWindBranchWhip].x = curve(kBranchWhipCurve);
    out[kWindBranchWhip].y = curve(kBranchWhip2Curve);

    const Vector3f anchorBase(p[kAnchor], p[kAnchor + 1], p[kAnchor + 2]);
    // The anchor is shifted downwind from its base point, with m_AnchorOffset tilting the shift up
    // or down. The result is stored as a unit direction and a length, both zero if the anchor
    // falls on the origin.
    const Vector3f lean = NormalizeOrZero(Vector3f(m_Direction.x, m_Direction.y + m_AnchorOffset, m_Direction.z));
    const Vector3f anchor = anchorBase + lean * (p[kAnchorDistance] * m_AnchorDistanceScale);
    const float anchorLength = Magnitude(anchor);
    const Vector3f anchorDirection = anchorLength > 0.0f ? anchor / anchorLength : Vector3f(0, 0, 0);
    out[kWindBranchAnchor] = Vector4f(anchorDirection.x, anchorDirection.y, anchorDirection.z, anchorLength);

    out[kWindBranchAdherences].x = curve(kBranchAdherence1Curve);
    out[kWindBranchAdherences].y =
        curve(kBranchAdherence2Curve) * (m_ScaleBranchAdherence[0] ? p[kAnchorDistance] : 1.0f);
    out[kWindBranchAdherences].z =
        curve(kBranchAdherence3Curve) * (m_ScaleBranchAdherence[1] ? p[kAnchorDistance] : 1.0f);
    out[kWindTurbulences].x = p[kBranchTurbulence1];
    out[kWindTurbulences].y = p[kBranchTurbulence2];
    out[kWindLeaf1Ripple].x = m_Clocks[kClockLeaf1Ripple];
    out[kWindLeaf1Ripple].y = curve(kLeaf1RippleCurve);
    out[kWindLeaf1Ripple].z = p[kLeaf1RollMaxScale];
    out[kWindLeaf1Tumble] = Vector4f(m_Clocks[kClockLeaf1Tumble], curve(kLeaf1TumbleFlipCurve),
                                     curve(kLeaf1TumbleTwistCurve), curve(kLeaf1TumbleDirectionCurve));
    out[kWindLeaf1Twitch].x = curve(kLeaf1TwitchCurve);
    out[kWindLeaf1Twitch].y = twitchScale(kLeaf1TwitchSharpness, kClockLeaf1Twitch);
    out[kWindLeaf1Twitch].z = m_Clocks[kClockLeaf1Twitch];
    out[kWindLeaf2Ripple].x = m_Clocks[kClockLeaf2Ripple];
    out[kWindLeaf2Ripple].y = curve(kLeaf2RippleCurve);
    out[kWindLeaf2Ripple].z = p[kLeaf2RollMaxScale];
    out[kWindLeaf2Tumble] = Vector4f(m_Clocks[kClockLeaf2Tumble], curve(kLeaf2TumbleFlipCurve),
                                     curve(kLeaf2TumbleTwistCurve), curve(kLeaf2TumbleDirectionCurve));
    out[kWindLeaf2Twitch].x = curve(kLeaf2TwitchCurve);
    out[kWindLeaf2Twitch].y = twitchScale(kLeaf2TwitchSharpness, kClockLeaf2Twitch);
    out[kWindLeaf2Twitch].z = m_Clocks[kClockLeaf2Twitch];
    out[kWindFrondRipple] =
        Vector4f(m_Clocks[kClockFrondRipple], curve(kFrondRippleCurve), p[kFrondRippleTile], p[kFrondRippleLighting]);
}

// Returns false, with direction and strength untouched, when the volume has no effect at the
// point, so callers must not read them then. A directional volume ignores the point and blows
// along its local Z axis.
bool WindVolume::ComputeForce(const WindVolume& volume, const Vector3f& point, float extent, Vector3f& direction,
                              float& strength)
{
    if (volume.transform == nullptr)
        return false;
    if (volume.mode == kWindVolumeDirectional)
    {
        direction = NormalizeOrZero(volume.transform->TransformDirection(Vector3f(0, 0, 1)));
        strength = volume.mainStrength;
        return true;
    }
    const Vector3f center = volume.transform->GetPosition();
    const float radiusSquared = volume.radius * volume.radius;
    // Rejects points on or outside the sphere: at radius 10, distance 6 leaves 1 - 0.36 = 0.64 and
    // passes. The value serves only as a test and does not scale the strength.
    if (radiusSquared <= 0.0f || 1.0f - SqrMagnitude(point - center) / radiusSquared <= 0.0f)
        return false;
    // Pushes away from the centre, aiming at a point half the extent above the given one; an
    // extent of 4 raises it by 2.
    direction = NormalizeOrZero(point + Vector3f(0, extent / 2.0f, 0) - center);
    strength = volume.mainStrength;
    return true;
}

// The list holds plain pointers that updates follow, so a volume must be taken out before it is
// destroyed.
std::vector<WindVolume*>& GetWindVolumes()
{
    return gWindVolumes;
}

// The sum is cached per time value, so a volume changed after the first call shows only once the
// time moves on. Forces add as vectors: opposite winds of 3 and 1 leave 2.
void TreeWindManager::ComputeGlobalWind(double time)
{
    if (time == m_GlobalWindTime)
        return;
    m_GlobalWindTime = time;
    m_GlobalWind = Vector3f(0, 0, 0);
    for (const WindVolume* volume : gWindVolumes)
    {
        Vector3f direction;
        float strength;
        if (volume->mode == kWindVolumeDirectional &&
            WindVolume::ComputeForce(*volume, Vector3f(0, 0, 0), 0.0f, direction, strength))
            m_GlobalWind = m_GlobalWind + direction * strength;
    }
}

namespace
{
// The wind vector becomes a direction and a strength; no wind keeps the
// direction and eases the strength to 0.
void AdvanceTowardWind(TreeWind& wind, const Vector3f& force, double time)
{
    const float length = Magnitude(force);
    // Keeping the old direction means a lull fades the strength without also turning the tree.
    if (length <= kWindEpsilon)
        wind.SetTarget(wind.GetTargetDirection(), 0.0f);
    else
        wind.SetTarget(force / length, length);
    wind.Advance(true, time);
}
} // namespace

// Steps only the winds flagged since the last update and clears each flag, so it has to be set
// again for every update that should move them.
void TreeWindManager::Update(double time)
{
    ComputeGlobalWind(time);
    for (TreeEntry& tree : m_Trees)
    {
        if (!tree.needsUpdate)
        {
            // Keeps the clock current for skipped trees; otherwise their next step would cover the
            // whole time they were idle.
            tree.wind->SetLastTime(time);
            continue;
        }
        AdvanceTowardWind(*tree.wind, m_GlobalWind, time);
        tree.needsUpdate = false;
    }
    for (LocalWindRecord* record : m_LocalWinds)
    {
        if (!record->needsUpdate)
        {
            record->wind.SetLastTime(time);
            continue;
        }
        Vector3f force = m_GlobalWind;
        if (const Transform* transform = record->renderer->GetTransform())
        {
            // m_Extent is half the box, so doubling it gives the full height that ComputeForce
            // expects.
            const float extent = 2.0f * record->renderer->GetWorldAABB().m_Extent.y;
            for (const WindVolume* volume : gWindVolumes)
            {
                Vector3f direction;
                float strength;
                // Directional volumes are already contained in m_GlobalWind, so only spherical
                // ones are added here.
                if (volume->mode == kWindVolumeSpherical &&
                    WindVolume::ComputeForce(*volume, transform->GetPosition(), extent, direction, strength))
                    force = force + direction * strength;
            }
        }
        AdvanceTowardWind(record->wind, force, time);
        record->needsUpdate = false;
    }
    m_LastUpdateTime = time;
}

// The record is built in pool memory, so it must be released through RemoveLocalWind and not with
// delete. Update reads the renderer through the stored pointer, so the record has to be removed
// before the renderer is destroyed. It can only be called while the pool exists.
LocalWindRecord* TreeWindManager::AddLocalWind(Renderer* renderer)
{
    auto* record = new (gLocalWindPool->Allocate()) LocalWindRecord();
    record->renderer = renderer;
    m_LocalWinds.push_back(record);
    return record;
}

void TreeWindManager::RemoveLocalWind(LocalWindRecord* record)
{
    // The record leaves the list before it is destroyed, so Update cannot meet a dead one. Its
    // destructor is called by hand because the pool only takes back memory.
    m_LocalWinds.erase(std::remove(m_LocalWinds.begin(), m_LocalWinds.end(), record), m_LocalWinds.end());
    record->~LocalWindRecord();
    gLocalWindPool->Deallocate(record);
}

TreeWindManager* GetTreeWindManager()
{
    return gTreeWindManager;
}

void RegisterTreeWindStartup()
{
    for (int i = 0; i < kWindShaderNameCount; ++i)
        gWindShaderNames[i].Init(kWindShaderNames[i]);
    RegisterStartupCleanupCallbacks(&StartTreeWind, &StopTreeWind, 0, nullptr);
}
