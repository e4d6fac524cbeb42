/*
 * Stands in for the engine behind the entry points that the host code calls. The functions share
 * one global state: many append their name and arguments to its call log, while others answer with
 * values a test has set there. A few call back into the host, as when a frame presents or graphics
 * starts, so launch and frame sequences run without a real engine. Render surfaces are small heap
 * records behind the opaque engine pointer, counted so that tests can spot leaks. Tests script the
 * state, drive the host, then read the log and lists back.
 */
#include "Classes/Tests/FakeEngine.h"

#include "Classes/Display/HostDisplays.h"
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/Media/HostMedia.h"
#include "Classes/OrvexAppController.h"
#include "Platform/GLES/GLESContext.h"
#include "Runtime/Core/Log/LogAssert.h"

#include <GLES3/gl3.h>
#include <algorithm>

namespace
{
// The entry points are free functions with no object to carry state, so they all meet here.
// Nothing locks it.
FakeEngine gEngine;

// The hook runs after the call is in the log, so it can find its own call there. A hook that
// triggers another recorded call is entered again for that one.
void Record(std::string call)
{
    gEngine.calls.push_back(std::move(call));
    if (gEngine.onCall)
        gEngine.onCall(gEngine.calls.back());
}
} // namespace

FakeEngine& GetFakeEngine()
{
    return gEngine;
}

void ResetFakeEngine()
{
    // Replaces everything, including the hook, the scripted answers and the surface count, but
    // frees no surfaces. Release them first, or destroying them later takes the new count below
    // its start. A console hook installed by EngineSetLogHook also stays in place.
    gEngine = FakeEngine{};
}

// Returns the log in order without the calls that are only polls or per-frame routine, so tests
// can compare exact lists. The log itself is left alone, and a test can still look for the hidden
// calls in it.
std::vector<std::string> FakeEngine::Actions() const
{
    static const char* const kQueries[] = {"EngineIsPaused",
                                           "EngineUpdateSurfaceSize",
                                           "EngineUpdateInputForFrame",
                                           "EngineShowDeferredKeyboard",
                                           "EngineIsScreenshotRequested",
                                           "EngineSetBackBufferSurfaces",
                                           "EngineCommitMetalFrame"};
    std::vector<std::string> actions;
    for (const std::string& call : calls)
    {
        // Matches the start of the entry, because arguments follow the name:
        // "EngineUpdateSurfaceSize 750x1334 1" is dropped as well. A new entry whose name begins
        // with one of these would vanish from the result too.
        const bool query = std::any_of(std::begin(kQueries), std::end(kQueries),
                                       [&](const char* name) { return call.rfind(name, 0) == 0; });
        if (!query)
            actions.push_back(call);
    }
    return actions;
}

void EngineParseCommandLine(int, char**)
{
    Record("EngineParseCommandLine");
}

void EngineInitWithoutGraphics(const char*)
{
    Record("EngineInitWithoutGraphics");
}

void EngineInitGraphics()
{
    Record("EngineInitGraphics");
    // As the graphics device's creation does.
    HostSetupMainDisplayRendering();
    // Comes last, so that the host hears of the graphics only after the main display's rendering
    // has been set up.
    HostNotifyGraphicsInited();
}

void EngineStartPlayer()
{
    Record("EngineStartPlayer");
}

void EngineRunFrame()
{
    // Counted before the call is recorded, so a hook on "EngineRunFrame" already sees this frame
    // included. Whatever presenting records follows that entry in the log.
    ++gEngine.framesRun;
    Record("EngineRunFrame");
    // The engine presents the previous frame as a frame begins.
    HostPresent(&kEmptyFrameStats);
}

// Ignores the flag and logs as a plain EngineRunFrame, so the log can't tell the two entry points
// apart.
void EngineRunFrameAndCheckQuit(bool)
{
    EngineRunFrame();
}

void EngineCleanup()
{
    Record("EngineCleanup");
}

void EngineSetPlayerFocus(bool focus)
{
    Record(std::string("EngineSetPlayerFocus ") + (focus ? "true" : "false"));
}

void EngineSetPaused(bool paused)
{
    // Set before recording, so a hook that looks at the state already sees the new value.
    gEngine.paused = paused;
    Record(std::string("EngineSetPaused ") + (paused ? "true" : "false"));
}

bool EngineIsPaused()
{
    Record("EngineIsPaused");
    return gEngine.paused;
}

void EngineWillPause(int)
{
    Record("EngineWillPause");
}

void EngineWillResume()
{
    Record("EngineWillResume");
}

// The path is appended to a string and so must not be null. The request is raised after recording
// and stays up until EngineCaptureScreenshot clears it, however often it is polled.
void EngineRequestScreenshot(const char* path)
{
    Record(std::string("EngineRequestScreenshot ") + path);
    gEngine.screenshotRequested = true;
}

