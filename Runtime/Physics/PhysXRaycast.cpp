/*
 * Answers ray casts against the 3D physics scene. Raycast and RaycastAll pass their work to the
 * physics manager, while BatchedRaycast handles many segments itself. It makes one overlap query
 * around the whole batch to collect candidate shapes, then tests each segment against the
 * candidates' boxes and, where those meet, against the shapes. The closest hit of a segment goes
 * to the caller's array.
 */
#include "Runtime/Physics/PhysXRaycast.h"

#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsKitValues.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

namespace
{
// Every box of a batched cast is widened by this much, so that flat shapes
// and axis-parallel segments still meet.
constexpr float kBoundsMargin = 0.00001f;
// Segments no longer than this hit nothing.
constexpr float kMinimumSegmentLength = 0.000001f;

PhysicsKitBounds Widened(const PhysicsKitBounds& bounds)
{
    const PhysicsKitVec3 margin{kBoundsMargin, kBoundsMargin, kBoundsMargin};
    return {ToKit(FromKit(bounds.minimum) - FromKit(margin)), ToKit(FromKit(bounds.maximum) + FromKit(margin))};
}

// Sorts each coordinate, so a segment may run either way: (3, 0, 0) to (1, 2, 0) gives minimum (1,
// 0, 0) and maximum (3, 2, 0).
PhysicsKitBounds BoundsOf(const Vector3f& a, const Vector3f& b)
{
    return {ToKit(Vector3f(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z))),
            ToKit(Vector3f(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)))};
}

PhysicsKitBounds Union(const PhysicsKitBounds& a, const PhysicsKitBounds& b)
{
    return BoundsOf(Vector3f(std::min(a.minimum.x, b.minimum.x), std::min(a.minimum.y, b.minimum.y),
                             std::min(a.minimum.z, b.minimum.z)),
                    Vector3f(std::max(a.maximum.x, b.maximum.x), std::max(a.maximum.y, b.maximum.y),
                             std::max(a.maximum.z, b.maximum.z)));
}

// A shape's user data is its collider, or null; the user data of its actor is the rigid body
// instead.
Collider* ColliderOfShape(const PhysicsKitShape& shape)
{
    return static_cast<Collider*>(shape.userData);
}
} // namespace

