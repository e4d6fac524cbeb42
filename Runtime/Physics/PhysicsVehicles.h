#pragma once

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Physics/Collider.h"

#include "Platform/Physics/PhysicsKit.h"

#include <cstdint>

class Rigidbody;

// The scene's vehicles: every body with wheels is a kit vehicle, whose
// suspension rays are cast through one batch query before each step. Made
// with the scene and released with it.
void CreateVehicleState();
void ReleaseVehicleState();
// Frees the arrays themselves (at shutdown).
void FreeVehicleArrays();

// The body and wheel glue hands its vehicle, with room for its wheels'
// results, to the scene; the body takes it back, releasing it, before its
// actor goes. A vehicle's shapes and suspension rays are marked
// with its identifier (index + 1) at the next update.
void AddVehicle(PhysicsKitVehicle& vehicle, PhysicsKitWheelQueryResult* wheelResults);
void RemoveVehicle(PhysicsKitVehicle& vehicle);
void MarkVehicleDirty(uint32_t index);

// Before each simulation: restamps the marked vehicles, grows the ray block
// to the wheel count, casts the suspension rays and updates the vehicles.
void UpdateVehicles(float dt);
// Wheels the ray block has room for.
uint32_t GetWheelQueryCapacity();

// The batch query's pre-filter: suspension rays never meet their own
// vehicle, rays without a collider meet nothing, and enabled triggers,
// ignored layers and colliders and suppressed shapes are not met.
PhysicsKitQueryHitType VehicleQueryPreFilter(PhysicsKitFilterData queryFilterData, PhysicsKitFilterData shapeFilterData,
                                             const void* constantBlock, uint32_t constantBlockSize);

// A wheel of a body's vehicle: where it sits and how its suspension reaches,
// which it writes into its wheel of the vehicle. The class is not registered
// in this build.
class WheelCollider : public Collider
{
public:
    static constexpr int kClassID = AbsentClassID(260);
    static constexpr int kBaseClassID = ClassID::Collider;
    static constexpr const char* kClassName = "WheelCollider";
    static constexpr bool kIsAbstract = true;

    explicit WheelCollider(MemoryLabel label) : Collider(label) {}
    int GetClassID() const override { return kClassID; }
    // The body whose vehicle it is a wheel of.
    Rigidbody* GetRigidbody() const override { return m_Body; }

    // The wheel's centre, suspension and force points, scaled by its
    // transform, as offsets from the body's centre of mass.
    void UpdateWheelGeometry();

    Vector3f m_Center;
    float m_Radius = 0.5f;
    // Where the wheel rests along its suspension: 0 fully down, 1 fully up.
    float m_SuspensionTargetPosition = 0.5f;
    float m_SuspensionDistance = 0.3f;
    float m_ForceAppPointDistance = 0.0f;
    uint32_t m_WheelIndex = 0;
    Rigidbody* m_Body = nullptr;
};
