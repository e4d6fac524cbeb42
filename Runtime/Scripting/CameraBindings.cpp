#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/CameraScriptHooks.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingNatives.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
// The script ray, returned by value: origin, then unit direction.
struct ScriptRay
{
    Vector3f origin;
    Vector3f direction;
};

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

ScriptRay Camera_INTERNAL_CALL_ScreenPointToRay(ScriptObject* self, const Vector3f* position)
{
    ScriptRay ray;
    CameraOf(self).ScreenPointToRay(position->x, position->y, ray.origin, ray.direction);
    return ray;
}

ScriptObject* Camera_get_main()
{
    return GetOrCreateScriptObject(FindMainCamera());
}

int32_t Camera_get_allCamerasCount()
{
    return GetCameraRenderManager()->GetCameraCount();
}

int32_t Camera_GetAllCameras(ScriptArray* cameras)
{
    if (cameras == nullptr)
        RaiseNullReferenceExceptionFormat("(null)");
    const CameraRenderManager& manager = *GetCameraRenderManager();
    const int count = manager.GetCameraCount();
    if (ScriptArrayLength(cameras) < count)
        RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. Use "
                               "Camera.allCamerasCount to get the needed size.");
    for (int i = 0; i < count; ++i)
        ScriptArraySetReference(cameras, i, GetOrCreateScriptObject(manager.GetCamera(i)));
    return count;
}
// Raises the script class's camera callbacks while the script runtime is up.
class ScriptCameraEvents final : public CameraScriptEvents
{
public:
    void Fire(CameraScriptEvent event, Component& camera) override
    {
        const CommonScriptingClasses* common = FindCommonScriptingClasses();
        if (common == nullptr)
            return;
        const ScriptMethodRef methods[] = {common->fireOnPreCull, common->fireOnPreRender, common->fireOnPostRender};
        RunScriptMethodWithObjectArgument(methods[event], &camera);
    }
};

ScriptCameraEvents gScriptCameraEvents;
} // namespace

void RegisterCameraBindings()
{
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
    });
}