// Each segment yields at most one result, so the results array needs room for segmentCount
// entries. The return value is the number written.
size_t PhysXRaycast::BatchedRaycast(const RaySegment* segments, size_t segmentCount, BatchedRaycastResult* results,
                                    uint32_t layerMask, bool staticOnly, int triggerInteraction)
{
    PhysicsKitScene* scene = GetPhysicsScene();
    // An empty batch has to leave here, since the first segment seeds the bounds below.
    if (scene == nullptr || segmentCount == 0)
        return 0;
    PhysicsKitBounds all = BoundsOf(segments[0].start, segments[0].end);
    for (size_t i = 1; i < segmentCount; ++i)
        all = Union(all, BoundsOf(segments[i].start, segments[i].end));

    CastFilter filter(nullptr, false, layerMask, triggerInteraction);
    // The prefilter bit goes with both choices, so the filter is consulted whether or not dynamic
    // bodies are included.
    const uint16_t queryFlags = staticOnly
                                    ? kPhysicsKitQueryStatic | kPhysicsKitQueryPrefilter
                                    : kPhysicsKitQueryStatic | kPhysicsKitQueryDynamic | kPhysicsKitQueryPrefilter;
    // This limit is shared by the whole batch: the query stores no more than kMaxBatchCandidates
    // shapes, and the segments are tested against those alone.
    dynamic_array<PhysicsKitOverlapHit> candidates(kMaxBatchCandidates, kMemTempAlloc);
    const uint32_t candidateCount = scene->OverlapBounds(Widened(all), candidates.data(), kMaxBatchCandidates,
                                                         PhysicsKitFilterData(), queryFlags, &filter);
    if (candidateCount == 0)
        return 0;
    // World boxes are computed once per candidate and reused for every segment.
    dynamic_array<PhysicsKitBounds> candidateBounds(candidateCount, kMemTempAlloc);
    for (uint32_t c = 0; c < candidateCount; ++c)
        candidateBounds[c] = Widened(candidates[c].shape->GetWorldBounds());

    size_t written = 0;
    for (size_t i = 0; i < segmentCount; ++i)
    {
        const Vector3f& start = segments[i].start;
        const Vector3f delta = segments[i].end - start;
        const float length = Magnitude(delta);
        // Written as a negation so that a NaN length is skipped too. It also keeps the division
        // below away from zero.
        if (!(length > kMinimumSegmentLength))
            continue;
        const Vector3f direction = delta / length;
        const Vector3f halfVector = direction * (length * 0.5f);
        const Vector3f centre = start + halfVector;
        // Half the extent on each axis plus the margin. From (0, 0, 0) to (4, 0, 0) the centre is
        // (2, 0, 0) and the half size 2 plus the margin on x, but the margin alone on y and z, so
        // the box is never flat.
        const Vector3f half(std::fabs(halfVector.x) + kBoundsMargin, std::fabs(halfVector.y) + kBoundsMargin,
                            std::fabs(halfVector.z) + kBoundsMargin);
        const PhysicsKitBounds segmentBox{ToKit(centre - half), ToKit(centre + half)};
        PhysicsKitRaycastHit closest;
        bool found = false;
        for (uint32_t c = 0; c < candidateCount; ++c)
        {
            // The cheap box test spares most distant shapes the exact cast.
            if (!PhysicsKitBoundsMeet(segmentBox, candidateBounds[c]))
                continue;
            // Enabled triggers are passed over here whatever triggerInteraction let through the
            // filter.
            const Collider* collider = ColliderOfShape(*candidates[c].shape);
            if (collider != nullptr && collider->GetEnabled() && collider->GetIsTrigger())
                continue;
            PhysicsKitRaycastHit hit;
            // A hit at distance zero, right at the segment's start, does not count.
            if (!candidates[c].shape->Raycast(ToKit(start), ToKit(direction), length, hit) || !(hit.distance > 0.0f))
                continue;
            // The first hit is taken without comparing, as closest holds nothing yet. On equal
            // distances the earlier candidate stays.
            if (!found || hit.distance < closest.distance)
                closest = hit;
            found = true;
        }
        if (!found)
            continue;
        Collider* collider = ColliderOfShape(*closest.shape);
        const Rigidbody* body = collider != nullptr ? collider->GetRigidbody() : nullptr;
        // Results are packed, and segmentIndex leads back to the input: if segments 0 and 2 hit
        // and 1 misses, entries 0 and 1 carry the indices 0 and 2, and 2 is returned.
        BatchedRaycastResult& result = results[written++];
        result.segmentIndex = int32_t(i);
        result.point = FromKit(closest.position);
        result.normal = FromKit(closest.normal);
        result.colliderInstanceID = collider != nullptr ? collider->GetInstanceID() : 0;
        // Without a body this repeats the collider's ID, which is 0 for a shape that has no
        // collider.
        result.bodyOrColliderInstanceID = body != nullptr ? body->GetInstanceID() : result.colliderInstanceID;
    }
    return written;
}

bool PhysXRaycast::Raycast(const Ray& ray, uint32_t layerMask, int triggerInteraction, RaycastHit& hit,
                           float maxDistance)
{
    PhysicsManager* manager = GetPhysicsManager();
    // Without a manager the answer is false and hit keeps its old contents.
    return manager != nullptr && manager->Raycast(ray, layerMask, triggerInteraction, hit, maxDistance);
}

void PhysXRaycast::RaycastAll(const Ray& ray, uint32_t layerMask, int triggerInteraction,
                              dynamic_array<RaycastHit>& hits, float maxDistance)
{
    PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr)
        return;
    const dynamic_array<RaycastHit>& found = manager->RaycastAll(ray, layerMask, triggerInteraction, maxDistance);
    // Hits are appended, so entries already in the caller's array stay in front.
    hits.reserve(hits.size() + found.size());
    for (const RaycastHit& hit : found)
        hits.push_back(hit);
}

GameObject* PhysXRaycast::GetRigidbodyOrColliderGameObject(Collider* collider)
{
    if (collider == nullptr)
        return nullptr;
    const Rigidbody* body = collider->GetRigidbody();
    // The body may sit on a different object than the collider, and its object takes precedence.
    return body != nullptr ? body->GetGameObjectPtr() : collider->GetGameObjectPtr();
}
