/*
 * Checks the script-side display list against a fake surface provider that answers from the native
 * display handle. The tests rebuild the list from arrays of handles, then read sizes, buffers and
 * the main display back through Display. They also call its static methods through the class
 * metadata and count how often the updated event reaches its subscribers.
 */
#include "Managed/OrvexEngine/Values/Display.h"
#include "Runtime/Scripting/Values/DisplaySurfaces.h"
#include "Runtime/Scripting/Values/Tests/ScriptValuesTestSupport.h"

#include <map>

namespace
{
using OrvexEngine::Display;

// Surfaces of a size per display handle, recording resolution requests.
class SizedSurfaces final : public DisplaySurfaces
{
public:
    // The provider is installed for exactly the lifetime of this object, so a test only needs a
    // local instance. The destructor clears the hook, which would otherwise keep pointing at a
    // dead stack object.
    SizedSurfaces() { SetDisplaySurfaces(this); }
    ~SizedSurfaces() override { SetDisplaySurfaces(nullptr); }

    void GetSurfaceSize(void* display, int32_t& width, int32_t& height) override
    {
        // The height is half the width, so 1136 gives 568. A handle that was not set up is added
        // to the map with width 0 and answers 0 x 0.
        width = m_Widths[display];
        height = m_Widths[display] / 2;
    }
    void GetSurfaceBuffers(void* display, void*& colorBuffer, void*& depthBuffer) override
    {
        // These are marker addresses derived from the handle, so a test can tell which display and
        // which buffer was asked for.
        colorBuffer = static_cast<char*>(display) + 1;
        depthBuffer = static_cast<char*>(display) + 2;
    }
    void SetRenderingResolution(void* display, int32_t width, int32_t height) override
    {
        // Packs both sizes into one number: 800 x 600 becomes 800 * 10000 + 600 = 8000600. This
        // stays unambiguous while the height is below 10000.
        m_Requested[display] = width * 10000 + height;
    }

    std::map<void*, int32_t> m_Widths;
    std::map<void*, int32_t> m_Requested;
};

using DisplayTest = ScriptValuesTest;

TEST_F(DisplayTest, RecreatedListAnswersFromEachSurface)
{
    SizedSurfaces surfaces;
    // Only the addresses of these bytes matter, as they serve as the native handles.
    char screens[2];
    surfaces.m_Widths[&screens[0]] = 1136;
    surfaces.m_Widths[&screens[1]] = 1920;

    auto* handles = Moxtar::Array<void*>::New(2);
    (*handles)[0] = &screens[0];
    (*handles)[1] = &screens[1];
    Display::RecreateDisplayList(handles);
    ASSERT_EQ(Display::get_displays()->get_Length(), 2);
    Display* main = Display::get_main();
    Display* second = (*Display::get_displays())[1];
    // The first handle of the array becomes the main display.
    EXPECT_EQ(main->nativeDisplay, &screens[0]);
    EXPECT_EQ(main->get_renderingWidth(), 1136);
    EXPECT_EQ(main->get_systemHeight(), 568);
    EXPECT_EQ(second->get_systemWidth(), second->get_renderingWidth());
    EXPECT_EQ(second->get_renderingHeight(), 960);
    EXPECT_EQ(second->get_colorBuffer().m_BufferPtr, &screens[1] + 1);
    EXPECT_EQ(second->get_depthBuffer().m_BufferPtr, &screens[1] + 2);
    EXPECT_EQ(second->get_depthBuffer().m_RenderTextureInstanceID, 0);

    second->SetRenderingResolution(800, 600);
    EXPECT_EQ(surfaces.m_Requested[&screens[1]], 8000600);
    second->Activate();
    second->SetParams(1, 2, 3, 4);
    const OrvexEngine::Vector3 relative = Display::RelativeMouseAt({12.7f, 5.0f, 0.0f});
    EXPECT_TRUE(OrvexEngine::Vector3::op_Equality(relative, OrvexEngine::Vector3::get_zero()));
}

TEST_F(DisplayTest, PlatformCallsReachTheStaticMethodsByName)
{
    const Moxtar::Class* klass = Moxtar::TypeOf<Display>();
    const Moxtar::Method* recreate = klass->FindOwnMethod("RecreateDisplayList", 1);
    const Moxtar::Method* fire = klass->FindOwnMethod("FireDisplaysUpdated", 0);
    ASSERT_NE(recreate, nullptr);
    ASSERT_NE(fire, nullptr);
    EXPECT_TRUE(recreate->m_IsStatic);

    char screen = 0;
    auto* handles = Moxtar::Array<void*>::New(1);
    (*handles)[0] = &screen;
    void* arguments[] = {handles};
    // The target is null because the method is static, and no result slot is passed. The argument
    // list holds the array reference itself.
    recreate->m_Invoker(nullptr, arguments, nullptr);
    EXPECT_EQ(Display::get_main()->nativeDisplay, &screen);
}

TEST_F(DisplayTest, AnEmptyListStaysButLeavesNoMainDisplay)
{
    Display* before = Display::get_main();
    RaisedMessage<System::NullReferenceException>([] { Display::RecreateDisplayList(nullptr); });
    EXPECT_EQ(Display::get_main(), before);
    // The empty list is already stored when the exception is raised, so the length below is 0
    // while the main display is still the earlier one. The null list above raises without changing
    // the main display.
    RaisedMessage<System::IndexOutOfRangeException>([] { Display::RecreateDisplayList(Moxtar::Array<void*>::New(0)); });
    EXPECT_EQ(Display::get_displays()->get_Length(), 0);
    EXPECT_EQ(Display::get_main(), before);
}

// A global counter, because the delegate is made from a plain function that cannot capture a
// local.
int s_DisplaysUpdatedCalls = 0;

void CountDisplaysUpdated()
{
    ++s_DisplaysUpdatedCalls;
}

TEST_F(DisplayTest, DisplaysUpdatedEventCombinesAndRemoves)
{
    s_DisplaysUpdatedCalls = 0;
    Display::FireDisplaysUpdated(); // nothing subscribed
    auto* handler = Display::DisplaysUpdatedDelegate::Create<&CountDisplaysUpdated>();
    Display::add_onDisplaysUpdated(handler);
    // Adding the same handler again gives a second entry, so one firing counts 2.
    Display::add_onDisplaysUpdated(handler);
    Display::FireDisplaysUpdated();
    EXPECT_EQ(s_DisplaysUpdatedCalls, 2);
    Display::remove_onDisplaysUpdated(handler);
    // Each removal takes out one entry, so it takes two to empty the event.
    Display::remove_onDisplaysUpdated(handler);
    Display::FireDisplaysUpdated();
    EXPECT_EQ(s_DisplaysUpdatedCalls, 2);

    // A delegate of another class, alone in the empty event, is refused as a
    // cast and leaves the event empty.
    auto* other = System::Action<>::Create<&CountDisplaysUpdated>();
    // The reinterpret_cast changes only the C++ type. The object is still a System::Action, which
    // is what the run-time check sees.
    RaisedMessage<System::InvalidCastException>(
        [&] { Display::add_onDisplaysUpdated(reinterpret_cast<Display::DisplaysUpdatedDelegate*>(other)); });
    Display::FireDisplaysUpdated();
    EXPECT_EQ(s_DisplaysUpdatedCalls, 2);
}
} // namespace
