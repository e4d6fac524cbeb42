#pragma once

// Steps of a camera's render that belong to neighbouring parts of the camera
// layer: image filters, lens flares, the GUI layer, command buffers, the
// skybox draw, culling groups and shadow culling. Until those parts exist
// these are stand-ins: no camera has filters, flares, a GUI layer or command
// buffers, and nothing extra is culled or drawn.

class Camera;
class Material;
class RenderTexture;
struct CameraCullRecord;

// Camera events at which command buffers run.
enum CameraCommandEvent
{
    kCameraEventBeforeForwardOpaque = 10,
    kCameraEventAfterForwardOpaque = 11,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeForwardAlpha = 16,
    kCameraEventAfterForwardAlpha = 17,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20,
};

// A camera's image filters and the intermediate targets they render through.
struct PostEffectStack
{
    static bool HasImageFilters(const Camera& camera);
    static void AcquireTargets(Camera& camera, bool usesImageFilterPass, bool hdr, int antiAliasing);
    // Null when the filters need no intermediate target.
    static RenderTexture* SceneTarget(Camera& camera);
    static RenderTexture* ContinueTarget(Camera& camera);
    static void CopyTexture(RenderTexture& source, RenderTexture& destination);
    // The filters that run after everything, into the camera's target.
    static void RenderFinalImageFilters(Camera& camera, RenderTexture* target);
};

void DrawLensFlaresForCamera(Camera& camera);
void DrawGUILayerElements(Camera& camera);
void ExecuteCameraCommandBuffers(Camera& camera, CameraCommandEvent event);
// Observes the command-buffer events as they run (tests); null for none.
typedef void (*CameraCommandEventObserver)(Camera& camera, CameraCommandEvent event);
void SetCameraCommandEventObserver(CameraCommandEventObserver observer);
void DrawSkyForCamera(Camera& camera, Material& skybox);
// Sends the culling groups' visibility events for the camera.
void CullSphereGroupsForCamera(Camera& camera);
// Fills the record's shadow culling data for the camera.
void PrepareShadowCulling(Camera& camera, CameraCullRecord& results);
