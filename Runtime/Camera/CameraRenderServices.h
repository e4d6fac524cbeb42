#pragma once

// Steps of a camera's render that belong to neighbouring parts of the camera
// layer: lens flares, the GUI layer, command buffers, culling groups and
// shadow culling.

#include "Runtime/Camera/RenderingCommandBuffer.h"

class Camera;
struct CameraCullRecord;
struct SceneCullInputs;

// The flares of the current camera, when an enabled flare layer is on the
// camera's game object.
void DrawLensFlaresForCamera(Camera& camera);
// The elements of the enabled GUI layer on the camera's game object.
void DrawGUILayerElements(Camera& camera);
// The camera's command buffers of the event, with the global pass context.
void ExecuteCameraCommandBuffers(Camera& camera, CameraRenderEvent event);
// Observes the command-buffer events as they run (tests); null for none.
typedef void (*CameraCommandEventObserver)(Camera& camera, CameraRenderEvent event);
void SetCameraCommandEventObserver(CameraCommandEventObserver observer);
// Culls the culling groups' spheres with the camera's planes and sends the
// events of the groups that target it.
void CullSphereGroupsForCamera(Camera& camera, const SceneCullInputs& parameters);
// Makes the record's shadow culling data for the camera.
void PrepareShadowCulling(Camera& camera, CameraCullRecord& results);
// Called after a camera's render loop, when the camera is enabled or asked to
// run its post-loop steps: the GI runtime, above the cameras, installs its
// debug view's drawing here. Null for none.
typedef void (*GIPostRenderHook)();
void SetGIPostRenderHook(GIPostRenderHook hook);
GIPostRenderHook GetGIPostRenderHook();
