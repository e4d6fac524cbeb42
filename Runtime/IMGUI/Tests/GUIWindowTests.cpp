#include "Managed/OrvexEngine/GUI.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/Tests/IMGUITestFixture.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"

namespace IMGUITests
{
namespace
{
class GUIWindowTest : public IMGUITest
{
protected:
    // The dispatcher's list between dispatches, made on first use.
    static GUIWindowList& Windows()
    {
        std::unique_ptr<GUIWindowList>& list = GetGUIDispatcher().GetStoredKeyboardState().windowList;
        if (list == nullptr)
            list = std::make_unique<GUIWindowList>();
        return *list;
    }

    static GUIWindowRecord& AddWindow(int id, const Rectf& rect, int depth)
    {
        auto window = std::make_unique<GUIWindowRecord>();
        window->id = id;
        window->rect = rect;
        window->depth = depth;
        window->used = true;
        Windows().windows.push_back(std::move(window));
        return *Windows().windows.back();
    }

    // What making a window does for the layout event: the window is used and
    // gets its callback and style for this dispatch. The callback records the
    // window's ID and the GUI nesting it runs at.
    static void UseWindow(int id)
    {
        GUIWindowRecord* window = GetGUIState().m_WindowList->FindWindow(id);
        window->used = true;
        window->ReleaseHandles();
        auto* callback = OrvexEngine::GUIWindowCallback::New(nullptr, [](System::Object*, int32_t windowID) {
            WindowCalls().push_back("Window " + std::to_string(windowID) + " nesting " +
                                    std::to_string(GetGUIState().m_GUINesting));
        });
        window->callback = ScriptGCHandleNew(callback);
        window->style = ScriptGCHandleNew(Moxtar::New<OrvexEngine::GUIStyle>());
    }

    void TearDown() override
    {
        WindowCalls().clear();
        IMGUITest::TearDown();
    }

    static std::vector<std::string>& WindowCalls()
    {
        static std::vector<std::string> calls;
        return calls;
    }
};

TEST_F(GUIWindowTest, WithoutAWindowListTheWindowCallsFindNothing)
{
    Rectf seen(1.0f, 1.0f, 1.0f, 1.0f);
    AddPanel([&] {
        MoveWindow(State(), 3, Rectf(5.0f, 5.0f, 5.0f, 5.0f));
        seen = GetWindowRect(State(), 3);
    });
    DispatchInput(MakeEvent(kEventMouseDown));
    EXPECT_EQ(seen, Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(GetGUIDispatcher().GetStoredKeyboardState().windowList, nullptr);
}

TEST_F(GUIWindowTest, AMouseDownFocusesTheWindowUnderItAndBringsItToTheFront)
{
    AddWindow(1, Rectf(0.0f, 0.0f, 50.0f, 50.0f), 0);
    AddWindow(2, Rectf(40.0f, 40.0f, 50.0f, 50.0f), 1);
    AddPanel([] {
        if (Current().m_Type == kEventLayout)
        {
            UseWindow(1);
            UseWindow(2);
        }
    });

    // (45, 45) lies in both: the front window takes it.
    DispatchInput(MakeEvent(kEventMouseDown, 45.0f, 45.0f));
    EXPECT_EQ(Windows().focusedWindow, 1);
    EXPECT_EQ(Windows().windows[0]->id, 1);

    // Only window 2 holds (60, 60): it comes to depth 0.
    DispatchInput(MakeEvent(kEventMouseDown, 60.0f, 60.0f));
    EXPECT_EQ(Windows().focusedWindow, 2);
    ASSERT_EQ(Windows().windows.size(), 2u);
    EXPECT_EQ(Windows().windows[0]->id, 2);
    EXPECT_EQ(Windows().windows[0]->depth, 0);
    EXPECT_EQ(Windows().windows[1]->depth, 1);
    // The window ran its callback in its own owner pass, inside the frame's.
    EXPECT_EQ(WindowCalls().back(), "Window 2 nesting 1");

    // A click outside every window leaves none focused.
    DispatchInput(MakeEvent(kEventMouseDown, 200.0f, 200.0f));
    EXPECT_EQ(Windows().focusedWindow, -1);
}

TEST_F(GUIWindowTest, AWindowNotUsedInALayoutPassIsDestroyedAtItsLayoutStep)
{
    AddWindow(1, Rectf(0.0f, 0.0f, 10.0f, 10.0f), 0);
    AddWindow(2, Rectf(20.0f, 0.0f, 10.0f, 10.0f), 1);
    Windows().focusedWindow = 2;
    bool useSecond = true;
    AddPanel([&] {
        if (Current().m_Type != kEventLayout)
            return;
        UseWindow(1);
        if (useSecond)
            UseWindow(2);
    });

    DispatchInput(MakeEvent(kEventKeyDown));
    EXPECT_EQ(Windows().windows.size(), 2u);
    // The layout step ran both windows, front first; then the key went to
    // the focused window.
    EXPECT_EQ(WindowCalls(),
              (std::vector<std::string>{"Window 1 nesting 1", "Window 2 nesting 1", "Window 2 nesting 1"}));

    useSecond = false;
    DispatchInput(MakeEvent(kEventKeyDown));
    ASSERT_EQ(Windows().windows.size(), 1u);
    EXPECT_EQ(Windows().windows[0]->id, 1);
    // The focus went with the window.
    EXPECT_EQ(Windows().focusedWindow, -1);
    // Handles live for one dispatch step: none is left after the dispatch.
    EXPECT_EQ(Windows().windows[0]->callback, 0u);
}

TEST_F(GUIWindowTest, RepaintDrawsWindowsBackToFrontAndMoveWindowChangesOnlyADifferentRectangle)
{
    AddWindow(1, Rectf(0.0f, 0.0f, 10.0f, 10.0f), 0);
    AddWindow(2, Rectf(20.0f, 0.0f, 30.0f, 40.0f), 1);
    AddPanel([] {
        if (Current().m_Type == kEventLayout)
        {
            UseWindow(1);
            UseWindow(2);
        }
    });
    GetGUIDispatcher().Repaint();
    const std::vector<std::string> calls = WindowCalls();
    EXPECT_EQ(m_Console.Text(), "");
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"Window 2 nesting 1", "Window 1 nesting 1"}));

