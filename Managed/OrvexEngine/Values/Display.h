#pragma once

// The device's screens for scripts: the main one first, replaced as a whole
// by the platform whenever the set of screens changes.

#include "Managed/OrvexEngine/Values/Vector.h"
#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/Delegate.h"

#include <cstdint>

namespace OrvexEngine
{
// A colour or depth buffer of a rendering surface.
struct RenderBuffer
{
    int32_t m_RenderTextureInstanceID;
    void* m_BufferPtr;
};

class Display : public System::Object
{
public:
    class DisplaysUpdatedDelegate : public Moxtar::TypedDelegate<DisplaysUpdatedDelegate, void()>
    {
    public:
        static Moxtar::Class* BuildClass();
    };

    void _ctor() { nativeDisplay = nullptr; }
    void _ctor(void* display) { nativeDisplay = display; }
    int32_t get_renderingWidth();
    int32_t get_renderingHeight();
    int32_t get_systemWidth();
    int32_t get_systemHeight();
    RenderBuffer get_colorBuffer();
    RenderBuffer get_depthBuffer();
    void Activate() { Activate(0, 0, 60); }
    void Activate(int32_t width, int32_t height, int32_t refreshRate);
    void SetParams(int32_t width, int32_t height, int32_t x, int32_t y);
    void SetRenderingResolution(int32_t width, int32_t height);
    // (relative x, relative y, the display's index) of a screen position.
    static Vector3 RelativeMouseAt(Vector3 inputMouseCoordinates);
    static Display* get_main();
    static Moxtar::Array<Display*>* get_displays();
    // Called by the platform with the handles of every screen, the main one first.
    static void RecreateDisplayList(Moxtar::Array<void*>* nativeDisplays);
    static void FireDisplaysUpdated();
    static void add_onDisplaysUpdated(DisplaysUpdatedDelegate* value);
    static void remove_onDisplaysUpdated(DisplaysUpdatedDelegate* value);

    // The platform's screen object; null for the display made before the platform reported any.
    void* nativeDisplay;

private:
    static void EnsureClassInitialized();

    static Moxtar::Array<Display*>* s_Displays;
    static Display* s_MainDisplay;
    static DisplaysUpdatedDelegate* s_OnDisplaysUpdated;
};
} // namespace OrvexEngine
