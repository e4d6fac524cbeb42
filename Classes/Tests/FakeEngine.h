#pragma once

#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/OrvexFrameStats.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class GpuKitCommandBuffer;
class GpuKitTexture;

// What the fake engine makes for the host's surfaces.
struct FakeRenderSurface
{
    bool color = true;
    bool dummy = false;
    uint32_t texture = 0;
    uint32_t renderbuffer = 0;
    uint32_t format = 0;
    RenderSurfaceDesc desc;
    // Metal: the texture, and the resolve (colour) or stencil (depth) texture.
    const GpuKitTexture* metalTexture = nullptr;
    const GpuKitTexture* metalSecondTexture = nullptr;
};
const FakeRenderSurface& AsFakeSurface(const RenderSurfaceBase* surface);

// The frame record the tests present with: a frame that counted nothing.
inline const OrvexFrameStats kEmptyFrameStats{};

// The engine as the host's tests see it: every entry point the host calls is
// recorded by name (with its arguments), and answers from the fields below.
struct FakeEngine
{
    std::vector<std::string> calls;
    // The console print hook the host installed, when it did.
    EngineLogHook logHook = nullptr;
    bool paused = false;
    bool autorotate = false;
    int requestedOrientation = 1;
    int allowedMask = 0;
    int targetFrameRate = 30;
    int backgroundBehavior = 0;
    int antiAliasing = 0;
    // What HostGetScreenDpi answers.
    float screenDpi = 326.0f;
    std::vector<int> renderingAPIs{3, 2};
    const char* launchStoryboard = nullptr;
    int screenWidth = 0;
    int screenHeight = 0;
    int framesRun = 0;
    bool screenshotRequested = false;
    // The player setting EngineGetTargetResolutionSetting answers, and the
    // device generation of HostGetDeviceGeneration.
    int targetResolutionSetting = 0;
    int deviceGeneration = 21;
    // The OpenGL ES 2 extensions the context lists.
    std::set<std::string> extensions{"GL_EXT_discard_framebuffer", "GL_APPLE_framebuffer_multisample",
                                     "GL_OES_packed_depth_stencil"};
    // Surfaces made and not destroyed.
    int liveSurfaces = 0;
    // Framebuffers the host registered for a colour surface.
    std::vector<std::pair<const RenderSurfaceBase*, uint32_t>> registeredFramebuffers;
    // The touch mode of each view that has one.
    std::map<const HostView*, int> viewTouchModes;
    // The camera frames received: the texture and the camera-texture record.
    std::vector<std::pair<uintptr_t, void*>> cameraFrames;
    // What EngineGetMetalCommandBuffer answers.
    GpuKitCommandBuffer* metalCommandBuffer = nullptr;
    // The player setting "useOSAutorotation".
    bool useOSAutorotation = false;
    // Called with each call as it is recorded, for tests that look at the
    // host's state at that moment.
    std::function<void(const std::string&)> onCall;

    // Only the calls that change the engine's state (frames, focus, pause,
    // start-up, surfaces, displays), without the queries and the calls that
    // bracket every frame.
    std::vector<std::string> Actions() const;
};

// Installed while the test's fixture lives; a new one starts empty.
FakeEngine& GetFakeEngine();
void ResetFakeEngine();
