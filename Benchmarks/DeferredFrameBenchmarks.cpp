// A camera frame of a tessellated floor and two boxes under 8 point lights on
// the software rasterizer through the deferred shading path (a light volume
// per light over the geometry targets) against the forward path (one
// additive pass per light and object).
#include "BenchmarkRatios.h"
#include "GLESBenchmarkSupport.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RenderLoops/Tests/Frame/LitFrameScene.h"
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

namespace LitFrameTest
{
namespace
{
// Renders the same small lit scene through one of two rendering paths and compares the time of a
// whole frame. LitFrame brings up the device, the engine services, the scene and the lights in
// dependency order and takes them down again in its destructor. The benchmark function then culls,
// renders and releases one camera per iteration and waits for the device to finish. The settings
// object and the device are registered globally, so one LitFrame is meant to be alive at a time.
constexpr int kScreen = 256;
constexpr int kPointLights = 8;

// The forward test path: a black base pass and an additive pass per light
// with the deferred light's attenuation.
std::string ForwardShader()
{
    // The pass adds its light to what is already in the target and leaves depth alone, so one draw
    // per light sums up. The divisor 9 is the square of the light range 3 set in LitFrame::Create,
    // so the two must change together. At distance 1.5, x is 2.25 / 9 = 0.25 and the factor is 1 /
    // 7.25, about 0.14; from distance 3 on it is 0.
    const std::string add = GLES3Pass(
        "Tags { \"LightMode\" = \"ForwardAdd\" } ZWrite Off Blend One One",
        "Vector 0 [_WorldSpaceLightPos0] Vector 16 [_LightColor0]",
        "in highp vec4 in_POSITION0;\nuniform highp mat4 glstate_matrix_mvp;\nuniform highp mat4 _Object2World;\n"
        "out highp vec3 v_World;\n"
        "void main() { v_World = (_Object2World * in_POSITION0).xyz; gl_Position = glstate_matrix_mvp * "
        "in_POSITION0; }",
        "uniform highp vec4 _WorldSpaceLightPos0;\nuniform highp vec4 _LightColor0;\nin highp vec3 v_World;\n"
        "layout(location = 0) out lowp vec4 fragColor;\n"
        "void main() { highp vec3 toLight = _WorldSpaceLightPos0.xyz - v_World;\n"
        "  highp float x = dot(toLight, toLight) / 9.0;\n"
        "  fragColor = vec4(_LightColor0.rgb * (x < 1.0 ? 1.0 / (1.0 + 25.0 * x) : 0.0), 1.0); }");
    // The base pass lays down depth and black, so the final colour is the sum of the additive
    // passes alone.
    const std::string base =
        GLES3Pass("Tags { \"LightMode\" = \"ForwardBase\" }", "", kPositionVertex,
                  "layout(location = 0) out lowp vec4 fragColor;\nvoid main() { fragColor = vec4(0.0); }");
    return "Shader \"Test/ForwardLit\" { SubShader { " + base + " " + add + " } Fallback Off }";
}

// Handed to StartTestEnvironment by main. The mesh-drawing renderer is registered by itself, next
// to the four module registrations.
void RegisterDeferredFrameClasses()
{
    RegisterGraphics();
    RegisterMesh();
    RegisterShaders();
    RegisterCamera();
    RegisterObjectClassCallbacks<MeshDrawingRenderer>();
}

class FixedScreen final : public ScreenManager
{
public:
    int GetWidth() const override { return kScreen; }
    int GetHeight() const override { return kScreen; }
};

// Every light drawn per pixel.
class PixelLightSettings final : public RenderLoopSettings
{
public:
    // The object registers itself for its whole lifetime. Copying is deleted because the
    // destructor of a copy would clear the registration while the first object still lives.
    PixelLightSettings() { SetRenderLoopSettings(this); }
    ~PixelLightSettings() { SetRenderLoopSettings(nullptr); }
    PixelLightSettings(const PixelLightSettings&) = delete;
    PixelLightSettings& operator=(const PixelLightSettings&) = delete;

