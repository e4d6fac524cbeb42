/*
 * Runs the engine's ray queries on the simulation scene and turns the kit's hits into engine
 * records. A query builds a filter on the stack and passes it to the scene, which asks PreFilter
 * about a shape and PostFilter about a hit found on it. Raycast filters for blocking hits and
 * converts the one that remains, while RaycastAll filters for touches and gathers them in batches.
 * RaycastAll writes to a result array and a touch buffer owned by the manager, so two such calls
 * must not overlap.
 */
#include "Runtime/Physics/PhysicsQueries.h"

#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsEvents.h"
#include "Runtime/Physics/PhysicsKitValues.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/Rigidbody.h"

#include <limits>

namespace
{
// Any value other than ignore or collide follows the project setting, and without a manager
// triggers are hit.
bool HitsTriggers(int32_t triggerInteraction)
{
    switch (triggerInteraction)
    {
    case kQueryTriggerIgnore: return false;
    case kQueryTriggerCollide: return true;
    default:
    {
        const PhysicsManager* manager = GetPhysicsManager();
        return manager == nullptr || manager->GetQueriesHitTriggers();
    }
    }
}
} // namespace

// The hit type sets the kind of query: a block shortens the ray to the closest hit, a touch lets
// it go on to further shapes. The trigger setting is resolved once here, so it stays the same for
// the whole query.
CastFilter::CastFilter(const PhysicsKitActor* ignoredActor, bool block, uint32_t layerMask, int32_t triggerInteraction)
    : m_HitType(block ? kPhysicsKitHitBlock : kPhysicsKitHitTouch), m_IgnoredActor(ignoredActor),
      m_LayerMask(layerMask), m_HitTriggers(HitsTriggers(triggerInteraction))
{
}

PhysicsKitQueryHitType CastFilter::PreFilter(const PhysicsKitFilterData& filterData, const PhysicsKitShape& shape,
                                             const PhysicsKitActor& actor, uint16_t)
{
    if (&actor == m_IgnoredActor)
        return kPhysicsKitHitNone;
    if ((shape.GetFlags() & kPhysicsKitShapeTrigger) != 0 && !m_HitTriggers)
        return kPhysicsKitHitNone;
    // The actor's userData is read as a Rigidbody without a check, so it must hold one or be null.
    // An actor with null passes this test.
    const Rigidbody* body = static_cast<const Rigidbody*>(actor.userData);
    if (body != nullptr && !body->GetQueriesEnabled())
        return kPhysicsKitHitNone;
    const PhysicsKitFilterData shapeData = shape.GetQueryFilterData();
    if (IsCollisionIgnored(filterData, shapeData))
        return kPhysicsKitHitNone;
    // The low five bits of word0 are the shape's layer, and the mask with 31 keeps the shift in
    // range. Layer 8 tests bit 256, so it passes a mask of 0x100 and fails one of 0xFF.
    return (m_LayerMask & (1u << (shapeData.word0 & 31))) != 0 ? m_HitType : kPhysicsKitHitNone;
}

PhysicsKitQueryHitType CastFilter::PostFilter(const PhysicsKitFilterData&, const PhysicsKitRaycastHit& hit)
{
    // A ray that starts inside a shape is reported at distance 0. Returning the stored type keeps
    // blocks as blocks and touches as touches.
    return hit.distance > 0.0f ? m_HitType : kPhysicsKitHitNone;
}

// The kit calls this when the touch buffer is full and once more for the rest: with room for 128,
// a ray with 300 touches arrives as 128, 128 and 44. Each batch must be copied here, because the
// buffer is used again.
bool RaycastCallback::ProcessTouches(const PhysicsKitRaycastHit* buffer, uint32_t count)
{
    m_Output.reserve(m_Output.size() + count);
    for (uint32_t i = 0; i < count; ++i)
    {
        RaycastHit hit;
        ConvertRaycastHit(buffer[i], hit);
        m_Output.push_back(hit);
    }
    // True lets the query carry on; false would end it after this batch.
    return true;
}

void ConvertRaycastHit(const PhysicsKitRaycastHit& kitHit, RaycastHit& hit)
{
    hit.collider = kitHit.shape != nullptr ? static_cast<Collider*>(kitHit.shape->userData) : nullptr;
    hit.point = FromKit(kitHit.position);
    hit.normal = FromKit(kitHit.normal);
    hit.distance = kitHit.distance;
    hit.faceID = -1;
    // The index is kept for triangle meshes only, so a convex hull's face is not mistaken for a
    // triangle of the mesh.
    if (kitHit.shape != nullptr && kitHit.faceIndex != kPhysicsKitNoFace &&
        kitHit.shape->GetGeometry().type == kPhysicsKitGeometryTriangleMesh)
    {
        // Cooking left out degenerate triangles: the remap table gives the
        // mesh's own index.
        const uint32_t* remap = kitHit.shape->GetGeometry().triangleMesh->GetTrianglesRemap();
        hit.faceID = int32_t(remap != nullptr ? remap[kitHit.faceIndex] : kitHit.faceIndex);
    }
    hit.uv = Vector2f(kitHit.u, kitHit.v);
}

namespace
{
// An unbounded ray goes to the kit as the largest float.
float KitDistance(float maxDistance)
{
    return maxDistance == std::numeric_limits<float>::infinity() ? std::numeric_limits<float>::max() : maxDistance;
}
} // namespace

bool PhysicsManager::Raycast(const Ray& ray, uint32_t layerMask, int32_t triggerInteraction, RaycastHit& hit,
                             float maxDistance)
{
    PhysicsKitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    // No actor is excluded, and blocking hits leave just the closest one.
    CastFilter filter(nullptr, true, layerMask, triggerInteraction);
    PhysicsKitRaycastBuffer buffer;
    buffer.block.distance = std::numeric_limits<float>::max();
    scene->Raycast(ToKit(ray.origin), ToKit(ray.direction), KitDistance(maxDistance), buffer, kQueryHitAllFields,
                   PhysicsKitFilterData(), kQueryAllActorsFiltered, &filter);
    if (!buffer.hasBlock)
        return false;
    ConvertRaycastHit(buffer.block, hit);
    return true;
}

const dynamic_array<RaycastHit>& PhysicsManager::RaycastAll(const Ray& ray, uint32_t layerMask,
                                                            int32_t triggerInteraction, float maxDistance)
{
    // Cleared before the scene is looked up, so that a call without a scene returns an empty array
    // and not the previous hits. The capacity can serve the next query.
    m_RaycastResults.clear();
    PhysicsKitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return m_RaycastResults;
    CastFilter filter(nullptr, false, layerMask, triggerInteraction);
    RaycastCallback callback(m_RaycastTouchBuffer, kRaycastTouchBufferSize, m_RaycastResults);
    scene->Raycast(ToKit(ray.origin), ToKit(ray.direction), KitDistance(maxDistance), callback, kQueryHitAllFields,
                   PhysicsKitFilterData(), kQueryAllActorsFiltered, &filter);
    return m_RaycastResults;
}
