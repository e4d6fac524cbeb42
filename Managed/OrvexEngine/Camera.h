#pragma once

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Values/Bounds.h"
#include "Managed/OrvexEngine/Values/Rect.h"
#include "Platform/Moxtar/Delegate.h"

namespace OrvexEngine
{
// What a camera clears before it draws.
enum class CameraClearFlags : int32_t
{
    Skybox = 1,
    SolidColor = 2,
    Depth = 3,
    Nothing = 4,
};

// The script side of a camera: its planes, masks and pixel rectangle,
// conversions from screen points, the main camera and the list of all cameras.
class Camera : public Behaviour
{
public:
    class CameraCallback : public Moxtar::TypedDelegate<CameraCallback, void(Camera*)>
    {
    public:
        static Moxtar::Class* BuildClass();
    };

    float get_nearClipPlane();
    float get_farClipPlane();
    float get_depth();
    int32_t get_cullingMask();
    int32_t get_eventMask();
    // The viewport in pixels of the target, clipped to it.
    Rect get_pixelRect();
    // The render texture drawn into, or null for the screen.
    Object* get_targetTexture();
    CameraClearFlags get_clearFlags();

    // x and y relative to the pixel rectangle (0 to 1 inside it), z kept.
    Vector3 ScreenToViewportPoint(Vector3 position);
    // The world ray through the screen point's x and y.
    Ray ScreenPointToRay(Vector3 position);

    // What the ray meets for mouse events, on the layers both rendered and
    // sending events, never "Ignore Raycast"; null without a hit or without
    // the physics module. layerMask is not used.
    GameObject* RaycastTry(Ray ray, float distance, int32_t layerMask);
    GameObject* RaycastTry2D(Ray ray, float distance, int32_t layerMask);

    // The first enabled camera on an active game object tagged "MainCamera".
    static Camera* get_main();
    static int32_t get_allCamerasCount();
    // Stores the on-screen cameras, then the off-screen ones, from index 0.
    static int32_t GetAllCameras(Moxtar::Array<Camera*>* cameras);

    // The engine calls these by name around each camera's culling and
    // rendering; each runs its callback, when one is set, with the camera.
    static void FireOnPreCull(Camera* camera);
    static void FireOnPreRender(Camera* camera);
    static void FireOnPostRender(Camera* camera);

    static CameraCallback* onPreCull;
    static CameraCallback* onPreRender;
    static CameraCallback* onPostRender;
};
} // namespace OrvexEngine
