// A camera frame of a cube over a floor on the software rasterizer with a
// shadowed directional light (culled with its casters, its map rendered and
// collected into the screen-space mask) against the same frame without the
// light.
#include "BenchmarkRatios.h"
#include "GLESBenchmarkSupport.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Shadows/Tests/Frame/ShadowFrameScene.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// Renders the same small scene with and without a shadowed sun and compares the wall-clock times.
// ShadowFrame sets up the device, the screen, the camera services and the scene, and its
// destructor takes them down again, so each benchmark function starts from a fresh set.
// UnshadowedFrame goes through the render manager's on-screen list, while ShadowedFrame calls the
// cull, shadow map, mask and render steps itself. Both wait for the GPU inside the timed loop, so
// the drawing itself is counted.
constexpr int kScreen = 256;

// Handed to StartTestEnvironment in main, so these classes are registered before a benchmark
// creates objects of them.
void RegisterShadowFrameClasses()
{
    RegisterGraphics();
    RegisterMesh();
    RegisterShaders();
    RegisterCamera();
    RegisterObjectClassCallbacks<MeshDrawingRenderer>();
}

// Reports the size the device is created with, so the screen the camera sees and the drawing
// surface agree.
class FixedScreen final : public ScreenManager
{
public:
    int GetWidth() const override { return kScreen; }
    int GetHeight() const override { return kScreen; }
};

// The device, the camera's services and the scene, for one benchmark.
struct ShadowFrame
{
    // Returns false before touching any global state when no device can be made; the destructor
    // sees the null device and undoes nothing.
    bool Create()
    {
        device = CreateLlvmpipeDevice(kScreen, kScreen);
        if (!device)
            return false;
        // The global gets a plain pointer; ownership stays with the device member.
        SetGfxDevice(device.get());
        GameObject::InitializeClass();
        // Camera and Renderer are initialised after the message registry is built and before it is
        // finalised, and the scene's objects come after all of that.
        BuildMessageRegistry();
        Camera::InitializeClass();
        Renderer::InitializeClass();
        FinalizeMessageHandlers();
        CreateScreenManager(new FixedScreen());
        CreateRenderBufferManager();
        InitializeCameraRenderManager();
        settings.shadows.shadows = 1;
        scene = std::make_unique<ShadowFrameScene>(ORVEX_BUILTIN_SHADER_FOLDER);
        scene->camera->SetClearFlags(Camera::kClearSolidColor);
        return true;
    }
    ~ShadowFrame()
    {
        if (!device)
            return;
        // The scene goes first, while the camera services and the device it was built on are still
        // there. The global device pointer is cleared last, before the member that owns the device
        // is destroyed.
        scene.reset();
        CleanupCameraRenderManager();
        ClearActiveRenderTextures();
        GetRenderBufferManager()->Cleanup();
        DestroyRenderBufferManager();
        ReleaseScreenManager();
        CleanupMessageHandlerRegistry();
        SetGfxDevice(nullptr);
    }

    // Declared first and so destroyed last, after the scene, the lights and the settings.
    std::unique_ptr<GfxDeviceGLES> device;
    ScopedShadowSettings settings;
    ScopedSceneLights lights;
    std::unique_ptr<ShadowFrameScene> scene;
};

void UnshadowedFrame(benchmark::State& state)
{
    ShadowFrame frame;
    if (!frame.Create())
        return state.SkipWithError("no OpenGL ES context");
    for (auto _ : state)
    {
        frame.device->BeginFrame();
        GetCameraRenderManager()->RenderOnscreenList();
        frame.device->EndFrame();
        frame.device->FinishAndWaitForGPU();
    }
}

void ShadowedFrame(benchmark::State& state)
{
    ShadowFrame frame;
    if (!frame.Create())
        return state.SkipWithError("no OpenGL ES context");
    // The light slants down along x, and it is the sole light added, which is why the loop takes
    // entry 0.
    frame.lights.Add(kLightDirectional, Vector3f(), LookAlong(Vector3f(1, -1, 0)));
    Lumacode::GlobalShaderState& passContext = *Lumacode::GetGlobalShaderState();
    Camera& camera = *frame.scene->camera;
    for (auto _ : state)
    {
        // The braces below end the cull record's life before the frame ends.
        frame.device->BeginFrame();
        {
            CameraCullRecord record;
            camera.Cull(record);
            const ActiveLight& sun = record.activeLights.lights[0];
            ShadowMapJobHeader* header = PrepareShadowMap(record, sun, ShadowFrameScene::FloorBounds());
            if (header == nullptr)
                return state.SkipWithError("the light gets no shadow map");
            // The mask is a temporary buffer. It is collected before the camera renders and given
            // back afterwards, so it cannot be reused while the frame is being drawn.
            RenderTexture* mask = frame.scene->CollectSunShadows(record, *header, passContext);
            camera.Render(record, kRenderSetViewport);
            GetRenderBufferManager()->ReleaseTempBuffer(mask);
            // The record's render resources and the shadow map header are released every
            // iteration, or they would pile up over the run.
            camera.ReleaseRenderResources(&record);
            ReleaseShadowMapJobHeader(header);
        }
        frame.device->EndFrame();
        frame.device->FinishAndWaitForGPU();
    }
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({.registerProgram = &RegisterShadowFrameClasses});
    // Real time is used because a software rasterizer may work on other threads, whose time the
    // benchmark thread's CPU clock would miss.
    benchmark::RegisterBenchmark("UnshadowedFrame", UnshadowedFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ShadowedFrame", ShadowedFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);
    return RunBenchmarksWithRatios(argc, argv, "A frame with a shadowed directional light, time relative to none",
                                   {{"ShadowedFrame", "UnshadowedFrame"}});
}
