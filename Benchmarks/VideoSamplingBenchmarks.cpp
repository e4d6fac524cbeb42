// A 640 x 480 video frame becoming the current texture of a video sampling
// record, as the video player and the camera capture take each frame, on the
// software rasterizer. Measured against uploading the same bytes into one
// texture with a raw glTexSubImage2D call.
#include "Benchmarks/BenchmarkRatios.h"
#include "Benchmarks/MainDisplaySupport.h"
#include "Classes/Display/VideoTextureCache.h"
#include "Platform/GLES/GLESTextureCache.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "TestSupport/TestEnvironment.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
constexpr int kWidth = 640, kHeight = 480;

// The main display at its own size: its context is the one the sampling's
// texture cache serves.
bool CreateScene(MainDisplayScene& scene)
{
    RenderingSurfaceParams params;
    params.renderWidth = 750;
    params.renderHeight = 1334;
    return scene.Create(params);
}

// A frame whose bytes all differ from their neighbours'.
HostPixelBuffer* MakeFrame()
{
    HostPixelBuffer* image = MakePixelBufferForCVTextureCache(kWidth, kHeight);
    uint8_t* bytes = image->GetBaseAddress();
    for (size_t i = 0; i < size_t(kWidth) * kHeight * 4; ++i)
        bytes[i] = uint8_t(i * 7);
    return image;
}

void VideoSamplingSampleFrame(benchmark::State& state)
{
    MainDisplayScene scene;
    if (!CreateScene(scene))
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    CMVideoSampling sampling;
    VideoSamplingInit(&sampling);
    HostPixelBuffer* image = MakeFrame();
    auto* sample = new HostSampleBuffer(image);
    for (auto _ : state)
    {
        int width = 0, height = 0;
        benchmark::DoNotOptimize(VideoSamplingSample(&sampling, sample, &width, &height));
        glFinish();
    }
    VideoSamplingRelease(&sampling);
    HostVideoRelease(sample);
    HostVideoRelease(image);
}

void RawTexSubImage2D(benchmark::State& state)
{
    MainDisplayScene scene;
    if (!CreateScene(scene))
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    HostPixelBuffer* image = MakeFrame();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    for (auto _ : state)
    {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, image->GetBaseAddress());
        glFinish();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    HostVideoRelease(image);
    // The device's cached bindings no longer match GL.
    GetGfxDevice().InvalidateState();
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({});
    benchmark::RegisterBenchmark("RawTexSubImage2D", RawTexSubImage2D)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("VideoSamplingSample", VideoSamplingSampleFrame)->Unit(benchmark::kMicrosecond);
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the baseline",
                                   {{"VideoSamplingSample", "RawTexSubImage2D"}});
}