    bool GetEnableDynamicBatching() override { return true; }
    // Equal to the number of lights in the scene, so the limit leaves no light out of the
    // per-pixel passes.
    int GetPixelLightCount() override { return kPointLights; }
    bool GetSoftVegetation() override { return false; }
    bool GetSoftParticles() override { return false; }
    int GetAntiAliasing() override { return 0; }
    int GetMobileRenderingPath() override { return kRenderPathForward; }
};

// The device, the camera's services, the scene and its lights for one benchmark.
struct LitFrame
{
    // Returns false before anything global is set up when no device can be made; the destructor
    // relies on that and tests the device alone.
    bool Create(int renderingPath)
    {
        device = CreateLlvmpipeDevice(kScreen, kScreen);
        if (!device)
            return false;
        SetGfxDevice(device.get());
        GameObject::InitializeClass();
        // The classes are initialized between building the message registry and finalizing it, so
        // that their handlers are in place when it is closed.
        BuildMessageRegistry();
        Camera::InitializeClass();
        Renderer::InitializeClass();
        FinalizeMessageHandlers();
        CreateScreenManager(new FixedScreen());
        CreateRenderBufferManager();
        InitializeCameraRenderManager();
        const bool deferred = renderingPath == kRenderPathDeferredShading;
        if (deferred)
            paths = std::make_unique<DeferredTestPaths>();
        scene = std::make_unique<LitScene>(deferred ? DeferredGeometryShader() : ForwardShader(),
                                           ORVEX_BUILTIN_SHADER_FOLDER);
        // The light volume is a box made by the scene, so this step has to wait until the scene
        // exists.
        if (deferred)
            paths->UseLightVolume(scene->MakeBox(1.0f));
        scene->camera->SetRenderingPath(renderingPath);
        for (int i = 0; i < kPointLights; ++i)
        {
            // Two rows of four lights: x runs over -3, -1, 1, 3 and z is -1.5 for the first row.
            // Light 5 stands at x = -1, z = 1.5.
            const float x = -3.0f + 2.0f * float(i % 4), z = i < 4 ? -1.5f : 1.5f;
            Light& light = lights.Add(kLightPoint, Vector3f(x, 1, z), LookingDown());
            light.shadowType = kLightShadowsNone;
            light.range = 3.0f;
        }
        return true;
    }
    ~LitFrame()
    {
        if (!device)
            return;
        // Scene and paths go first, while the device and the camera services they were built on
        // are still up. The global device pointer is cleared last, before the device member itself
        // is destroyed.
        scene.reset();
        paths.reset();
        CleanupCameraRenderManager();
        ClearActiveRenderTextures();
        GetRenderBufferManager()->Cleanup();
        DestroyRenderBufferManager();
        ReleaseScreenManager();
        CleanupMessageHandlerRegistry();
        SetGfxDevice(nullptr);
    }

    // Declared first so that it is destroyed last, after the lights, the paths and the scene.
    std::unique_ptr<GfxDeviceGLES> device;
    PixelLightSettings settings;
    ScopedSceneLights lights;
    std::unique_ptr<DeferredTestPaths> paths;
    std::unique_ptr<LitScene> scene;
};

void LitFrameOnLlvmpipe(benchmark::State& state, int renderingPath)
{
    LitFrame frame;
    if (!frame.Create(renderingPath))
        return state.SkipWithError("no OpenGL ES context");
    Camera& camera = *frame.scene->camera;
    for (auto _ : state)
    {
        frame.device->BeginFrame();
        // A new record per frame, filled by Cull, read by Render and then given back through
        // ReleaseRenderResources.
        CameraCullRecord record;
        camera.Cull(record);
        camera.Render(record, kRenderSetViewport);
        camera.ReleaseRenderResources(&record);
        frame.device->EndFrame();
        // Without this wait an iteration could end with rasterization still pending, and its cost
        // would fall outside the frame that caused it.
        frame.device->FinishAndWaitForGPU();
    }
}
} // namespace
} // namespace LitFrameTest

int main(int argc, char** argv)
{
    StartTestEnvironment({.registerProgram = &LitFrameTest::RegisterDeferredFrameClasses});
    // The software rasterizer can work on threads of its own, so both paths are compared by wall
    // time.
    benchmark::RegisterBenchmark("ForwardFrame8PointLights", LitFrameTest::LitFrameOnLlvmpipe, int(kRenderPathForward))
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("DeferredFrame8PointLights", LitFrameTest::LitFrameOnLlvmpipe,
                                 int(kRenderPathDeferredShading))
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    return RunBenchmarksWithRatios(argc, argv, "A frame under 8 point lights, time relative to the forward path",
                                   {{"DeferredFrame8PointLights", "ForwardFrame8PointLights"}});
}
