#include "Runtime/Physics2D/Physics2DBindings.h"

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"

#include <cstdint>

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

// Stand-in: the 2D physics world is not built, so every cast misses (the
// caller's zeroed record stays as it is) and no collider has a body; the
// module's own natives replace these.
void Physics2D_INTERNAL_CALL_Internal_Raycast(const Vector2f*, const Vector2f*, float, int32_t, float, float,
                                              ScriptRaycastHit2D*)
{
}

ScriptArray* Physics2D_INTERNAL_CALL_RaycastAll(const Vector2f*, const Vector2f*, float, int32_t, float, float)
{
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    if (common == nullptr || common->raycastHit2D == nullptr)
        return nullptr;
    return ScriptArrayNew(common->raycastHit2D, sizeof(ScriptRaycastHit2D), 0);
}

ScriptObject* Collider2D_get_attachedRigidbody(ScriptObject*)
{
    return nullptr;
}
} // namespace

void RegisterPhysics2DBindings()
{
    RegisterInternalCall("OrvexEngine.Physics2D::INTERNAL_CALL_Internal_Raycast",
                         reinterpret_cast<const void*>(&Physics2D_INTERNAL_CALL_Internal_Raycast));
    RegisterInternalCall("OrvexEngine.Physics2D::INTERNAL_CALL_RaycastAll",
                         reinterpret_cast<const void*>(&Physics2D_INTERNAL_CALL_RaycastAll));
    RegisterInternalCall("OrvexEngine.Collider2D::get_attachedRigidbody",
                         reinterpret_cast<const void*>(&Collider2D_get_attachedRigidbody));
}
