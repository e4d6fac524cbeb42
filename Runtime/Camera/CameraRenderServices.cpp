/*
 * Links a camera's render to the features beside it, as free functions that take the camera and
 * find the layer, buffers or culling data it needs. The flare and GUI steps look up a component on
 * the camera's game object and do nothing if it is missing or disabled. The only state kept here
 * is two function pointers, both null until set.
 */
#include "Runtime/Camera/CameraRenderServices.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/LensFlares.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

void DrawLensFlaresForCamera(Camera& camera)
{
    const GameObject* gameObject = camera.GetGameObjectPtr();
    // The lookup is by class ID, which is what makes the static cast valid. The camera must sit on
    // a game object.
    auto* layer = static_cast<FlareLayer*>(gameObject->FindComponentOfClass(FlareLayer::kClassID));
    if (layer != nullptr && layer->GetEnabled())
        LensFlareRegistry::Instance().DrawForCurrentCamera();
}

void DrawGUILayerElements(Camera& camera)
{
    const GameObject* gameObject = camera.GetGameObjectPtr();
    auto* layer = static_cast<GUILayer*>(gameObject->FindComponentOfClass(GUILayer::kClassID));
    if (layer != nullptr && layer->GetEnabled())
        layer->DrawElements();
}

namespace
{
CameraCommandEventObserver gCommandEventObserver = nullptr;
GIPostRenderHook gGIPostRenderHook = nullptr;
} // namespace

void ExecuteCameraCommandBuffers(Camera& camera, CameraRenderEvent event)
{
    // The observer hears of the event before the buffers run, and also when there is no global
    // shader state to run them with.
    if (gCommandEventObserver != nullptr)
        gCommandEventObserver(camera, event);
    if (Lumacode::GlobalShaderState* state = Lumacode::GetGlobalShaderState())
        camera.GetCommandBuffers().Run(event, *state);
}

void SetCameraCommandEventObserver(CameraCommandEventObserver observer)
{
    gCommandEventObserver = observer;
}

void SetGIPostRenderHook(GIPostRenderHook hook)
{
    gGIPostRenderHook = hook;
}

GIPostRenderHook GetGIPostRenderHook()
{
    return gGIPostRenderHook;
}

void CullSphereGroupsForCamera(Camera& camera, const SceneCullInputs& parameters)
{
    CullSphereGroups(parameters, camera.GetInstanceID());
}

void PrepareShadowCulling(Camera& camera, CameraCullRecord& results)
{
    // A record that is culled again still holds its earlier context, which goes before the new one
    // takes its place.
    DestroyShadowCullContext(results.shadowCullData);
    results.shadowCullData = CreateShadowCullContext();
    PrepareShadowCullContext(camera, camera.GetPosition(), results.replacementShader, results.replacementTag,
                             &results.sceneCullingParameters, *results.shadowCullData);
}