    std::vector<Rectf> seen;
    AddPanel([&] {
        MoveWindow(State(), 2, Rectf(20.0f, 0.0f, 30.0f, 40.0f));
        MoveWindow(State(), 7, Rectf(1.0f, 1.0f, 1.0f, 1.0f));
        seen.push_back(GetWindowRect(State(), 2));
        MoveWindow(State(), 1, Rectf(2.0f, 3.0f, 4.0f, 5.0f));
    });
    DispatchInput(MakeEvent(kEventKeyDown));
    EXPECT_FALSE(Windows().FindWindow(2)->moved);
    EXPECT_TRUE(Windows().FindWindow(1)->moved);
    EXPECT_EQ(Windows().FindWindow(1)->rect, Rectf(2.0f, 3.0f, 4.0f, 5.0f));
    EXPECT_EQ(seen.front(), Rectf(20.0f, 0.0f, 30.0f, 40.0f));
}

TEST_F(GUIWindowTest, UnderAModalWindowTheMouseReachesOnlyIt)
{
    auto modal = std::make_unique<GUIWindowRecord>();
    modal->id = 9;
    modal->rect = Rectf(0.0f, 0.0f, 10.0f, 10.0f);
    modal->used = true;
    Windows().modalWindow = std::move(modal);
    std::vector<int> behaviourSaw;
    AddPanel([&] {
        if (Current().m_Type == kEventLayout)
            UseWindow(9);
        else
            behaviourSaw.push_back(Current().m_Type);
    });
    struct Case
    {
        int type;
        int behaviourSees;
    };
    // The mouse lies outside the modal window, which still takes the event.
    for (const Case& c : {Case{kEventMouseDown, kEventIgnore}, Case{kEventScrollWheel, kEventIgnore},
                          Case{kEventMouseUp, kEventIgnore}, Case{kEventKeyDown, kEventKeyDown}})
    {
        behaviourSaw.clear();
        WindowCalls().clear();
        DispatchInput(MakeEvent(c.type, 50.0f, 50.0f));
        EXPECT_EQ(behaviourSaw, std::vector<int>{c.behaviourSees}) << c.type;
        // Once for the layout pass, once for the event.
        EXPECT_EQ(WindowCalls().size(), 2u) << c.type;
    }
}

TEST_F(GUIWindowTest, AWindowsExitRequestIsSilentAndAnyOtherExceptionIsReportedOnce)
{
    AddWindow(1, Rectf(0.0f, 0.0f, 10.0f, 10.0f), 0);
    Windows().focusedWindow = 1;
    bool exitRequest = true;
    AddPanel([&] {
        if (Current().m_Type != kEventLayout)
            return;
        GUIWindowRecord* window = GetGUIState().m_WindowList->FindWindow(1);
        window->used = true;
        window->ReleaseHandles();
        auto* callback = OrvexEngine::GUIWindowCallback::New(nullptr, [](System::Object*, int32_t) {
            if (Current().m_Type == kEventLayout)
                return;
            Moxtar::Throw(Moxtar::NewException(Moxtar::TypeOf<OrvexEngine::GUIExitRequest>(), u"window exit"_s));
        });
        if (!exitRequest)
            callback = OrvexEngine::GUIWindowCallback::New(nullptr, [](System::Object*, int32_t) {
                if (Current().m_Type != kEventLayout)
                    Moxtar::ThrowInvalidOperation("broken window");
            });
        window->callback = ScriptGCHandleNew(callback);
        window->style = ScriptGCHandleNew(Moxtar::New<OrvexEngine::GUIStyle>());
    });

    // The key goes to the focused window, whose callback raises.
    DispatchInput(MakeEvent(kEventKeyDown));
    EXPECT_EQ(m_Console.Count("window exit"), 0) << m_Console.Text();

    exitRequest = false;
    DispatchInput(MakeEvent(kEventKeyDown));
    EXPECT_EQ(m_Console.Count("broken window"), 1) << m_Console.Text();
}

TEST_F(GUIWindowTest, ANameGoesToTheNextControlAndLeavesTheControlThatHadIt)
{
    int first = 0;
    int second = 0;
    AddPanel([&] {
        State().m_NextControlName = u"ok";
        first = State().GetControlID(1, kFocusKeyboard);
        // A passive control leaves the name for the next one.
        State().m_NextControlName = u"name";
        State().GetControlID(2, kFocusPassive);
        second = State().GetControlID(3, kFocusKeyboard);
    });
    DispatchInput(MakeEvent(kEventKeyDown));
    NamedControlMap& names = *GetGUIDispatcher().GetStoredKeyboardState().namedControls;
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[u"ok"].controlID, first);
    EXPECT_EQ(names[u"name"].controlID, second);
    EXPECT_EQ(names[u"name"].windowID, -1);

    // Naming a control again takes its old name away.
    NameControl(names, u"again", second, 4);
    EXPECT_EQ(names.count(u"name"), 0u);
    EXPECT_EQ(names[u"again"].windowID, 4);
    // The pending name lives for one owner pass.
    EXPECT_FALSE(State().m_NextControlName.has_value());
}
} // namespace
} // namespace IMGUITests
