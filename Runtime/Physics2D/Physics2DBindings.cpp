/*
 * Lets scripts call the 2D raycasts and read a collider's attached rigid body. Each function
 * unpacks the script's arguments, asks the physics module or the collider, and turns the engine
 * objects in the answer into script objects. RegisterPhysics2DBindings ties the functions to the
 * names that scripts call them by, so it must run before the first such call.
 */
#include "Runtime/Physics2D/Physics2DBindings.h"

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cstdint>
#include <vector>

namespace
{
// The script side's 2D hit record: the engine's, with the collider's script
// object in place of the collider.
struct ScriptRaycastHit2D
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance;
    float fraction;
    ScriptObject* collider;
};
// Three vectors of 8 bytes, two floats of 4 and a pointer of 8 make 40. Hits are written directly
// into script memory, so this layout must match the script side's.
static_assert(sizeof(ScriptRaycastHit2D) == 40);

ScriptRaycastHit2D ToScript(const RaycastHit2D& hit)
{
    return ScriptRaycastHit2D{hit.centroid, hit.point,    hit.normal,
                              hit.distance, hit.fraction, GetOrCreateScriptObject(hit.collider)};
}

// Without the module every cast misses and the caller's record stays as it
// was passed.
int32_t Physics2D_INTERNAL_CALL_Internal_Raycast(const Vector2f* origin, const Vector2f* direction, float distance,
                                                 int32_t layerMask, float minDepth, float maxDepth,
                                                 ScriptRaycastHit2D* hit)
{
    Physics2DManager* module = GetPhysics2DModule();
    if (module == nullptr)
        return 0;
    RaycastHit2D found;
    // There is room for one hit, so the count serves as a yes or no. The script's signed mask
    // keeps its bits in the cast: -1 becomes 0xFFFFFFFF, every layer.
    const int count =
        module->Raycast(*origin, *direction, uint32_t(layerMask), false, &found, 1, distance, minDepth, maxDepth);
    if (count == 1)
        *hit = ToScript(found);
    return count;
}

ScriptArray* Physics2D_INTERNAL_CALL_RaycastAll(const Vector2f* origin, const Vector2f* direction, float distance,
                                                int32_t layerMask, float minDepth, float maxDepth)
{
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    // Null is returned only when the script class of the elements is not found; a missing module
    // or a cast without hits gives an empty array.
    if (common == nullptr || common->raycastHit2D == nullptr)
        return nullptr;
    std::vector<RaycastHit2D> hits;
    if (Physics2DManager* module = GetPhysics2DModule())
        module->RaycastAll(*origin, *direction, uint32_t(layerMask), false, hits, distance, minDepth, maxDepth);
    ScriptArray* array = ScriptArrayNew(common->raycastHit2D, sizeof(ScriptRaycastHit2D), int(hits.size()));
    for (size_t i = 0; i < hits.size(); ++i)
    {
        *static_cast<ScriptRaycastHit2D*>(ScriptArrayElementAddress(array, int(i), sizeof(ScriptRaycastHit2D))) =
            ToScript(hits[i]);
    }
    return array;
}

ScriptObject* Collider2D_get_attachedRigidbody(ScriptObject* self)
{
    auto* collider = static_cast<Collider2D*>(ScriptObjectCachedPtr(self));
    // A script object can be without its engine object, which is raised as a script exception
    // before the pointer is used. A collider with no rigid body is no error and gives null.
    if (collider == nullptr) [[unlikely]]
        RaiseNullReferenceException(self);
    Rigidbody2D* body = collider->GetAttachedRigidbody();
    return body != nullptr ? GetOrCreateScriptObject(body) : nullptr;
}
} // namespace

void RegisterPhysics2DBindings()
{
    // The cast to a plain pointer drops the function's type, so the compiler cannot check it
    // against the script declaration: a change to the parameters has to be made on both sides.
    RegisterInternalCall("OrvexEngine.Physics2D::INTERNAL_CALL_Internal_Raycast",
                         reinterpret_cast<const void*>(&Physics2D_INTERNAL_CALL_Internal_Raycast));
    RegisterInternalCall("OrvexEngine.Physics2D::INTERNAL_CALL_RaycastAll",
                         reinterpret_cast<const void*>(&Physics2D_INTERNAL_CALL_RaycastAll));
    RegisterInternalCall("OrvexEngine.Collider2D::get_attachedRigidbody",
                         reinterpret_cast<const void*>(&Collider2D_get_attachedRigidbody));
}
