/*
 * Keeps the script-side list of displays and forwards size, buffer and mode requests to the
 * engine, identifying each display by its native handle. The list, the main display and the update
 * handlers are shared static state, and the static methods that use them call
 * EnsureClassInitialized first. RecreateDisplayList swaps in a new list; FireDisplaysUpdated only
 * runs the handlers, so it has to come after the swap for them to see the new displays.
 */
#include "Managed/OrvexEngine/Values/Display.h"

#include "Managed/OrvexEngine/InternalCall.h"
#include "Managed/OrvexEngine/Values/ValueConventions.h"
#include "Platform/Moxtar/Exception.h"

namespace OrvexEngine
{
// Null also means that the class is not yet initialised; EnsureClassInitialized tests nothing
// else.
Moxtar::Array<Display*>* Display::s_Displays = nullptr;
// Element 0 of the latest non-empty list.
Display* Display::s_MainDisplay = nullptr;
Display::DisplaysUpdatedDelegate* Display::s_OnDisplaysUpdated = nullptr;

namespace
{
using ExtentsNative = void(void*, int32_t&, int32_t&);
using BuffersNative = void(void*, RenderBuffer&, RenderBuffer&);

void RenderingBuffers(void* display, RenderBuffer& color, RenderBuffer& depth)
{
    const auto native =
        InternalCall<"OrvexEngine.Display::GetRenderingBuffersImpl(System.IntPtr,OrvexEngine.RenderBuffer&,"
                     "OrvexEngine.RenderBuffer&)",
                     BuffersNative>();
    native(display, color, depth);
}

// Returns the resolved function instead of calling it, so that the width and height getters can
// share one lookup signature.
ExtentsNative* RenderingExtents()
{
    return InternalCall<"OrvexEngine.Display::GetRenderingExtImpl(System.IntPtr,System.Int32&,System.Int32&)",
                        ExtentsNative>();
}

// Has the same shape as RenderingExtents but asks for the system size, which the engine reports
// separately from the rendering size.
ExtentsNative* SystemExtents()
{
    return InternalCall<"OrvexEngine.Display::GetSystemExtImpl(System.IntPtr,System.Int32&,System.Int32&)",
                        ExtentsNative>();
}
} // namespace

Moxtar::Class* Display::DisplaysUpdatedDelegate::BuildClass()
{
    Moxtar::Class* klass = Moxtar::FinishDelegateClass<DisplaysUpdatedDelegate>(
        Moxtar::BuildDelegateClass("OrvexEngine.dll", "OrvexEngine", "DisplaysUpdatedDelegate", 0));
    // Marks the delegate as nested in Display, which the namespace and name given above do not
    // express.
    klass->m_DeclaringType = &Moxtar::TypeOf<Display>;
    return klass;
}

// What the class's static constructor does: one display without a handle, the main one.
void Display::EnsureClassInitialized()
{
    // Runs the setup once. A list installed by RecreateDisplayList also counts, so the default
    // display is never put back over it.
    if (s_Displays != nullptr)
        return;
    s_Displays = Moxtar::Array<Display*>::New(1);
    (*s_Displays)[0] = Moxtar::New<Display>();
    s_MainDisplay = (*s_Displays)[0];
    s_OnDisplaysUpdated = nullptr;
}

int32_t Display::get_renderingWidth()
{
    // The engine reports both extents in one call and each getter keeps one, so reading width and
    // height takes two calls. The zeros are what a caller gets if the engine writes nothing.
    int32_t width = 0, height = 0;
    RenderingExtents()(nativeDisplay, width, height);
    return width;
}

int32_t Display::get_renderingHeight()
{
    int32_t width = 0, height = 0;
    RenderingExtents()(nativeDisplay, width, height);
    return height;
}

int32_t Display::get_systemWidth()
{
    int32_t width = 0, height = 0;
    SystemExtents()(nativeDisplay, width, height);
    return width;
}

int32_t Display::get_systemHeight()
{
    int32_t width = 0, height = 0;
    SystemExtents()(nativeDisplay, width, height);
    return height;
}

RenderBuffer Display::get_colorBuffer()
{
    // Both buffers are fetched together, so the unwanted one still needs a place to be written to.
    RenderBuffer color{}, depth{};
    RenderingBuffers(nativeDisplay, color, depth);
    return color;
}

RenderBuffer Display::get_depthBuffer()
{
    RenderBuffer color{}, depth{};
    RenderingBuffers(nativeDisplay, color, depth);
    return depth;
}

void Display::Activate(int32_t width, int32_t height, int32_t refreshRate)
{
    const auto native =
        InternalCall<"OrvexEngine.Display::ActivateDisplayImpl(System.IntPtr,System.Int32,System.Int32,System.Int32)",
                     void(void*, int32_t, int32_t, int32_t)>();
    native(nativeDisplay, width, height, refreshRate);
}

void Display::SetParams(int32_t width, int32_t height, int32_t x, int32_t y)
{
    const auto native = InternalCall<
        "OrvexEngine.Display::SetParamsImpl(System.IntPtr,System.Int32,System.Int32,System.Int32,System.Int32)",
        void(void*, int32_t, int32_t, int32_t, int32_t)>();
    native(nativeDisplay, width, height, x, y);
}

void Display::SetRenderingResolution(int32_t width, int32_t height)
{
    const auto native =
        InternalCall<"OrvexEngine.Display::SetRenderingResolutionImpl(System.IntPtr,System.Int32,System.Int32)",
                     void(void*, int32_t, int32_t)>();
    native(nativeDisplay, width, height);
}

Vector3 Display::RelativeMouseAt(Vector3 inputMouseCoordinates)
{
    // No display handle is passed: the engine works out the display from the coordinates and
    // returns its number.
    const auto native =
        InternalCall<"OrvexEngine.Display::RelativeMouseAtImpl(System.Int32,System.Int32,System.Int32&,System.Int32&)",
                     int32_t(int32_t, int32_t, int32_t&, int32_t&)>();
    int32_t relativeX = 0, relativeY = 0;
    // The casts drop fractions and the incoming z is unused: (10.9, 20.2, 5) asks about (10, 20).
    // If the engine answers 3 and 4 on display 1, the result is (3, 4, 1).
    const int32_t display = native(static_cast<int32_t>(inputMouseCoordinates.x),
                                   static_cast<int32_t>(inputMouseCoordinates.y), relativeX, relativeY);
    return {static_cast<float>(relativeX), static_cast<float>(relativeY), static_cast<float>(display)};
}

Display* Display::get_main()
{
    EnsureClassInitialized();
    return s_MainDisplay;
}

Moxtar::Array<Display*>* Display::get_displays()
{
    EnsureClassInitialized();
    // Hands out the live array, not a copy. RecreateDisplayList allocates a new one, so a caller
    // that holds on to this array keeps seeing the old displays.
    return s_Displays;
}

void Display::RecreateDisplayList(Moxtar::Array<void*>* nativeDisplays)
{
    EnsureClassInitialized();
    // Read before the list is replaced, so a null argument raises with the old list still in
    // place.
    const int32_t count = Moxtar::NotNull(nativeDisplays)->get_Length();
    // Every entry becomes a new Display, even for a handle that was listed before, so references
    // held from earlier are not in the new list.
    s_Displays = Moxtar::Array<Display*>::New(count);
    for (int32_t i = 0; i < count; ++i)
        (*s_Displays)[i] = Moxtar::New<Display>((*nativeDisplays)[i]);
    // An empty list stays in place, and there is no main display to take.
    if (count == 0)
        Moxtar::ThrowIndexOutOfRange();
    // Reached only with at least one display; after an empty list the previous main display
    // remains.
    s_MainDisplay = (*s_Displays)[0];
}

void Display::FireDisplaysUpdated()
{
    EnsureClassInitialized();
    // Null while no handler is registered.
    if (s_OnDisplaysUpdated != nullptr)
        s_OnDisplaysUpdated->Invoke();
}

void Display::add_onDisplaysUpdated(DisplaysUpdatedDelegate* value)
{
    // Must precede AddHandler: the first initialisation resets the handler field to null and would
    // drop a handler added before it.
    EnsureClassInitialized();
    Moxtar::AddHandler(s_OnDisplaysUpdated, value);
}

void Display::remove_onDisplaysUpdated(DisplaysUpdatedDelegate* value)
{
    EnsureClassInitialized();
    Moxtar::RemoveHandler(s_OnDisplaysUpdated, value);
}

// These namespace-scope constants are built during static initialisation. The strings are the
// names used for lookup, so they must stay the same even if a C++ member is renamed.
static const auto s_RenderBufferClass =
    Moxtar::ClassBuilder<RenderBuffer>("OrvexEngine.dll", "OrvexEngine", "RenderBuffer")
        .Field("m_RenderTextureInstanceID", &RenderBuffer::m_RenderTextureInstanceID)
        .Field("m_BufferPtr", &RenderBuffer::m_BufferPtr);
// The two static methods the platform calls by name.
static const auto s_DisplayClass = Moxtar::ClassBuilder<Display>("OrvexEngine.dll", "OrvexEngine", "Display")
                                       .Field("nativeDisplay", &Display::nativeDisplay, Moxtar::kFieldPrivate)
                                       .Method<&Display::RecreateDisplayList>("RecreateDisplayList")
                                       .Method<&Display::FireDisplaysUpdated>("FireDisplaysUpdated");
} // namespace OrvexEngine
