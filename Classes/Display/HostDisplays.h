#pragma once

// The host's display functions for the engine: the displays' count, sizes and
// buffers, resolution requests per display, the main display's surface and
// context, and the frame's start. A display is named by its screen.

struct RenderSurfaceBase;
class GpuKitBundle;
class GpuKitCommandQueue;
class GpuKitDevice;
class HostScreen;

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
