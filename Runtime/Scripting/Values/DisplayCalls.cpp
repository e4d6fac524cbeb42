// Sizes and buffers of the displays' rendering surfaces for scripts.

#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Scripting/Values/DisplaySurfaces.h"
#include "Runtime/Scripting/Values/ValueCallGroups.h"

namespace
{
// Lets the natives below call through s_DisplaySurfaces without a null test while no host surfaces
// are installed.
class NullDisplaySurfaces final : public DisplaySurfaces
{
public:
    // Both outputs are written even without a surface, so the caller never reads uninitialised
    // sizes.
    void GetSurfaceSize(void*, int32_t& width, int32_t& height) override { width = height = 0; }
    void GetSurfaceBuffers(void*, void*& colorBuffer, void*& depthBuffer) override
    {
        colorBuffer = depthBuffer = nullptr;
    }
    void SetRenderingResolution(void*, int32_t, int32_t) override {}
};

NullDisplaySurfaces s_NullDisplaySurfaces;
// Never null: it starts at the null object, and SetDisplaySurfaces, its only writer, replaces null
// with that object.
DisplaySurfaces* s_DisplaySurfaces = &s_NullDisplaySurfaces;

// The script render buffer: a render-texture instance ID, then the buffer handle.
struct ScriptRenderBuffer
{
    // Field order and types are a memory contract with the script struct. With 64-bit pointers the
    // handle sits at offset 8, after four bytes of padding, and the struct takes 16 bytes.
    int32_t renderTextureInstanceID;
    void* bufferHandle;
};

// The rendering and the system extents are both the surface's size.
void Display_GetExtents(void* display, int32_t& width, int32_t& height)
{
    s_DisplaySurfaces->GetSurfaceSize(display, width, height);
}

void Display_GetRenderingBuffers(void* display, ScriptRenderBuffer& colorBuffer, ScriptRenderBuffer& depthBuffer)
{
    // Only the two handles are filled in; renderTextureInstanceID keeps whatever the caller had in
    // it.
    s_DisplaySurfaces->GetSurfaceBuffers(display, colorBuffer.bufferHandle, depthBuffer.bufferHandle);
}

void Display_SetRenderingResolution(void* display, int32_t width, int32_t height)
{
    s_DisplaySurfaces->SetRenderingResolution(display, width, height);
}

// Displays are activated and placed by the platform, not by scripts.
void Display_ActivateDisplay(void*, int32_t, int32_t, int32_t) {}

void Display_SetParams(void*, int32_t, int32_t, int32_t, int32_t) {}

// Without a mouse there is no display under it.
int32_t Display_RelativeMouseAt(int32_t, int32_t, int32_t& relativeX, int32_t& relativeY)
{
    // The outputs are references into the caller's variables, so they are set even though there is
    // no position to report.
    relativeX = 0;
    relativeY = 0;
    return 0;
}
} // namespace

// The pointer is stored without taking ownership. A host that destroys its surfaces has to install
// others, or null, first.
void SetDisplaySurfaces(DisplaySurfaces* surfaces)
{
    s_DisplaySurfaces = surfaces != nullptr ? surfaces : &s_NullDisplaySurfaces;
}

void RegisterDisplayCalls()
{
    // The cast to const void* drops the function's type, so the compiler cannot notice a signature
    // that differs from the script declaration. Change both together.
    RegisterInternalCall("OrvexEngine.Display::GetSystemExtImpl", reinterpret_cast<const void*>(&Display_GetExtents));
    RegisterInternalCall("OrvexEngine.Display::GetRenderingExtImpl",
                         reinterpret_cast<const void*>(&Display_GetExtents));
    RegisterInternalCall("OrvexEngine.Display::GetRenderingBuffersImpl",
                         reinterpret_cast<const void*>(&Display_GetRenderingBuffers));
    RegisterInternalCall("OrvexEngine.Display::SetRenderingResolutionImpl",
                         reinterpret_cast<const void*>(&Display_SetRenderingResolution));
    RegisterInternalCall("OrvexEngine.Display::ActivateDisplayImpl",
                         reinterpret_cast<const void*>(&Display_ActivateDisplay));
    RegisterInternalCall("OrvexEngine.Display::SetParamsImpl", reinterpret_cast<const void*>(&Display_SetParams));
    RegisterInternalCall("OrvexEngine.Display::RelativeMouseAtImpl",
                         reinterpret_cast<const void*>(&Display_RelativeMouseAt));
}
