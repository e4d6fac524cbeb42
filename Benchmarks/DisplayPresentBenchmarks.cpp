// The main display's present on the software rasterizer: a 750 x 1334 screen
// rendered at half size with 4 samples, so that a present resolves the
// multisample buffer into the target and scales the target onto the shown
// buffer. Measured against the same work written as raw glBlitFramebuffer
// calls. Each frame clears the multisample buffer first, in both.
#include "Benchmarks/BenchmarkRatios.h"
#include "Benchmarks/MainDisplaySupport.h"
#include "Classes/Display/DisplayManager.h"
#include "Classes/Engine/EngineEntryPoints.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "TestSupport/TestEnvironment.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

namespace
{
constexpr int kSystemWidth = 750, kSystemHeight = 1334;
constexpr int kTargetWidth = kSystemWidth / 2, kTargetHeight = kSystemHeight / 2;

// The main display rendered at half size with 4 samples.
bool CreateHalfSizeMultisampled(MainDisplayScene& scene)
{
    RenderingSurfaceParams params;
    params.msaaSampleCount = 4;
    params.renderWidth = kTargetWidth;
    params.renderHeight = kTargetHeight;
    return scene.Create(params) && scene.Surface().msaaFramebuffer != 0 && scene.Surface().targetFramebuffer != 0 &&
           scene.Surface().systemWidth == uint32_t(kSystemWidth);
}

const float kClearColor[4] = {0.2f, 0.4f, 0.6f, 1.0f};

// The engine's frame cleared, then the host's present of the main display.
void DisplayPresent(benchmark::State& state)
{
    MainDisplayScene scene;
    if (!CreateHalfSizeMultisampled(scene))
    {
        state.SkipWithError("no OpenGL ES context with a multisampled target");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    for (auto _ : state)
    {
        EngineSetBackBufferSurfaces(scene.Surface().renderColorBuffer, scene.Surface().renderDepthBuffer);
        device.Clear(kGfxClearAll, kClearColor, 1.0f, 0);
        DisplayManager::Instance().Present();
        glFinish();
    }
}

// The same work in raw calls: clear the multisample buffer, resolve it into
// the target, scale the target onto the shown buffer, drop what is not shown.
void RawBlitFramebufferPresent(benchmark::State& state)
{
    MainDisplayScene scene;
    if (!CreateHalfSizeMultisampled(scene))
    {
        state.SkipWithError("no OpenGL ES context with a multisampled target");
        return;
    }
    const OrvexDisplaySurfaceGLES& surface = scene.Surface();
    const GLenum colorDepthStencil[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    for (auto _ : state)
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, surface.msaaFramebuffer);
        glClearColor(kClearColor[0], kClearColor[1], kClearColor[2], kClearColor[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, surface.msaaFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, surface.targetFramebuffer);
        glBlitFramebuffer(0, 0, kTargetWidth, kTargetHeight, 0, 0, kTargetWidth, kTargetHeight, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glInvalidateFramebuffer(GL_READ_FRAMEBUFFER, 3, colorDepthStencil);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, surface.targetFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, surface.systemFramebuffer);
        glBlitFramebuffer(0, 0, kTargetWidth, kTargetHeight, 0, 0, kSystemWidth, kSystemHeight, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
        glInvalidateFramebuffer(GL_READ_FRAMEBUFFER, 3, colorDepthStencil);
        glFlush();
        glFinish();
    }
    // The device's cached bindings no longer match GL.
    GetGfxDevice().InvalidateState();
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({});
    benchmark::RegisterBenchmark("RawBlitFramebufferPresent", RawBlitFramebufferPresent)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DisplayPresent", DisplayPresent)->Unit(benchmark::kMillisecond);
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the baseline",
                                   {{"DisplayPresent", "RawBlitFramebufferPresent"}});
}
