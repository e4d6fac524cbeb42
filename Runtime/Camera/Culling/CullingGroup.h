#pragma once

#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

#include <cstdint>

class Transform;
struct SceneCullInputs;

// A sphere's state byte: bit 7 visible, bits 0-6 its distance band.
constexpr uint8_t kSphereVisible = 0x80;
constexpr uint8_t kSphereBandMask = 0x7F;

// One change of a sphere's state since it was last reported.
struct SphereStateChange
{
    int32_t index;
    uint8_t previousState;
    uint8_t currentState;
};
static_assert(sizeof(SphereStateChange) == 8, "the script side reads 8-byte records");

// Bounding spheres that script code asks the engine to cull for one camera:
// per sphere whether it is visible and into which distance band from a
// reference point it falls. The script side owns the spheres; each culling by
// the target camera reports the spheres whose state changed.
class CullingGroup
{
public:
    // Four lanes of one squared threshold, compared four spheres at a time.
    struct BandThreshold
    {
        float lanes[4];
    };

    CullingGroup();
    // Leaves the list when listed and frees both script handles.
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    // The spheres stay the caller's; every state starts at 0.
    void SetSpheres(const SphereBounds* spheres, int count);
    // Band boundaries as distances from the reference, nearest first; none
    // turns the bands off.
    void SetBandDistances(const float* distances, int count);

    ScriptGCHandle scriptHandle = 0;
    int32_t listIndex = -1;
    InstanceID targetCamera = 0;
    const SphereBounds* spheres = nullptr;
    int32_t sphereCount = 0;
    dynamic_array<uint8_t> states;
    dynamic_array<uint8_t> previousStates;
    Vector3f referencePoint;
    // Its world position is the reference when it resolves.
    PPtr<Transform> referenceTransform;
    dynamic_array<BandThreshold> bandThresholds;
    int32_t bandCount = 0;
    // When false, a sphere beyond the last threshold is made invisible.
    bool beyondLastBandVisible = true;
    ScriptGCHandle secondScriptHandle = 0;
    // Disposed while a culling was delivering: no further events, released
    // when the deliveries end.
    bool disposed = false;
};

// Receives each group's events. The default calls the script side's
// CullingGroup.SendEvents with the group's script object; tests install
// their own.
class CullingGroupEventSink
{
public:
    virtual void Deliver(CullingGroup& group, const SphereStateChange* events, int count) = 0;

protected:
    ~CullingGroupEventSink() = default;
};
// Null installs the script side again.
void SetCullingGroupEventSink(CullingGroupEventSink* sink);
void DeliverSphereStateChanges(CullingGroup& group, const SphereStateChange* events, int count);

// The process-wide list, made at start-up; removal moves the last group into
// the freed slot.
dynamic_array<CullingGroup*>* GetCullingGroupList();
void CreateCullingGroupList();
void DestroyCullingGroupList();
void RegisterCullingGroupStartup();
void AddCullingGroup(CullingGroup& group);

// Disposal from the script side: at once, unless a culling is delivering or
// the call comes from another thread; then when the deliveries end (or the
// next culling's do).
void ReleaseCullingGroup(CullingGroup* group);

// Culls every listed group's spheres for the camera on jobs and sends the
// events of the groups that target it. Groups that target another camera
// only lose their visible bits.
void CullSphereGroups(const SceneCullInputs& parameters, InstanceID camera);
