#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Modules/IRaycast.h"

#include "Platform/Physics/PhysicsKit.h"

#include <cstdint>

// The trigger treatment a query asks for (the script enumeration).
enum QueryTriggerInteraction : int32_t
{
    kQueryTriggerUseGlobal = 0,
    kQueryTriggerIgnore = 1,
    kQueryTriggerCollide = 2,
};

// The query flags of the engine's scene queries: static and dynamic actors,
// both filter calls.
constexpr uint16_t kQueryAllActorsFiltered =
    kPhysicsKitQueryStatic | kPhysicsKitQueryDynamic | kPhysicsKitQueryPrefilter | kPhysicsKitQueryPostfilter;
// Position, normal, distance and barycentric coordinates.
constexpr uint16_t kQueryHitAllFields =
    kPhysicsKitHitPosition | kPhysicsKitHitNormal | kPhysicsKitHitDistance | kPhysicsKitHitUV;

// The layer and trigger filter of the engine's scene queries: a shape passes
// when its layer is in the mask, it is not an excluded trigger, its body takes
// queries and the querying collider does not ignore it.
class CastFilter : public PhysicsKitQueryFilterCallback
{
public:
    CastFilter(const PhysicsKitActor* ignoredActor, bool block, uint32_t layerMask, int32_t triggerInteraction);
    virtual ~CastFilter() = default;

    PhysicsKitQueryHitType PreFilter(const PhysicsKitFilterData& filterData, const PhysicsKitShape& shape,
                                     const PhysicsKitActor& actor, uint16_t queryFlags) override;
    // Hits that start inside their shape are dropped.
    PhysicsKitQueryHitType PostFilter(const PhysicsKitFilterData& filterData, const PhysicsKitRaycastHit& hit) override;

private:
    PhysicsKitQueryHitType m_HitType;
    const PhysicsKitActor* m_IgnoredActor;
    uint32_t m_LayerMask;
    bool m_HitTriggers;
};

// Gathers every touch of a ray query into an array, however many there are.
class RaycastCallback : public PhysicsKitRaycastCallback
{
public:
    RaycastCallback(PhysicsKitRaycastHit* touchBuffer, uint32_t touchCapacity, dynamic_array<RaycastHit>& output)
        : PhysicsKitRaycastCallback(touchBuffer, touchCapacity), m_Output(output)
    {
    }
    bool ProcessTouches(const PhysicsKitRaycastHit* buffer, uint32_t count) override;

private:
    dynamic_array<RaycastHit>& m_Output;
};

// The engine's hit record of a kit hit: collider from the shape, the
// triangle's index in the mesh it was cooked from (-1 on shapes without
// triangles), barycentric u and v.
void ConvertRaycastHit(const PhysicsKitRaycastHit& kitHit, RaycastHit& hit);
