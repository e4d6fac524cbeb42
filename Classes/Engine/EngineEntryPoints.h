#pragma once

// The engine's entry points for the host: the host layer reaches the engine
// only through these flat functions, all called on the main thread.

// Start-up, frames and shutdown.
void EngineParseCommandLine(int argumentCount, char** arguments);
// First stage: the script runtime, the engine without graphics, the screen's
// orientations. A failure prints its line and exits with status 1.
void EngineInitWithoutGraphics(const char* bundlePath);
// Second stage: the graphics device (the host is told through
// HostNotifyGraphicsInited) and the engine's graphics; exits on failure.
void EngineInitGraphics();
// The OpenGL ES context for the host's interface (2 or 3) and the graphics
// device on it, installed and presenting through HostPresent. Without a
// context (EGL gives none, or the interface is not OpenGL ES) it prints one
// line and answers false: the null device stays installed.
bool EngineCreateGraphicsDevice(int api);
// Destroys that device and its context; the null device is installed again.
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
void EngineFinishMovie();
void EngineShowDeferredKeyboard();
void EngineUpdateInputForFrame();

// Graphics and screen.
// Up to `capacity` interface numbers (2, 3, 4) in the build's order; at least one.
int EngineSelectRenderingAPI(int capacity, int* apis);
void EngineFinishGPUWork();
// A screenshot was requested for the next presented frame.
bool EngineIsScreenshotRequested();
// Reads the frame about to be presented into the requested screenshot.
void EngineCaptureScreenshot();
// The main display's surfaces were rebuilt at this size in pixels: it becomes
// the screen's render size.
void EngineBindDisplaySurfaces(int width, int height);
void EngineRequestResolution(unsigned width, unsigned height);
void EngineGetTargetResolution(int& width, int& height);
// Returns the orientation the screen settles on for the surface's shape.
int EngineUpdateSurfaceSize(unsigned width, unsigned height, int contentOrientation);
int EngineRequestedOrientation();
bool EngineShouldAutorotate();
bool EngineIsOrientationAllowed(int orientation);
// The application's launch storyboard, or null.
const char* EngineGetLaunchStoryboardName();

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
