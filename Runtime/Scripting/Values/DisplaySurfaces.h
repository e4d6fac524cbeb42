#pragma once

// The rendering surfaces of the device's displays, as the script API's
// display natives reach them. A display is the host's screen object; the
// host makes sure it has its view and surface before it answers. The host
// installs its surfaces when it starts; until then the null surfaces are
// 0 by 0 without buffers and ignore resolution requests.

#include <cstdint>

class DisplaySurfaces
{
public:
    virtual ~DisplaySurfaces() = default;
    virtual void GetSurfaceSize(void* display, int32_t& width, int32_t& height) = 0;
    virtual void GetSurfaceBuffers(void* display, void*& colorBuffer, void*& depthBuffer) = 0;
    // For the main screen the engine's resolution request; any other display
    // is asked to render at that size.
    virtual void SetRenderingResolution(void* display, int32_t width, int32_t height) = 0;
};

// Null installs the null surfaces again.
void SetDisplaySurfaces(DisplaySurfaces* surfaces);
