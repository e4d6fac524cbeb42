/*
 * Serves the script calls on cameras and raises the script-side camera callbacks. Most calls
 * unwrap the camera and read one value; the list calls ask the render manager, which may be
 * absent. The two mouse ray casts share PrepareMouseEventRay for the ray and the layer mask, then
 * ask the 3D or 2D physics module and answer the game object hit. In the other direction,
 * ScriptCameraEvents carries native camera events into script methods; RegisterCameraBindings
 * installs it along with the calls.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Modules/CameraScriptHooks.h"
#include "Runtime/Core/Modules/IPhysics2D.h"
#include "Runtime/Core/Modules/IRaycast.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
Camera& CameraOf(ScriptObject* self)
{
    return *ScriptingObjectToNativeOrThrow<Camera>(self);
}

float Camera_get_nearClipPlane(ScriptObject* self)
{
    return CameraOf(self).GetNear();
}

float Camera_get_farClipPlane(ScriptObject* self)
{
    return CameraOf(self).GetFar();
}

float Camera_get_depth(ScriptObject* self)
{
    return CameraOf(self).GetDepth();
}

uint32_t Camera_get_cullingMask(ScriptObject* self)
{
    return CameraOf(self).GetCullingMask();
}

uint32_t Camera_get_eventMask(ScriptObject* self)
{
    return CameraOf(self).GetEventMask();
}

// The rectangle goes back through the pointer, which the script side must supply; it is written
// without a test.
void Camera_INTERNAL_get_pixelRect(ScriptObject* self, Rectf* value)
{
    *value = CameraOf(self).GetPixelViewport();
}

ScriptObject* Camera_get_targetTexture(ScriptObject* self)
{
    RenderTexture* texture = CameraOf(self).GetTargetTexture();
    return GetOrCreateScriptObject(texture);
}

uint32_t Camera_get_clearFlags(ScriptObject* self)
{
    return CameraOf(self).GetClearFlags();
}

Vector3f Camera_INTERNAL_CALL_ScreenToViewportPoint(ScriptObject* self, const Vector3f* position)
{
    return CameraOf(self).ScreenToViewportPoint(*position);
}

// Just x and y of the position are used; z has no influence on the ray. Origin and direction are
// filled in by the camera.
Ray Camera_INTERNAL_CALL_ScreenPointToRay(ScriptObject* self, const Vector3f* position)
{
    Ray ray;
    CameraOf(self).ScreenPointToRay(position->x, position->y, ray.origin, ray.direction);
    return ray;
}

ScriptObject* Camera_get_main()
{
    return GetOrCreateScriptObject(FindMainCamera());
}

// Without a render manager (before the graphics settings made it, after
// clean-up) there are no cameras.
int32_t Camera_get_allCamerasCount()
{
    const CameraRenderManager* manager = GetCameraRenderManager();
    return manager != nullptr ? manager->GetCameraCount() : 0;
}

// Fills the caller's array and answers how many cameras were written. The size is tested before
// the first write, so an array that is too short stays unchanged. A longer one keeps its remaining
// slots: with two cameras and four slots, 0 and 1 are set, 2 and 3 are left alone, and the answer
// is 2.
int32_t Camera_GetAllCameras(ScriptArray* cameras)
{
    if (cameras == nullptr)
        RaiseNullReferenceExceptionFormat("(null)");
    const CameraRenderManager* manager = GetCameraRenderManager();
    // A missing manager counts as zero cameras, which also keeps the loop below from using the
    // null pointer.
    const int count = manager != nullptr ? manager->GetCameraCount() : 0;
    if (ScriptArrayLength(cameras) < count)
        RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. Use "
                               "Camera.allCamerasCount to get the needed size.");
    for (int i = 0; i < count; ++i)
        ScriptArraySetReference(cameras, i, GetOrCreateScriptObject(manager->GetCamera(i)));
    return count;
}

// The mouse events' ray casts: what the camera's ray meets on the layers the
// camera both renders and sends events to, never on "Ignore Raycast" (layer
// 2). The layer-mask argument is not used; the 3D cast hands the trigger
// handling on to the physics module. Null for a distance below the float
// epsilon, a direction of length 1e-5 or less, or no physics module.
constexpr float kMinimumRayDistance = 1.1920929e-7f;
constexpr uint32_t kIgnoreRaycastLayerBit = 1u << 2;

// Shared by the 3D and 2D casts so that both follow the same rules. The ray and mask are written
// just before true is returned; after false they hold nothing usable.
bool PrepareMouseEventRay(const Camera& camera, const Ray& source, float distance, Ray& ray, uint32_t& mask)
{
    if (distance < kMinimumRayDistance)
        return false;
    // The length is tested before the division below, which a zero direction would turn into
    // invalid numbers. A direction of (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8), so the
    // distance is measured in world units however long the script's vector was.
    const float length = Magnitude(source.direction);
    if (length <= 1e-5f)
        return false;
    ray = {source.origin, source.direction / length};
    // A layer must be in both masks. With culling mask 0x17 and event mask 0x0E the common bits
    // are 0x06; clearing the bit 0x04 of layer 2 leaves 0x02, so the cast meets layer 1 alone.
    mask = camera.GetCullingMask() & camera.GetEventMask() & ~kIgnoreRaycastLayerBit;
    return true;
}

ScriptObject* Camera_INTERNAL_CALL_RaycastTry(ScriptObject* self, const Ray* source, float distance, int32_t,
                                              int32_t queryTriggerInteraction)
{
    // Unwrapped first, so a missing camera raises even when there is no physics module, a case
    // that would otherwise answer null.
    const Camera& camera = CameraOf(self);
    IRaycast* raycast = GetIPhysXRaycast();
    Ray ray;
    uint32_t mask;
    // Order matters: the module is tested first, and ray and mask, uninitialized until here, are
    // used further down only if the preparation succeeded.
    if (raycast == nullptr || !PrepareMouseEventRay(camera, *source, distance, ray, mask))
        return nullptr;
    RaycastHit hit;
    if (!raycast->Raycast(ray, mask, queryTriggerInteraction, hit, distance))
        return nullptr;
    // The physics module chooses which game object stands for the collider that was hit; the
    // binding just wraps it.
    return GetOrCreateScriptObject(raycast->GetRigidbodyOrColliderGameObject(hit.collider));
}

// The 2D counterpart uses the same prepared ray and mask but takes no trigger setting. A miss
// answers null, like a missing module.
ScriptObject* Camera_INTERNAL_CALL_RaycastTry2D(ScriptObject* self, const Ray* source, float distance, int32_t)
{
    const Camera& camera = CameraOf(self);
    IPhysics2D* physics = GetPhysics2DManager();
    Ray ray;
    uint32_t mask;
    if (physics == nullptr || !PrepareMouseEventRay(camera, *source, distance, ray, mask))
        return nullptr;
    RaycastHit2D hit;
    if (!physics->IntersectRay(ray, mask, hit, distance))
        return nullptr;
    return GetOrCreateScriptObject(physics->GetHitGameObject(hit));
}
// Raises the script class's camera callbacks while the script runtime is up.
class ScriptCameraEvents final : public CameraScriptEvents
{
public:
    void Fire(CameraScriptEvent event, Component& camera) override
    {
        // Looked up on each event rather than kept, since the classes can be absent while the
        // script runtime is down. The event is then dropped, not queued.
        const CommonScriptingClasses* common = FindCommonScriptingClasses();
        if (common == nullptr)
            return;
        // The event's value is the index into this table, so the order here must match the
        // enumerators of CameraScriptEvent, and a new event needs its entry at the same position.
        const ScriptMethodRef methods[] = {common->fireOnPreCull, common->fireOnPreRender, common->fireOnPostRender};
        RunScriptMethodWithObjectArgument(methods[event], &camera);
    }
};

// Has static storage because the camera code is given its address and calls back through it long
// after registration has returned.
ScriptCameraEvents gScriptCameraEvents;
} // namespace

void RegisterCameraBindings()
{
    // Cameras reach the script callbacks through this hook, so without it the calls below would
    // still work but Fire would not be reached.
    SetCameraScriptEvents(&gScriptCameraEvents);
    RegisterInternalCalls({
        {"OrvexEngine.Camera::get_nearClipPlane", &Camera_get_nearClipPlane},
        {"OrvexEngine.Camera::get_farClipPlane", &Camera_get_farClipPlane},
        {"OrvexEngine.Camera::get_depth", &Camera_get_depth},
        {"OrvexEngine.Camera::get_cullingMask", &Camera_get_cullingMask},
        {"OrvexEngine.Camera::get_eventMask", &Camera_get_eventMask},
        {"OrvexEngine.Camera::INTERNAL_get_pixelRect", &Camera_INTERNAL_get_pixelRect},
        {"OrvexEngine.Camera::get_targetTexture", &Camera_get_targetTexture},
        {"OrvexEngine.Camera::get_clearFlags", &Camera_get_clearFlags},
        {"OrvexEngine.Camera::INTERNAL_CALL_ScreenToViewportPoint", &Camera_INTERNAL_CALL_ScreenToViewportPoint},
        {"OrvexEngine.Camera::INTERNAL_CALL_ScreenPointToRay", &Camera_INTERNAL_CALL_ScreenPointToRay},
        {"OrvexEngine.Camera::get_main", &Camera_get_main},
        {"OrvexEngine.Camera::get_allCamerasCount", &Camera_get_allCamerasCount},
        {"OrvexEngine.Camera::GetAllCameras", &Camera_GetAllCameras},
        {"OrvexEngine.Camera::INTERNAL_CALL_RaycastTry", &Camera_INTERNAL_CALL_RaycastTry},
        {"OrvexEngine.Camera::INTERNAL_CALL_RaycastTry2D", &Camera_INTERNAL_CALL_RaycastTry2D},
    });
}
