#pragma once

#include <cstdint>

// The host's OpenGL ES context: one EGL context on the surfaceless platform,
// created once for the process on the main thread, and the contexts that
// share its objects. There is no window: what the host shows are framebuffer
// objects over renderbuffers that take their storage from a layer
// (GLESLayer.h).

// The host rendering API numbers: 2 OpenGL ES 2.0, 3 OpenGL ES 3.x.
enum HostGLESApi
{
    kHostGLESApi2 = 2,
    kHostGLESApi3 = 3,
};

// Creates the context for the API and makes it current. False when EGL
// cannot give one or the API is not an OpenGL ES one; the reason is then
// kept for HostGetGLESContextError and the caller decides what to report.
// Calling it again once it succeeded keeps the existing context and answers
// true.
bool HostCreateGLESContext(int api);
// Why the last creation failed; empty after a success.
const char* HostGetGLESContextError();
// Destroys the context, the contexts that share its objects and the system
// framebuffer made by HostCreateSystemFramebuffer; a later creation starts
// anew on the same EGL display, which stays initialised.
void HostDestroyGLESContext();
// The API the context was created for, 0 before.
int HostGetGLESApi();
// Null before creation.
void* HostGetGLESContext();
// A new context that shares the objects of `share`, of that context's API
// (`api` is then not read); without `share`, of `api` and sharing no
// other's. Null before the host's context exists, for an API that is no
// OpenGL ES one, or when EGL gives none.
void* HostCreateSharedGLContext(void* share, int api);
// The API a context of the host or one made by HostCreateSharedGLContext
// was made for; 0 for null or any other.
int HostGetGLContextApi(void* context);
// Destroys a context made by HostCreateSharedGLContext; nothing for others.
void HostDestroySharedGLContext(void* context);
// The context current on the calling thread, null for none.
void* HostGetCurrentGLContext();
// Makes the context current on the calling thread; null makes none current.
bool HostMakeGLContextCurrent(void* context);

// The system framebuffer: the framebuffer the host shows, and its size; 0
// while there is none. The host's main display publishes its own.
void HostSetSystemFramebuffer(uint32_t framebuffer, int width, int height);
// For code that renders without the host's display surfaces (tests,
// benchmarks): a framebuffer object of its own, made on the current context,
// becomes the system framebuffer. False, with the reason kept for
// HostGetGLESContextError, for a size that is not positive or an incomplete
// framebuffer.
bool HostCreateSystemFramebuffer(int width, int height);
uint32_t HostGetSystemFramebuffer();
int HostGetSystemFramebufferWidth();
int HostGetSystemFramebufferHeight();

// The engine side, called by the OpenGL ES device.
// At the device's start: the master context is the host's; the host's
// set-up of its main display (SetHostMainDisplaySetupFunction) then answers
// the context the engine renders on, which it made current, and it is
// remembered. Without a set-up function, or when it answers none, the master
// context is remembered and made current. Answers whether the host had a
// context.
bool CreateMasterGLESContext();
// The host's set-up for CreateMasterGLESContext: prepares the main display's
// rendering and answers the context it made current (the engine entry
// points install it when they create the device).
void SetHostMainDisplaySetupFunction(void* (*setUp)());
// Always true: this host's device is never in an invalid state.
bool IsGLESDeviceValid();
// Answers true; recreateResources says whether the context was lost (and a
// new one made) since the device last asked, which only a context-loss
// function (SetHostContextLostFunction, set by tests) can report: the host
// never loses its context.
bool HandleInvalidGLESState(bool& recreateResources);
// Makes the remembered context current (taking it from the host first when
// not yet known); answers true.
bool AcquireGLESContext();
// Makes no context current.
void ReleaseGLESContext();
void* GetCurrentGLESContext();
void* GetMasterGLESContext();

// The device's present: hands the finished frame to the present function,
// when one is set (the engine entry points', which pass the frame's
// statistics on to the host).
void PresentFrameToHost();
void SetHostPresentFunction(void (*present)());

void SetHostContextLostFunction(bool (*contextLost)());