bool EngineIsScreenshotRequested()
{
    Record("EngineIsScreenshotRequested");
    return gEngine.screenshotRequested;
}

// Writes no image; it only ends the pending request.
void EngineCaptureScreenshot()
{
    Record("EngineCaptureScreenshot");
    gEngine.screenshotRequested = false;
}

void EngineFinishMovie()
{
    // Recorded before the video is stopped, so calls that the stop causes come after it in the
    // log.
    Record("EngineFinishMovie");
    // As the engine's entry point does.
    HostStopFullScreenVideo();
}

void EngineNotifyBannerActionFinished()
{
    Record("EngineNotifyBannerActionFinished");
}

void EngineNotifyBannerLoaded()
{
    Record("EngineNotifyBannerLoaded");
}

void EngineNotifyBannerFailed()
{
    Record("EngineNotifyBannerFailed");
}

void EngineNotifyInterstitialLoaded()
{
    Record("EngineNotifyInterstitialLoaded");
}

// Kept as pairs in a list of its own instead of the log, so camera frames never show up in
// Actions().
void ReceiveCameraFrame(uintptr_t nativeTexture, void* cameraTexture)
{
    gEngine.cameraFrames.push_back({nativeTexture, cameraTexture});
}

void EngineShowDeferredKeyboard()
{
    Record("EngineShowDeferredKeyboard");
}

void EngineUpdateInputForFrame()
{
    Record("EngineUpdateInputForFrame");
}

int EngineSelectRenderingAPI(int capacity, int* apis)
{
    // Never writes more than the caller has room for: with three interfaces scripted and a
    // capacity of 2, the first two are copied and 2 is returned.
    const int count = std::min(capacity, int(gEngine.renderingAPIs.size()));
    std::copy_n(gEngine.renderingAPIs.begin(), count, apis);
    return count;
}

void EngineFinishGPUWork()
{
    Record("EngineFinishGPUWork");
}

// Valid only for surfaces created in this file, since the cast is unchecked. The result is a
// reference, so the pointer must not be null.
const FakeRenderSurface& AsFakeSurface(const RenderSurfaceBase* surface)
{
    return *reinterpret_cast<const FakeRenderSurface*>(surface);
}

bool EngineGLESHasExtension(const char* name)
{
    return gEngine.extensions.count(name) != 0;
}

// Returns whether the binding changed. In OpenGL ES 3, target 0 means the draw framebuffer and any
// other value the read one; OpenGL ES 2 has a single binding, so target is ignored there.
bool EngineBindGLESFramebuffer(int target, uint32_t framebuffer)
{
    const bool es2 = HostGetGLESApi() == kHostGLESApi2;
    GLint bound = 0;
    glGetIntegerv(es2           ? GL_FRAMEBUFFER_BINDING
                  : target == 0 ? GL_DRAW_FRAMEBUFFER_BINDING
                                : GL_READ_FRAMEBUFFER_BINDING,
                  &bound);
    // Already bound: GL is left alone, and the caller learns that nothing changed.
    if (GLuint(bound) == framebuffer)
        return false;
    glBindFramebuffer(es2 ? GL_FRAMEBUFFER : target == 0 ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER, framebuffer);
    return true;
}

// Null asks for a new surface. An existing one is overwritten in place, so pointers held elsewhere
// stay valid and the live count doesn't move.
RenderSurfaceBase* EngineCreateGLESRenderSurface(RenderSurfaceBase* surface, bool color, uint32_t texture,
                                                 uint32_t renderbuffer, uint32_t format, const RenderSurfaceDesc& desc)
{
    auto* fake = reinterpret_cast<FakeRenderSurface*>(surface);
    if (fake == nullptr)
    {
        fake = new FakeRenderSurface();
        ++gEngine.liveSurfaces;
    }
    *fake = FakeRenderSurface{color, false, texture, renderbuffer, format, desc};
    return reinterpret_cast<RenderSurfaceBase*>(fake);
}

// Follows the same rule of reuse, so a real surface can turn into a dummy under the same pointer.
// The names are zero, and the last field of the description is always 1 instead of the value
// passed in.
RenderSurfaceBase* EngineCreateDummyRenderSurface(RenderSurfaceBase* surface, bool color, const RenderSurfaceDesc& desc)
{
    auto* fake = reinterpret_cast<FakeRenderSurface*>(surface);
    if (fake == nullptr)
    {
        fake = new FakeRenderSurface();
        ++gEngine.liveSurfaces;
    }
    *fake = FakeRenderSurface{color, true, 0, 0, 0, {desc.width, desc.height, desc.depth, 1}};
    return reinterpret_cast<RenderSurfaceBase*>(fake);
}

