/*
 * Hands the camera subsystem's start-up work to the engine's registration lists and creates no
 * objects itself. RegisterCamera first calls the modules that register their own start-up steps,
 * then sets a registrar for the Camera, GraphicsSettings, GUILayer and FlareLayer classes, each
 * given as a function pointer under its class ID. The two local registrars exist because their
 * classes bring more than a plain registration.
 */
#include "Runtime/Camera/CameraRegistration.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/Culling/LODSelection.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LensFlares.h"
#include "Runtime/Camera/LightmapSceneCallbacks.h"
#include "Runtime/Camera/RenderLoops/DeferredLightPass.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Camera/Terrain/TerrainRenderingStatics.h"
#include "Runtime/Camera/Terrain/TreeBillboards.h"
#include "Runtime/Camera/Terrain/TreeWind.h"
#include "Runtime/Core/Modules/RegistrationLists.h"

namespace
{
void RegisterCameraCallbacks()
{
    RegisterClassCallbacks(Camera::kClassID, &RegisterObjectClass<Camera>, &Camera::InitializeClass);
}

// The camera render manager lives from after class initialisation to class clean-up.
void RegisterGraphicsSettingsCallbacks()
{
    // GraphicsSettings passes null for the initialiser that Camera fills in, and its registration
    // carries the render manager's set-up and clean-up instead.
    RegisterClassCallbacks(GraphicsSettings::kClassID, &RegisterObjectClass<GraphicsSettings>, nullptr,
                           &InitializeCameraRenderManager, &CleanupCameraRenderManager);
}
} // namespace

void RegisterCamera()
{
    RegisterLODSelectionStartup();
    RegisterCullingGroupStartup();
    RegisterTerrainRenderingStartup();
    RegisterTreeWindStartup();
    RegisterTreeBillboardsStartup();
    RegisterLightmapSceneCallbacksStartup();
    RegisterLightPrePassStartup();
    RegisterRenderers();
    SetClassRegistrar(Camera::kClassID, &RegisterCameraCallbacks);
    SetClassRegistrar(GraphicsSettings::kClassID, &RegisterGraphicsSettingsCallbacks);
    SetClassRegistrar(GUILayer::kClassID, &RegisterGUILayerCallbacks);
    // The template works from the class alone, so FlareLayer needs no local registrar.
    SetClassRegistrar(FlareLayer::kClassID, &RegisterObjectClassCallbacks<FlareLayer>);
    RegisterSpriteRenderer();
}
