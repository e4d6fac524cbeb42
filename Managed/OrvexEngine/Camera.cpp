/*
 * Gives scripts access to the native camera and passes the engine's render events back to them.
 * Queries and conversions go straight to a native chosen by its signature string; those whose
 * signature has a & parameter get the address of a local value. In the other direction, the engine
 * calls the three registered Fire methods, and each hands the camera to its own static callback.
 * Those callbacks are shared by all cameras, so a handler tells them apart by its argument.
 */
#include "Managed/OrvexEngine/Camera.h"

#include "Managed/OrvexEngine/Physics.h"
#include "Managed/OrvexEngine/Values/InternalCall.h"

namespace OrvexEngine
{
Camera::CameraCallback* Camera::onPreCull = nullptr;
Camera::CameraCallback* Camera::onPreRender = nullptr;
Camera::CameraCallback* Camera::onPostRender = nullptr;

Moxtar::Class* Camera::CameraCallback::BuildClass()
{
    Moxtar::Class* klass = Moxtar::FinishDelegateClass<CameraCallback>(
        Moxtar::BuildDelegateClass("OrvexEngine.dll", "OrvexEngine", "CameraCallback", 0));
    // Marks the delegate as nested in Camera; the name given to the builder carries no trace of
    // the outer class.
    klass->m_DeclaringType = &Moxtar::TypeOf<Camera>;
    return klass;
}

float Camera::get_nearClipPlane()
{
    return InternalCall<"OrvexEngine.Camera::get_nearClipPlane()", float(Camera*)>()(this);
}

float Camera::get_farClipPlane()
{
    return InternalCall<"OrvexEngine.Camera::get_farClipPlane()", float(Camera*)>()(this);
}

float Camera::get_depth()
{
    return InternalCall<"OrvexEngine.Camera::get_depth()", float(Camera*)>()(this);
}

int32_t Camera::get_cullingMask()
{
    return InternalCall<"OrvexEngine.Camera::get_cullingMask()", int32_t(Camera*)>()(this);
}

int32_t Camera::get_eventMask()
{
    return InternalCall<"OrvexEngine.Camera::get_eventMask()", int32_t(Camera*)>()(this);
}

Rect Camera::get_pixelRect()
{
    // The native returns nothing and writes through the pointer, so the rectangle starts zeroed
    // and is returned by value afterwards.
    Rect value{};
    InternalCall<"OrvexEngine.Camera::INTERNAL_get_pixelRect(OrvexEngine.Rect&)", void(Camera*, Rect*)>()(this, &value);
    return value;
}

Object* Camera::get_targetTexture()
{
    return InternalCall<"OrvexEngine.Camera::get_targetTexture()", Object*(Camera*)>()(this);
}

CameraClearFlags Camera::get_clearFlags()
{
    return InternalCall<"OrvexEngine.Camera::get_clearFlags()", CameraClearFlags(Camera*)>()(this);
}

// The native takes the address of the by-value parameter, so the caller's own vector cannot
// change.
Vector3 Camera::ScreenToViewportPoint(Vector3 position)
{
    return InternalCall<"OrvexEngine.Camera::INTERNAL_CALL_ScreenToViewportPoint(OrvexEngine.Camera,"
                        "OrvexEngine.Vector3&)",
                        Vector3(Camera*, Vector3*)>()(this, &position);
}

Ray Camera::ScreenPointToRay(Vector3 position)
{
    return InternalCall<"OrvexEngine.Camera::INTERNAL_CALL_ScreenPointToRay(OrvexEngine.Camera,OrvexEngine.Vector3&)",
                        Ray(Camera*, Vector3*)>()(this, &position);
}

// Trigger colliders follow the project-wide query setting, because UseGlobal is passed and callers
// have no parameter to override it.
GameObject* Camera::RaycastTry(Ray ray, float distance, int32_t layerMask)
{
    return InternalCall<
        "OrvexEngine.Camera::INTERNAL_CALL_RaycastTry(OrvexEngine.Camera,OrvexEngine.Ray&,System.Single,"
        "System.Int32,OrvexEngine.QueryTriggerInteraction)",
        GameObject*(Camera*, Ray*, float, int32_t, QueryTriggerInteraction)>()(this, &ray, distance, layerMask,
                                                                               QueryTriggerInteraction::UseGlobal);
}

// Unlike the 3D version, this native takes no trigger argument.
GameObject* Camera::RaycastTry2D(Ray ray, float distance, int32_t layerMask)
{
    return InternalCall<"OrvexEngine.Camera::INTERNAL_CALL_RaycastTry2D(OrvexEngine.Camera,OrvexEngine.Ray&,"
                        "System.Single,System.Int32)",
                        GameObject*(Camera*, Ray*, float, int32_t)>()(this, &ray, distance, layerMask);
}

Camera* Camera::get_main()
{
    return InternalCall<"OrvexEngine.Camera::get_main()", Camera*()>()();
}

int32_t Camera::get_allCamerasCount()
{
    return InternalCall<"OrvexEngine.Camera::get_allCamerasCount()", int32_t()>()();
}

// The caller allocates the array; get_allCamerasCount gives the number to size it by. The native's
// return value is passed back unchanged.
int32_t Camera::GetAllCameras(Moxtar::Array<Camera*>* cameras)
{
    return InternalCall<"OrvexEngine.Camera::GetAllCameras(OrvexEngine.Camera[])", int32_t(Moxtar::Array<Camera*>*)>()(
        cameras);
}

namespace
{
// Holds the null test for all three events, since a callback stays null until a script sets one.
void Fire(Camera::CameraCallback* callback, Camera* camera)
{
    if (callback != nullptr)
        callback->Invoke(camera);
}
} // namespace

void Camera::FireOnPreCull(Camera* camera)
{
    Fire(onPreCull, camera);
}

void Camera::FireOnPreRender(Camera* camera)
{
    Fire(onPreRender, camera);
}

void Camera::FireOnPostRender(Camera* camera)
{
    Fire(onPostRender, camera);
}

namespace
{
// The engine finds the Fire methods by these strings, so they must stay the same even if the C++
// names change.
const auto s_Camera = Moxtar::ClassBuilder<Camera>("OrvexEngine.dll", "OrvexEngine", "Camera")
                          .Parent<Behaviour>()
                          .Method<&Camera::FireOnPreCull>("FireOnPreCull")
                          .Method<&Camera::FireOnPreRender>("FireOnPreRender")
                          .Method<&Camera::FireOnPostRender>("FireOnPostRender");
const auto s_CameraClearFlags =
    Moxtar::ClassBuilder<CameraClearFlags>("OrvexEngine.dll", "OrvexEngine", "CameraClearFlags");
} // namespace
} // namespace OrvexEngine