// Expects a surface made here, once only. The count drops even for null, where the delete itself
// does nothing, so a stray call would upset the leak checks.
void EngineDestroyRenderSurface(RenderSurfaceBase* surface)
{
    delete reinterpret_cast<FakeRenderSurface*>(surface);
    --gEngine.liveSurfaces;
}

namespace
{
// Serves colour and depth alike. The second texture is what the samples resolve into for colour,
// and the stencil texture for depth.
RenderSurfaceBase* FakeMetalSurface(RenderSurfaceBase* surface, bool color, const GpuKitTexture* texture,
                                    const GpuKitTexture* second, const RenderSurfaceDesc& desc)
{
    auto* fake = reinterpret_cast<FakeRenderSurface*>(surface);
    if (fake == nullptr)
    {
        fake = new FakeRenderSurface();
        ++gEngine.liveSurfaces;
    }
    *fake = FakeRenderSurface{color, false, 0, 0, 0, desc, texture, second};
    return reinterpret_cast<RenderSurfaceBase*>(fake);
}
} // namespace

RenderSurfaceBase* EngineCreateMetalColorSurface(RenderSurfaceBase* surface, GpuKitTexture* texture,
                                                 GpuKitTexture* resolveTexture, const RenderSurfaceDesc& desc)
{
    return FakeMetalSurface(surface, true, texture, resolveTexture, desc);
}

RenderSurfaceBase* EngineCreateMetalDepthSurface(RenderSurfaceBase* surface, GpuKitTexture* texture,
                                                 GpuKitTexture* stencilTexture, const RenderSurfaceDesc& desc)
{
    return FakeMetalSurface(surface, false, texture, stencilTexture, desc);
}

// The test that sets this buffer keeps it alive and clears the field when done, as the fake does
// neither.
GpuKitCommandBuffer* EngineGetMetalCommandBuffer()
{
    return gEngine.metalCommandBuffer;
}

void EngineBindRenderTargets(RenderSurfaceBase*, RenderSurfaceBase*)
{
    Record("EngineBindRenderTargets");
}

void EngineRegisterGLESFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase*, uint32_t framebuffer)
{
    // The depth surface is not kept. Entries stay in order of registration, so the last one is the
    // framebuffer registered most recently.
    gEngine.registeredFramebuffers.emplace_back(color, framebuffer);
}

void EngineDetachSurfaceFromCameras(RenderSurfaceBase*, RenderSurfaceBase*)
{
    Record("EngineDetachSurfaceFromCameras");
}

void EngineSetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase*)
{
    // The frame starts even when no colour surface is given. Both spellings begin with the same
    // name, so Actions() leaves out either.
    Record(color != nullptr ? "EngineSetBackBufferSurfaces" : "EngineSetBackBufferSurfaces none");
    HostStartFrameRendering();
}

void EngineBindDisplaySurfaces(RenderSurfaceBase* color, RenderSurfaceBase*)
{
    // The size comes from the surface's own description, so the colour surface must not be null.
    const RenderSurfaceDesc& desc = AsFakeSurface(color).desc;
    Record("EngineBindDisplaySurfaces " + std::to_string(desc.width) + "x" + std::to_string(desc.height));
}

// Copies no pixels. The sizes in the entry, such as "375x667 to 750x1334", let a test check that
// the right pair of surfaces was passed; both must be non-null.
void EngineBlitToSystemBuffers(RenderSurfaceBase* source, RenderSurfaceBase* systemColor, RenderSurfaceBase*)
{
    const RenderSurfaceDesc& from = AsFakeSurface(source).desc;
    const RenderSurfaceDesc& to = AsFakeSurface(systemColor).desc;
    Record("EngineBlitToSystemBuffers " + std::to_string(from.width) + "x" + std::to_string(from.height) + " to " +
           std::to_string(to.width) + "x" + std::to_string(to.height));
}

void EngineCommitMetalFrame()
{
    Record("EngineCommitMetalFrame");
}

void EngineUpdateDisplayList()
{
    Record("EngineUpdateDisplayList");
}

void EngineRequestResolution(unsigned width, unsigned height)
{
    Record("EngineRequestResolution " + std::to_string(width) + "x" + std::to_string(height));
}

// Gives the size last reported through EngineUpdateSurfaceSize, unless a test has written the
// fields since.
void EngineGetTargetResolution(int& width, int& height)
{
    width = gEngine.screenWidth;
    height = gEngine.screenHeight;
}

