/*
 * Answers point, segment and ray queries against the Box2D world. Fixtures are filtered by
 * QueryableCollider, and two callback classes gather the matches into a vector with one entry per
 * collider. Raycast trims the result of RaycastAll, which turns a direction and distance into a
 * segment for CastSegment; that in turn uses OverlapPointAll for colliders around the start.
 * IntersectRay handles a 3D ray by casting its projection on the xy plane, then testing the
 * candidates at their own depth.
 */
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float kMaxDepth = std::numeric_limits<float>::max();
// This is compared with a squared length, so a segment shorter than about 1.2e-7 units counts as a
// single point.
constexpr float kMinSquaredSegmentLength = 1.4210855e-14f;
constexpr float kInfiniteCastLength = 100000.0f;
// IntersectRay gives up on a ray whose depth changes by no more than this over its whole length.
constexpr float kMinDepthChange = 1e-6f;

void NormalizeDepthRange(float& minDepth, float& maxDepth)
{
    if (minDepth == -std::numeric_limits<float>::infinity())
        minDepth = -kMaxDepth;
    if (maxDepth == std::numeric_limits<float>::infinity())
        maxDepth = kMaxDepth;
    // A range given as 5 to -5 becomes -5 to 5, so callers may pass the ends in either order.
    if (!(minDepth < maxDepth))
        std::swap(minDepth, maxDepth);
}

float DepthOf(const Collider2D& collider)
{
    // Depth is the world z of the collider's own object, not that of the rigid body it may be
    // attached to.
    return collider.GetGameObjectPtr()->GetTransform()->GetPosition().z;
}

// The collider of a fixture the query may see: triggers only when the
// settings let queries hit them, on a layer of the mask, within the depths.
Collider2D* QueryableCollider(b2Fixture* fixture, uint32_t layerMask, float minDepth, float maxDepth)
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // Without settings, triggers are hit.
    if (fixture->IsSensor() && settings != nullptr && !settings->GetQueriesHitTriggers())
        return nullptr;
    Collider2D* collider = Collider2D::OfShape(*fixture);
    if (collider == nullptr || collider->GetGameObjectPtr() == nullptr)
        return nullptr;
    // Masking with 31 keeps the shift inside the 32-bit word. An object on layer 3 needs bit 8 of
    // the mask.
    if ((layerMask & (1u << (collider->GetGameObjectPtr()->GetLayer() & 31u))) == 0)
        return nullptr;
    const float depth = DepthOf(*collider);
    // Both ends of the range are included.
    if (depth < minDepth || depth > maxDepth)
        return nullptr;
    return collider;
}

class OverlapPointQuery2D : public b2QueryCallback
{
public:
    OverlapPointQuery2D(const b2Vec2& point, uint32_t layerMask, float minDepth, float maxDepth,
                        std::vector<Collider2D*>& results)
        : m_Point(point), m_LayerMask(layerMask), m_MinDepth(minDepth), m_MaxDepth(maxDepth), m_Results(results)
    {
    }

    bool ReportFixture(b2Fixture* fixture) override
    {
        Collider2D* collider = QueryableCollider(fixture, m_LayerMask, m_MinDepth, m_MaxDepth);
        // A collider may have several fixtures. Once one of them contains the point, the rest are
        // skipped without a shape test.
        if (collider == nullptr || std::find(m_Results.begin(), m_Results.end(), collider) != m_Results.end())
            return true;
        // The box query matches bounding boxes only, so the exact shape still has to be tested.
        if (fixture->TestPoint(m_Point))
            m_Results.push_back(collider);
        // Returning true keeps the search going; false would end it at the first fixture.
        return true;
    }

private:
    b2Vec2 m_Point;
    uint32_t m_LayerMask;
    float m_MinDepth;
    float m_MaxDepth;
    std::vector<Collider2D*>& m_Results;
};

// Keeps the nearest hit of each collider. Box2D reports fixtures in no set order, so a later
// report may replace an earlier one.
class Raycast2DQuery : public b2RayCastCallback
{
public:
    Raycast2DQuery(const b2Vec2& start, uint32_t layerMask, float minDepth, float maxDepth,
                   std::vector<RaycastHit2D>& results)
        : m_Start(start), m_LayerMask(layerMask), m_MinDepth(minDepth), m_MaxDepth(maxDepth), m_Results(results)
    {
    }

