#include "Runtime/Camera/CameraRenderServices.h"

bool PostEffectStack::HasImageFilters(const Camera&)
{
    return false;
}

void PostEffectStack::AcquireTargets(Camera&, bool, bool, int) {}

RenderTexture* PostEffectStack::SceneTarget(Camera&)
{
    return nullptr;
}

RenderTexture* PostEffectStack::ContinueTarget(Camera&)
{
    return nullptr;
}

void PostEffectStack::CopyTexture(RenderTexture&, RenderTexture&) {}

void PostEffectStack::RenderFinalImageFilters(Camera&, RenderTexture*) {}

void DrawLensFlaresForCamera(Camera&) {}

void DrawGUILayerElements(Camera&) {}

namespace
{
CameraCommandEventObserver gCommandEventObserver = nullptr;
}

void ExecuteCameraCommandBuffers(Camera& camera, CameraCommandEvent event)
{
    if (gCommandEventObserver != nullptr)
        gCommandEventObserver(camera, event);
}

void SetCameraCommandEventObserver(CameraCommandEventObserver observer)
{
    gCommandEventObserver = observer;
}

void DrawSkyForCamera(Camera&, Material&) {}

void CullSphereGroupsForCamera(Camera&) {}

void PrepareShadowCulling(Camera&, CameraCullRecord&) {}
