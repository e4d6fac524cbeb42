#pragma once

// Steps of a camera's render that belong to neighbouring parts of the camera
// layer: lens flares, the GUI layer, command buffers, culling groups and
// shadow culling. Lens flares, the GUI layer and culling groups are still
// stand-ins: nothing extra is culled or drawn for them.

#include "Runtime/Camera/RenderingCommandBuffer.h"

class Camera;
struct CameraCullRecord;

void DrawLensFlaresForCamera(Camera& camera);
void DrawGUILayerElements(Camera& camera);
// The camera's command buffers of the event, with the global pass context.
void ExecuteCameraCommandBuffers(Camera& camera, CameraRenderEvent event);
// Observes the command-buffer events as they run (tests); null for none.
typedef void (*CameraCommandEventObserver)(Camera& camera, CameraRenderEvent event);
void SetCameraCommandEventObserver(CameraCommandEventObserver observer);
// Sends the culling groups' visibility events for the camera.
void CullSphereGroupsForCamera(Camera& camera);
// Makes the record's shadow culling data for the camera.
void PrepareShadowCulling(Camera& camera, CameraCullRecord& results);
