#pragma once

// The engine's entry points for the host: the host layer reaches the engine
// only through these flat functions, all called on the main thread unless
// said otherwise. They belong to the small interface library both halves
// link (HostEngineInterface); the engine side implements them, the host's
// tests fake them.

#include "Platform/Host/HostTouch.h"

#include <cstdarg>
#include <cstdint>
#include <vector>

struct RenderSurfaceBase;
class FullscreenBlitGLES;
class LowerResBlitTexture;
class GpuKitCommandBuffer;
class GpuKitTexture;
struct LocationData;
struct HeadingData;
struct HostLocalNotification;
struct HostValue;

// Start-up, frames and shutdown.
void EngineParseCommandLine(int argumentCount, char** arguments);
// A headless run repeats frame for frame: its random numbers start from the
// seed (the session's start date) and each frame waits for the loading
// thread, so loads land in frames the session fixes.
void EngineUseRepeatableRun(uint32_t seed);
// First stage: the script runtime, the engine without graphics, the screen's
// orientations. A failure prints its line and exits with status 1.
void EngineInitWithoutGraphics(const char* bundlePath);
// Second stage: the graphics device for the host's selected interface
// (EngineGetSelectedRenderingAPI; the host is told through
// HostNotifyGraphicsInited) and the engine's graphics; exits on failure.
void EngineInitGraphics();
// The graphics device for the interface, installed and presenting through
// HostPresent, with the scripts' display natives answered by the host's
// displays. Metal (4): the device over the host's Metal seam, which sets up
// the main display's rendering; a device that cannot be made exits with
// status 1. OpenGL ES (2 or 3; a context of 3 that cannot be made falls back
// to 2 when the build lists it): the context and the device, which sets the main
// display up when it starts (SetUpMainDisplayForGLESDevice). Without a
// context (EGL gives none, or the interface is neither) it prints one line
// and answers false: the null device stays installed.
bool EngineCreateGraphicsDevice(int api);
// Tears the displays' surfaces down (HostReleaseDisplaySurfaces), then
// destroys the device, the Metal seam and the OpenGL ES context; the null
// device is installed again.
void EngineDestroyGraphicsDevice();
void EngineStartPlayer();
void EngineRunFrame();
// One frame; when a quit was requested, cleans up and exits with status 0.
void EngineRunFrameAndCheckQuit(bool batchMode);
void EngineCleanup();

// Focus, pause and the pause messages of the next frame.
void EngineSetPlayerFocus(bool focus);
void EngineSetPaused(bool paused);
bool EngineIsPaused();
void EngineWillPause(int backgroundBehavior);
void EngineWillResume();
// Finishes the full-screen movie that plays, if one does.
void EngineFinishMovie();
// The system ad wrappers' events: each flags its script event for the next frame.
void EngineNotifyBannerActionFinished();
void EngineNotifyBannerLoaded();
void EngineNotifyBannerFailed();
void EngineNotifyInterstitialLoaded();
// Shows the keyboard a script opened since the last display-link tick.
void EngineShowDeferredKeyboard();
// While the player runs: the motion sensors, then the frame's touches.
void EngineUpdateInputForFrame();

// Input values, from the host's handlers and its frame.
// The main view's touch handlers: every one records the touches by their phases.
void EngineTouchesBegan(const HostTouchSet& touches, const HostTouchEvent& event);
void EngineTouchesEnded(const HostTouchSet& touches, const HostTouchEvent& event);
void EngineTouchesCancelled(const HostTouchSet& touches, const HostTouchEvent& event);
void EngineTouchesMoved(const HostTouchSet& touches, const HostTouchEvent& event);
// Mode 0 ignores the view's touches, 1 positions them in the engine view.
void EngineSetViewTouchMode(const HostView* view, int mode);
void EngineClearViewTouchMode(const HostView* view);
void EngineSetJoystickPosition(int joystick, int axis, float value);
void EngineSetKeyState(int key, bool down);
// 0 for an empty or unknown name.
int EngineGetKeyCode(const char* name);
void EngineSetRawRotationRate(float x, float y, float z);
void EngineSetRotationRate(float x, float y, float z);
void EngineSetGravity(float x, float y, float z);
void EngineSetUserAcceleration(float x, float y, float z);
void EngineSetAttitude(float x, float y, float z, float w);
// From the accelerometer's queue thread: a sample for the frame's list.
void EngineQueueAcceleration(float x, float y, float z, double timestamp);
// The location delegate's values.
void SetLocationData(const LocationData& location);
void SetHeadingData(const HeadingData& heading);
// The player setting's samples a second; 0 keeps the accelerometer off.
int EngineGetAccelerometerFrequency();

