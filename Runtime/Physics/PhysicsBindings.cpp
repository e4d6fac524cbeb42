#include "Runtime/Physics/PhysicsBindings.h"

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"

#include <cstdint>

namespace
{
// The script side's hit record: the engine's, with the collider's script
// object in place of the collider.
struct ScriptRaycastHit
{
    Vector3f point;
    Vector3f normal;
    uint32_t faceID;
    float distance;
    float uv[2];
    ScriptObject* collider;
};

// Stand-in: the physics module's ray casts are not built, so every cast
// misses; the module's own natives replace these.
bool Physics_INTERNAL_CALL_Internal_Raycast(const Vector3f*, const Vector3f*, ScriptRaycastHit* hit, float, int32_t,
                                            int32_t)
{
    hit->collider = nullptr;
    return false;
}

ScriptArray* Physics_INTERNAL_CALL_RaycastAll(const Vector3f*, const Vector3f*, float, int32_t, int32_t)
{
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    if (common == nullptr || common->raycastHit == nullptr)
        return nullptr;
    return ScriptArrayNew(common->raycastHit, sizeof(ScriptRaycastHit), 0);
}
} // namespace

void RegisterPhysicsBindings()
{
    RegisterInternalCall("OrvexEngine.Physics::INTERNAL_CALL_Internal_Raycast",
                         reinterpret_cast<const void*>(&Physics_INTERNAL_CALL_Internal_Raycast));
    RegisterInternalCall("OrvexEngine.Physics::INTERNAL_CALL_RaycastAll",
                         reinterpret_cast<const void*>(&Physics_INTERNAL_CALL_RaycastAll));
}
