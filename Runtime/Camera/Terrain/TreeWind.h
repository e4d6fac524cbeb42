#pragma once

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

#include <vector>

class Renderer;
class Transform;

// The shader vectors a tree's wind fills, in the order of their names.
enum TreeWindOutput
{
    kWindVector,
    kWindGlobal,
    kWindBranch,
    kWindBranchTwitch,
    kWindBranchWhip,
    kWindBranchAnchor,
    kWindBranchAdherences,
    kWindTurbulences,
    kWindLeaf1Ripple,
    kWindLeaf1Tumble,
    kWindLeaf1Twitch,
    kWindLeaf2Ripple,
    kWindLeaf2Tumble,
    kWindLeaf2Twitch,
    kWindFrondRipple,
    kTreeWindOutputCount,
};

constexpr int kTreeWindParameterCount = 333;
constexpr int kTreeWindOscillatorCount = 10;

// One tree's wind: a direction and strength easing toward their targets,
// random gusts, oscillator clocks, and the shader vectors computed from the
// tree's tuning parameters. Curves are 10 samples over strength 0 to 1.
class TreeWind
{
public:
    // Starts easing toward the direction and strength from the last update's time.
    void SetTarget(const Vector3f& direction, float strength);
    void Advance(bool enabled, double time);

    const Vector4f* GetOutputs() const { return m_Outputs; }
    float GetStrength() const { return m_Strength; }
    const Vector3f& GetDirection() const { return m_Direction; }
    const Vector3f& GetTargetDirection() const { return m_TargetDirection; }
    float GetClock(int oscillator) const { return m_Clocks[oscillator]; }
    double GetLastTime() const { return m_LastTime; }
    void SetLastTime(double time) { m_LastTime = time; }
    // The curve starting at parameters[first] sampled at the strength.
    float SampleCurve(int first, float strength) const;

    float m_StrengthResponse = 0.0f;
    float m_DirectionResponse = 0.0f;
    float m_AnchorOffset = 0.0f;
    float m_AnchorDistanceScale = 1.0f;
    float m_Parameters[kTreeWindParameterCount] = {};
    // Scale the second and third branch adherence by the anchor distance.
    bool m_ScaleBranchAdherence[2] = {};
    bool m_GustingEnabled = false;

private:
    void WriteRestingOutputs();
    void UpdateGust(double time, double deltaTime);
    void WriteOutputs(float strength);

    float m_Strength = 0.0f;
    Vector3f m_Direction{0, 0, 0};
    double m_LastTime = -1.0;
    float m_GustStrength = 0.0f;
    double m_GustTarget = 0.0;
    double m_GustRiseEnd = 0.0;
    double m_GustFallEnd = 0.0;
    double m_GustStart = 0.0;
    float m_GustStartStrength = 0.0f;
    double m_GustHoldEnd = 0.0;
    float m_TargetStrength = 0.0f;
    double m_StrengthChangeStart = 0.0;
    double m_StrengthChangeEnd = 0.0;
    float m_StrengthAtChangeStart = 0.0f;
    Vector3f m_TargetDirection{0, 0, 0};
    Vector3f m_MidwayDirection{0, 0, 0};
    double m_DirectionChangeStart = 0.0;
    double m_DirectionChangeEnd = 0.0;
    Vector3f m_DirectionAtChangeStart{0, 0, 0};
    float m_Drift[2] = {};
    float m_ClockDeltas[kTreeWindOscillatorCount] = {};
    float m_Clocks[kTreeWindOscillatorCount] = {};
    Vector4f m_Outputs[kTreeWindOutputCount] = {};
};

enum WindVolumeMode
{
    kWindVolumeDirectional = 0,
    kWindVolumeSpherical = 1,
};

// A wind source as the wind reads it; the component that owns one is not part
// of this build, so only code adds them to the list.
struct WindVolume
{
    WindVolumeMode mode = kWindVolumeDirectional;
    float radius = 0.0f;
    float mainStrength = 0.0f;
    const Transform* transform = nullptr;

    // The force at a point whose height is extent: false when the volume does
    // not reach it.
    static bool ComputeForce(const WindVolume& volume, const Vector3f& point, float extent, Vector3f& direction,
                             float& strength);
};

// Every wind volume; the particle system reads it too.
std::vector<WindVolume*>& GetWindVolumes();

// A renderer that asks for the local wind of the spherical volumes around it.
struct LocalWindRecord
{
    Renderer* renderer = nullptr;
    TreeWind wind;
    bool needsUpdate = false;
};

// Feeds every tree the wind of the scene once per frame.
class TreeWindManager
{
public:
    struct TreeEntry
    {
        TreeWind* wind;
        bool needsUpdate;
    };

    void Update(double time);
    std::vector<TreeEntry>& GetTrees() { return m_Trees; }
    // The record comes from the "SpeedTreeLocalWind" pool.
    LocalWindRecord* AddLocalWind(Renderer* renderer);
    void RemoveLocalWind(LocalWindRecord* record);
    const Vector3f& GetGlobalWind() const { return m_GlobalWind; }

private:
    void ComputeGlobalWind(double time);

    std::vector<TreeEntry> m_Trees;
    std::vector<LocalWindRecord*> m_LocalWinds;
    Vector3f m_GlobalWind{0, 0, 0};
    double m_GlobalWindTime = -1.0;
    double m_LastUpdateTime = -1.0;
};

// Null before the module starts and after it stops.
TreeWindManager* GetTreeWindManager();

// Registers the wind's shader names and its start-up: the local-wind pool,
// the manager and the player loop's wind hook.
void RegisterTreeWindStartup();