// The engine's services that the host's own code asks or feeds: the device
// generation (0 when unknown; then asked again on the next call), the
// screen's density (-1 when the device generation has none; then asked again
// on the next call), and the store of received notifications, which the
// application delegate fills.
extern "C"
{
    int HostGetDeviceGeneration();
    float HostGetScreenDpi();
    // Queues the text as a string argument for the method of the named script
    // object, delivered on the main thread (the script message queue); the
    // plug-in bridges answer through it. Null strings count as empty.
    void PluginSendMessage(const char* objectName, const char* methodName, const char* message);
}
void AddReceivedLocalNotification(const HostLocalNotification& notification);
void AddReceivedRemoteNotification(const HostValue& payload);
void SetRemoteNotificationDeviceToken(const std::vector<uint8_t>& token);
// Null keeps "unknown error".
void SetRemoteNotificationError(const char* description);

// The camera capture's frame for the engine's camera-texture record
// (a CameraTextureRecord): the record takes the texture, and the graphics
// device maps the record's texture identifier to it. Nothing for a null record.
void ReceiveCameraFrame(uintptr_t nativeTexture, void* cameraTexture);

// Graphics and screen.
// Up to `capacity` interface numbers (2, 3, 4) in the build's order; at least one.
int EngineSelectRenderingAPI(int capacity, int* apis);
void EngineFinishGPUWork();
// Asks for a screenshot of the next presented frame, written as a PNG file at
// the path; a request still pending is replaced.
void EngineRequestScreenshot(const char* path);
// A screenshot was requested for the next presented frame.
bool EngineIsScreenshotRequested();
// Reads the frame about to be presented into the requested screenshot.
void EngineCaptureScreenshot();
// Prints "Requesting Resolution: <w>x<h>" (or "Requesting Native
// Resolution" for a 0 size) and asks the screen manager for that size.
void EngineRequestResolution(unsigned width, unsigned height);
void EngineGetTargetResolution(int& width, int& height);
// Returns the orientation the screen settles on for the surface's shape.
int EngineUpdateSurfaceSize(unsigned width, unsigned height, int contentOrientation);
int EngineRequestedOrientation();
bool EngineShouldAutorotate();
bool EngineIsOrientationAllowed(int orientation);
// The application's launch storyboard, or null.
const char* EngineGetLaunchStoryboardName();
// The console print hook: hook(level, format, arguments) sees every console
// print first; it answers 0 to keep the print from going on to the hook that
// was in place before it (standard output by default). Null takes it off
// again.
using EngineLogHook = int (*)(int level, const char* format, va_list arguments);
void EngineSetLogHook(EngineLogHook hook);
// The interface the graphics device was made for: 2 and 3 OpenGL ES, 4 Metal.
int EngineGetSelectedRenderingAPI();
// The displays changed: scripts get the new list at once ("RecreateDisplayList"
// of "OrvexEngine.Display") and the displays-updated event next frame.
void EngineUpdateDisplayList();

// The displays' surfaces, over GL objects the host makes and deletes.
// A surface's size in pixels, depth and sample count.
struct RenderSurfaceDesc
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint32_t samples = 1;
};
// Whether the OpenGL ES context lists the extension; false for all with the
// command-line flag "-no-extensions".
bool EngineGLESHasExtension(const char* name);
// Binds a framebuffer (target 0 draw, 1 read) through the device's state
// cache; false, without a GL call, when it is bound already.
bool EngineBindGLESFramebuffer(int target, uint32_t framebuffer);
// A surface over the host's texture (non-zero) or renderbuffer; a given
// surface is changed in place, a null one made. The sample count is limited
// to the device's.
RenderSurfaceBase* EngineCreateGLESRenderSurface(RenderSurfaceBase* surface, bool color, uint32_t texture,
                                                 uint32_t renderbuffer, uint32_t format, const RenderSurfaceDesc& desc);
