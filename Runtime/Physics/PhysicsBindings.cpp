/*
 * Answers script code's single and collect-all ray casts through the physics manager. Both entry
 * points turn the direction into a unit ray, ask the manager, and convert each engine hit into the
 * script-side record, where the collider becomes its script object. The two functions are reached
 * by the names they are registered under, so RegisterPhysicsBindings has to run before script code
 * calls them.
 */
#include "Runtime/Physics/PhysicsBindings.h"

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <cstdint>

namespace
{
// Directions no longer than this cast nothing.
constexpr float kMinimumDirectionLength = 0.00001f;

// The script side's hit record: the engine's, with the collider's script
// object in place of the collider.
struct ScriptRaycastHit
{
    Vector3f point;
    Vector3f normal;
    int32_t faceID;
    float distance;
    float uv[2];
    ScriptObject* collider;
};

void ToScriptHit(const RaycastHit& hit, ScriptRaycastHit& scriptHit)
{
    scriptHit.point = hit.point;
    scriptHit.normal = hit.normal;
    scriptHit.faceID = hit.faceID;
    scriptHit.distance = hit.distance;
    scriptHit.uv[0] = hit.uv.x;
    scriptHit.uv[1] = hit.uv.y;
    scriptHit.collider = GetOrCreateScriptObject(hit.collider);
}

// The unit ray, false for a direction too short to have one.
bool UnitRay(const Vector3f& origin, const Vector3f& direction, Ray& ray)
{
    const float length = Magnitude(direction);
    // The negated test also refuses a NaN length. A direction of (0, 0, 5) passes with length 5
    // and becomes (0, 0, 1); the maximum distance is not scaled with it.
    if (!(length > kMinimumDirectionLength))
        return false;
    ray.origin = origin;
    ray.direction = direction / length;
    return true;
}

bool Physics_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction, ScriptRaycastHit* hit,
                                            float maxDistance, int32_t layerMask, int32_t triggerInteraction)
{
    // Cleared before the early returns, so a miss leaves a null collider while the other fields
    // keep what the caller had in them.
    hit->collider = nullptr;
    Ray ray;
    PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr || !UnitRay(*origin, *direction, ray))
        return false;
    RaycastHit engineHit;
    // The cast to unsigned keeps the bits: a script mask of -1 becomes 0xFFFFFFFF, every layer bit
    // set.
    if (!manager->Raycast(ray, uint32_t(layerMask), triggerInteraction, engineHit, maxDistance))
        return false;
    ToScriptHit(engineHit, *hit);
    return true;
}

ScriptArray* Physics_INTERNAL_CALL_RaycastAll(const Vector3f* origin, const Vector3f* direction, float maxDistance,
                                              int32_t layerMask, int32_t triggerInteraction)
{
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    // Without the hit class there is no element type for an array, so the answer is null; a
    // missing manager or a too short direction gives an empty array instead.
    if (common == nullptr || common->raycastHit == nullptr)
        return nullptr;
    Ray ray;
    PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr || !UnitRay(*origin, *direction, ray))
        return ScriptArrayNew(common->raycastHit, sizeof(ScriptRaycastHit), 0);
    const dynamic_array<RaycastHit>& hits =
        manager->RaycastAll(ray, uint32_t(layerMask), triggerInteraction, maxDistance);
    ScriptArray* array = ScriptArrayNew(common->raycastHit, sizeof(ScriptRaycastHit), int(hits.size()));
    for (size_t i = 0; i < hits.size(); ++i)
        ToScriptHit(hits[i], *static_cast<ScriptRaycastHit*>(
                                 ScriptArrayElementAddress(array, int(i), sizeof(ScriptRaycastHit))));
    return array;
}
} // namespace

void RegisterPhysicsBindings()
{
    RegisterInternalCall("OrvexEngine.Physics::INTERNAL_CALL_Internal_Raycast",
                         reinterpret_cast<const void*>(&Physics_INTERNAL_CALL_Internal_Raycast));
    RegisterInternalCall("OrvexEngine.Physics::INTERNAL_CALL_RaycastAll",
                         reinterpret_cast<const void*>(&Physics_INTERNAL_CALL_RaycastAll));
}