// Accepts whatever it is told: the size is stored for EngineGetTargetResolution, and the
// orientation comes back unchanged.
int EngineUpdateSurfaceSize(unsigned width, unsigned height, int contentOrientation)
{
    Record("EngineUpdateSurfaceSize " + std::to_string(width) + "x" + std::to_string(height) + " " +
           std::to_string(contentOrientation));
    gEngine.screenWidth = int(width);
    gEngine.screenHeight = int(height);
    return contentOrientation;
}

int EngineRequestedOrientation()
{
    return gEngine.requestedOrientation;
}

bool EngineShouldAutorotate()
{
    return gEngine.autorotate;
}

bool EngineIsOrientationAllowed(int orientation)
{
    // Orientations count from 1, so orientation n uses bit n - 1. The shift binds tighter than the
    // mask: a mask of 5, binary 101, allows 1 and 3 but not 2. An orientation of 0 would shift by
    // a negative amount, which C++ leaves undefined.
    return (gEngine.allowedMask >> (orientation - 1) & 1) != 0;
}

const char* EngineGetLaunchStoryboardName()
{
    return gEngine.launchStoryboard;
}

bool EngineGetDisableDepthAndStencilBuffers()
{
    return false;
}

bool EngineGetUseOSAutorotation()
{
    return gEngine.useOSAutorotation;
}

int EngineGetTargetResolutionSetting()
{
    return gEngine.targetResolutionSetting;
}

int EngineGetAppInBackgroundBehavior()
{
    return gEngine.backgroundBehavior;
}

// Gives the same answer whatever argument is passed.
int EngineGetSurfaceAntiAliasing(int)
{
    return gEngine.antiAliasing;
}

bool EngineIsLinearColorSpace()
{
    return false;
}

int EngineGetTargetFrameRate()
{
    // Passes the scripted rate through the host's clamp, so callers may get a different number
    // from the one a test set.
    return ClampHostFrameRate(gEngine.targetFrameRate);
}

// Input reaches the engine only in the input tests, which run the real one.
void EngineTouchesBegan(const HostTouchSet&, const HostTouchEvent&) {}

void EngineTouchesEnded(const HostTouchSet&, const HostTouchEvent&) {}

void EngineTouchesCancelled(const HostTouchSet&, const HostTouchEvent&) {}

void EngineTouchesMoved(const HostTouchSet&, const HostTouchEvent&) {}

// Keeps the latest mode for each view, keyed by its address. Clearing a view that was never set
// does nothing.
void EngineSetViewTouchMode(const HostView* view, int mode)
{
    gEngine.viewTouchModes[view] = mode;
}

void EngineClearViewTouchMode(const HostView* view)
{
    gEngine.viewTouchModes.erase(view);
}

void EngineSetJoystickPosition(int, int, float) {}

void EngineSetKeyState(int, bool) {}

int EngineGetKeyCode(const char*)
{
    return 0;
}

void EngineSetRawRotationRate(float, float, float) {}

void EngineSetRotationRate(float, float, float) {}

void EngineSetGravity(float, float, float) {}

void EngineSetUserAcceleration(float, float, float) {}

void EngineSetAttitude(float, float, float, float) {}

void EngineQueueAcceleration(float, float, float, double) {}

void SetLocationData(const LocationData&) {}

void SetHeadingData(const HeadingData&) {}

int EngineGetAccelerometerFrequency()
{
    return 0;
}

void EngineSetLogHook(EngineLogHook hook)
{
    // The hook is kept for tests to inspect and also installed, so console output really reaches
    // it.
    gEngine.logHook = hook;
    SetConsolePrintHook(hook);
}

int EngineGetSelectedRenderingAPI()
{
    return OrvexSelectedRenderingAPI();
}

// The engine's store of notifications for scripts.
void AddReceivedLocalNotification(const HostLocalNotification& notification)
{
    // A notification without a body is logged with empty parentheses, just like one whose body is
    // empty.
    Record("AddReceivedLocalNotification(" + notification.alertBody.value_or("") + ")");
}

// Only the arrival is logged; the payload is dropped.
void AddReceivedRemoteNotification(const HostValue&)
{
    Record("AddReceivedRemoteNotification");
}

void SetRemoteNotificationDeviceToken(const std::vector<uint8_t>& token)
{
    // Logs the number of bytes, not their values: a token of 32 bytes gives "(32)".
    Record("SetRemoteNotificationDeviceToken(" + std::to_string(token.size()) + ")");
}

void SetRemoteNotificationError(const char* description)
{
    // Null is spelled out because appending a null pointer to a string is undefined.
    Record(std::string("SetRemoteNotificationError(") + (description != nullptr ? description : "null") + ")");
}

// This and the device generation below come from the fake's state, so a test can choose the device
// it appears to run on.
extern "C" float HostGetScreenDpi()
{
    return gEngine.screenDpi;
}

extern "C" int HostGetDeviceGeneration()
{
    return gEngine.deviceGeneration;
}