    // Answers 1 so that the whole segment is visited.
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        Collider2D* collider = QueryableCollider(fixture, m_LayerMask, m_MinDepth, m_MaxDepth);
        // -1 tells Box2D to ignore this fixture and carry on with the segment unchanged.
        if (collider == nullptr)
            return -1.0f;
        RaycastHit2D hit;
        hit.centroid = hit.point = Vector2f(point.x, point.y);
        hit.normal = Vector2f(normal.x, normal.y);
        hit.distance = fraction > 0.0f ? (point - m_Start).Length() : 0.0f;
        hit.fraction = fraction;
        hit.collider = collider;
        const auto same = [collider](const RaycastHit2D& other) { return other.collider == collider; };
        // The results may already hold start hits from CastSegment. Their fraction is 0, so no hit
        // on the outline can replace them or add the same collider again.
        const auto found = std::find_if(m_Results.begin(), m_Results.end(), same);
        if (found == m_Results.end())
            m_Results.push_back(hit);
        else if (fraction < found->fraction)
            *found = hit;
        return 1.0f;
    }

private:
    b2Vec2 m_Start;
    uint32_t m_LayerMask;
    float m_MinDepth;
    float m_MaxDepth;
    std::vector<RaycastHit2D>& m_Results;
};

Vector2f Normalized(const Vector2f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // A zero vector stays zero instead of being divided by its length, so a cast without a
    // direction becomes a cast of no length.
    return length > 0.0f ? Vector2f(v.x / length, v.y / length) : Vector2f(0.0f, 0.0f);
}
} // namespace

int Physics2DManager::OverlapPointAll(const Vector2f& point, uint32_t layerMask, std::vector<Collider2D*>& results,
                                      float minDepth, float maxDepth)
{
    // Results are cleared before the world is looked up, so a caller never sees stale entries when
    // there is none.
    results.clear();
    Physics2DWorld* holder = Physics2DWorld::Get();
    if (holder == nullptr)
        return 0;
    NormalizeDepthRange(minDepth, maxDepth);
    const b2Vec2 at(point.x, point.y);
    OverlapPointQuery2D query(at, layerMask, minDepth, maxDepth, results);
    b2AABB box;
    // Both corners lie on the point, which limits the candidates to fixtures whose bounds reach
    // it.
    box.lowerBound = box.upperBound = at;
    holder->GetWorld().QueryAABB(&query, box);
    // Colliders at equal depth come in no guaranteed order.
    std::sort(results.begin(), results.end(),
              [](const Collider2D* a, const Collider2D* b) { return DepthOf(*a) < DepthOf(*b); });
    return int(results.size());
}

