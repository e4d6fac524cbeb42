#pragma once

// The host's display functions for the engine: the displays' count, sizes and
// buffers, resolution requests per display, the main display's surface and
// context, the frame's start and its present. A display is named by its
// screen. The application controller (OrvexAppController) answers the
// graphics start and the interface in use; the present is HostPresent
// (Classes/OrvexFrameStats.h).

struct RenderSurfaceBase;
class GpuKitBundle;
class GpuKitCommandQueue;
class GpuKitDevice;
class HostScreen;

// The rendering interface numbers: 0 none selected yet.
enum RenderingAPI
{
    apiOpenGLES2 = 2,
    apiOpenGLES3 = 3,
    apiMetal = 4,
};

// The engine's graphics are up: the displays get their surfaces.
void HostNotifyGraphicsInited();
// The interface the graphics device renders with: the API the OpenGL ES
// context was made for once there is one (the device may have fallen back
// from 3 to 2), else the one chosen at launch; 0 none yet, 2 and 3 OpenGL
// ES, 4 Metal.
int OrvexSelectedRenderingAPI();

int HostGetDisplayCount();
bool HostIsDisplayAvailable(HostScreen* screen);
// Each makes sure the display has its view and surface first; a screen
// without a display answers 0 and none.
void HostGetDisplaySystemSize(HostScreen* screen, int* width, int* height);
void HostGetDisplayRenderBuffers(HostScreen* screen, RenderSurfaceBase** color, RenderSurfaceBase** depth);
// The main screen's request goes to the engine's resolution request; another
// screen renders at that size from its next present on.
void HostSetDisplayRenderingResolution(HostScreen* screen, int width, int height);

// The main display's surface context, which the engine renders with; the
// second name is the one the engine's context functions use.
void* HostGetMainDisplayGLContext();
void* HostGetEngineGLContext();
// The main display surface's shown buffers while it renders offscreen, else none.
RenderSurfaceBase* HostGetMainSystemColorSurface();
RenderSurfaceBase* HostGetMainSystemDepthSurface();

// While the graphics device is made: the target resolution of the player
// setting goes to the engine, and the main display gets its surface record.
void HostSetupMainDisplayRendering();
// Before the graphics device goes: every display's surface is torn down.
void HostReleaseDisplaySurfaces();
// The engine binds the frame's back buffer: each display begins its frame.
void HostStartFrameRendering();

// The Metal device and framework bundle the selection kept; null unless
// Metal was selected.
GpuKitDevice* HostGetMetalDevice();
const GpuKitBundle* HostGetMetalBundle();
// The command queue of the main display's Metal surface; null without one.
GpuKitCommandQueue* HostGetMetalCommandQueue();