// A surface that stands for a buffer the display does not have.
RenderSurfaceBase* EngineCreateDummyRenderSurface(RenderSurfaceBase* surface, bool color,
                                                  const RenderSurfaceDesc& desc);
// Frees the surface's record; the host's GL objects and Metal textures stay.
void EngineDestroyRenderSurface(RenderSurfaceBase* surface);
// Metal: a colour surface over the host's texture (its pixel format the
// texture's) that resolves into the resolve texture when one is given; a
// depth surface over a depth and a stencil texture. A given surface is
// changed in place, a null one made; without the Metal device the surface
// is answered as it was.
RenderSurfaceBase* EngineCreateMetalColorSurface(RenderSurfaceBase* surface, GpuKitTexture* texture,
                                                 GpuKitTexture* resolveTexture, const RenderSurfaceDesc& desc);
RenderSurfaceBase* EngineCreateMetalDepthSurface(RenderSurfaceBase* surface, GpuKitTexture* texture,
                                                 GpuKitTexture* stencilTexture, const RenderSurfaceDesc& desc);
// Metal: the command buffer of the current frame, none outside a frame.
GpuKitCommandBuffer* EngineGetMetalCommandBuffer();
// Binds the pair as the device's render targets.
void EngineBindRenderTargets(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// The host's framebuffer is the one to bind for the pair.
void EngineRegisterGLESFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer);
// After the GPU finished, cameras that render into either surface render
// into the back buffer again.
void EngineDetachSurfaceFromCameras(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// The coming frame renders into the pair (the device's back buffer, bound
// now); then the displays start their frame (HostStartFrameRendering). On
// Metal a new frame is counted with its command buffer, and the displays
// start their frame when the device begins it.
void EngineSetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// After the main display's surface was rebuilt: the pair becomes the back
// buffer and is bound, and the colour surface's size the screen's render size.
void EngineBindDisplaySurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// Draws the source's texture (on Metal its resolve texture when it has one)
// over the whole of the system pair.
void EngineBlitToSystemBuffers(RenderSurfaceBase* source, RenderSurfaceBase* systemColor,
                               RenderSurfaceBase* systemDepth);
// Metal only: commits the frame's command buffer; nothing on OpenGL ES.
void EngineCommitMetalFrame();

// The devices' present: the frame's statistics record (the player loop's
// present record, then the device's counters of the frame) goes to
// HostPresent. The OpenGL ES device reaches it through PresentFrameToHost,
// the Metal device through its host.
void PresentFrameStatsToHost();

// The OpenGL ES device's start (CreateMasterGLESContext) on this host: the
// main display gets its target resolution and its surface record
// (HostSetupMainDisplayRendering), its context (the engine's when it has
// none) is made current and answered, and the cameras with an automatic
// aspect re-derive it.
void* SetUpMainDisplayForGLESDevice();
// The host's full-screen blit with its program of variant 0 made; null
// without the OpenGL ES device or when no program can be made. Cleared when
// the device's context is set up, released with the device.
FullscreenBlitGLES* GetGLESBlitProgram();
// Points the screen manager's blit texture at a colour surface's native
// texture (a GL texture name, or a GPU kit texture on Metal, interface 4):
// the texture takes the size, its texel size follows (the height negated on
// Metal), and the device maps the texture's ID to the native texture.
void SetBlitTextureSource(LowerResBlitTexture& blitTexture, int api, intptr_t nativeTexture, int width, int height);

// Settings the host reads.
bool EngineGetDisableDepthAndStencilBuffers();
bool EngineGetUseOSAutorotation();
int EngineGetTargetResolutionSetting();
int EngineGetAppInBackgroundBehavior();
// The quality level's anti-aliasing (the default without quality settings), 0 to 4.
int EngineGetSurfaceAntiAliasing(int defaultSamples);
bool EngineIsLinearColorSpace();
// The target frame rate, 30 when not positive, at most 60.
int EngineGetTargetFrameRate();

// A target frame rate as the display link takes it: 30 when not positive,
// at most 60.
constexpr int ClampHostFrameRate(int rate)
{
    return rate <= 0 ? 30 : rate > 60 ? 60 : rate;
}