int Physics2DManager::CastSegment(const Vector2f& start, const Vector2f& end, uint32_t layerMask, bool forceStartHits,
                                  std::vector<RaycastHit2D>& results, float minDepth, float maxDepth)
{
    results.clear();
    Physics2DWorld* holder = Physics2DWorld::Get();
    if (holder == nullptr)
        return 0;
    NormalizeDepthRange(minDepth, maxDepth);
    const Vector2f segment(end.x - start.x, end.y - start.y);
    // A segment without length can only give start hits, and their normal is then zero.
    const bool hasLength = segment.x * segment.x + segment.y * segment.y > kMinSquaredSegmentLength;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    if (forceStartHits || (settings != nullptr && settings->GetQueriesStartInColliders()))
    {
        std::vector<Collider2D*> inside;
        OverlapPointAll(start, layerMask, inside, minDepth, maxDepth);
        for (Collider2D* collider : inside)
        {
            RaycastHit2D hit;
            hit.centroid = hit.point = start;
            // Inside a collider there is no surface to take a normal from, so it points back along
            // the segment: (3, 4) gives (-0.6, -0.8).
            hit.normal = hasLength ? Normalized(Vector2f(-segment.x, -segment.y)) : Vector2f(0.0f, 0.0f);
            hit.collider = collider;
            results.push_back(hit);
        }
    }
    // Box2D's ray cast needs a segment with length.
    if (hasLength)
    {
        // The query adds to the same vector as the start hits, which lets it recognise colliders
        // that are already listed.
        Raycast2DQuery query(b2Vec2(start.x, start.y), layerMask, minDepth, maxDepth, results);
        holder->GetWorld().RayCast(&query, b2Vec2(start.x, start.y), b2Vec2(end.x, end.y));
        std::sort(results.begin(), results.end(),
                  [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    }
    return int(results.size());
}

int Physics2DManager::RaycastAll(const Vector2f& origin, const Vector2f& direction, uint32_t layerMask,
                                 bool forceStartHits, std::vector<RaycastHit2D>& results, float distance,
                                 float minDepth, float maxDepth)
{
    // Using the unit direction makes distance count in world units: direction (3, 4) with distance
    // 10 ends at origin + (6, 8).
    const Vector2f unit = Normalized(direction);
    const bool infinite = distance == std::numeric_limits<float>::infinity();
    const float length = infinite ? kInfiniteCastLength : distance;
    Vector2f end(origin.x + unit.x * length, origin.y + unit.y * length);
    // A NaN distance, or one so large that the end overflows, falls back to the length of an
    // infinite cast.
    if (!std::isfinite(end.x) || !std::isfinite(end.y))
        end = Vector2f(origin.x + unit.x * kInfiniteCastLength, origin.y + unit.y * kInfiniteCastLength);
    const int count = CastSegment(origin, end, layerMask, forceStartHits, results, minDepth, maxDepth);
    if (infinite)
    {
        // A fraction of an endless ray would mean nothing, so it is turned into units: 0.0025 of
        // 100000 becomes 250.
        for (RaycastHit2D& hit : results)
            hit.fraction *= kInfiniteCastLength;
    }
    return count;
}

int Physics2DManager::Raycast(const Vector2f& origin, const Vector2f& direction, uint32_t layerMask,
                              bool forceStartHits, RaycastHit2D* hits, int maxHits, float distance, float minDepth,
                              float maxDepth)
{
    // The output array is left untouched when it has no room.
    if (maxHits <= 0)
        return 0;
    std::vector<RaycastHit2D> results;
    RaycastAll(origin, direction, layerMask, forceStartHits, results, distance, minDepth, maxDepth);
    // The results are already ordered by fraction, so cutting the list keeps the nearest hits. The
    // return value is the number copied, not the number found, and hits must have room for maxHits
    // entries.
    const int count = std::min(maxHits, int(results.size()));
    std::copy_n(results.begin(), count, hits);
    return count;
}

bool Physics2DManager::IntersectRay(const Ray& ray, uint32_t layerMask, RaycastHit2D& hit, float distance)
{
    const float directionLength = Magnitude(ray.direction);
    const Vector3f unit = directionLength > 0.0f ? ray.direction * (1.0f / directionLength) : Vector3f();
    const bool infinite = distance == std::numeric_limits<float>::infinity();
    const float length = infinite ? kInfiniteCastLength : distance;
    const float endZ = ray.origin.z + unit.z * length;
    // A ray parallel to the colliders' planes never crosses them, and the division by unit.z below
    // needs a change in depth.
    if (std::fabs(ray.origin.z - endZ) <= kMinDepthChange)
        return false;
    const Vector2f start(ray.origin.x, ray.origin.y);
    const Vector2f end(ray.origin.x + unit.x * length, ray.origin.y + unit.y * length);
    std::vector<RaycastHit2D> candidates;
    // Start hits are forced because a ray along z projects to a single point, where they are the
    // only hits possible. A ray towards negative z passes a reversed depth range, which
    // CastSegment puts in order.
    CastSegment(start, end, layerMask, true, candidates, ray.origin.z, endZ);
    const bool towardsPositiveZ = endZ > ray.origin.z;
    // Candidates are put in the order the ray reaches their planes, so the first one that passes
    // the tests below is the nearest.
    std::sort(candidates.begin(), candidates.end(), [towardsPositiveZ](const RaycastHit2D& a, const RaycastHit2D& b) {
        return towardsPositiveZ ? DepthOf(*a.collider) < DepthOf(*b.collider)
                                : DepthOf(*a.collider) > DepthOf(*b.collider);
    });
    for (const RaycastHit2D& candidate : candidates)
    {
        // Where the ray crosses the collider's plane.
        const float t = (DepthOf(*candidate.collider) - ray.origin.z) / unit.z;
        // From z 10 with unit.z -0.5, a collider at z 4 gives t = -6 / -0.5 = 12. The negated test
        // also rejects NaN.
        if (!(t >= 0.0f))
            continue;
        const Vector2f point(ray.origin.x + unit.x * t, ray.origin.y + unit.y * t);
        // A candidate only touches the projected path somewhere; the crossing point itself must
        // lie inside its shape.
        if (!candidate.collider->OverlapPoint(point))
            continue;
        hit = candidate;
        hit.point = point;
        // Both fields get the same number: t in units for an infinite ray, otherwise the share of
        // the distance, so t 12 of 48 gives 0.25.
        hit.distance = hit.fraction = infinite ? t : t / distance;
        return true;
    }
    return false;
}

GameObject* Physics2DManager::GetHitGameObject(const RaycastHit2D& hit)
{
    if (hit.collider == nullptr)
        return nullptr;
    // A collider attached to a rigid body answers with the body's object, so colliders on child
    // objects lead to the object that moves.
    if (const Rigidbody2D* body = hit.collider->GetAttachedRigidbody())
        return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
}
