#pragma once

// What script behaviours ask of the camera layer, which sits above the script
// bridge: the render manager's list of behaviours called with OnRenderObject
// after each camera's render loop, and the image filters of a camera. The
// camera layer installs its implementation when it starts and null when it
// stops; while none is installed behaviours take part in no rendering.

#include "Runtime/Core/Behaviour/BehaviourListNode.h"

class Component;
class MoxtarBehaviour;
class Object;

// Called by the camera with the render textures an image filter reads and writes.
typedef void (*ImageFilterFunction)(MoxtarBehaviour& behaviour, Object* source, Object* destination);

class CameraScriptHooks
{
public:
    // Appends the node to the render manager's OnRenderObject list; the
    // behaviour unlinks it itself when it leaves.
    virtual void AddToRenderObjectList(ListNode<MoxtarBehaviour>& node) = 0;
    virtual void AddImageFilter(Component& camera, MoxtarBehaviour& behaviour, ImageFilterFunction function,
                                bool afterOpaque, bool transformsToLDR) = 0;
    virtual void RemoveImageFilter(Component& camera, MoxtarBehaviour& behaviour, ImageFilterFunction function) = 0;

protected:
    ~CameraScriptHooks() = default;
};

// Constant-initialised, so that it is set before any dynamic initialisation runs.
inline CameraScriptHooks* gCameraScriptHooks = nullptr;

inline CameraScriptHooks* GetCameraScriptHooks()
{
    return gCameraScriptHooks;
}

inline void SetCameraScriptHooks(CameraScriptHooks* hooks)
{
    gCameraScriptHooks = hooks;
}

// The script methods of the "Camera" script class that a camera raises
// around its culling and rendering, after the matching message to its game
// object.
enum CameraScriptEvent
{
    kCameraFireOnPreCull,
    kCameraFireOnPreRender,
    kCameraFireOnPostRender,
};

// Installed by the script bridge while the script runtime is up; null otherwise.
class CameraScriptEvents
{
public:
    virtual void Fire(CameraScriptEvent event, Component& camera) = 0;

protected:
    ~CameraScriptEvents() = default;
};

inline CameraScriptEvents* gCameraScriptEvents = nullptr;

inline CameraScriptEvents* GetCameraScriptEvents()
{
    return gCameraScriptEvents;
}

inline void SetCameraScriptEvents(CameraScriptEvents* events)
{
    gCameraScriptEvents = events;
}
