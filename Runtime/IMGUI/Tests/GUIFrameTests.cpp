/*
 * Drives whole GUI frames through the dispatcher and checks what they leave behind in the event
 * queue, the control IDs, the keyboard focus and the script calls. AddPanel registers a callback
 * that stands in for OnGUI, and an event goes in through the queue, through DispatchInput or as a
 * repaint. A panel reads the pass it is in from Current().m_Type and takes an event by setting
 * that to kEventUsed. Input runs a panel twice, for layout and then for the event, so panels that
 * collect IDs clear their lists first.
 */
#include "Managed/OrvexEngine/GUI.h"
#include "Managed/OrvexEngine/GUISkin.h"
#include "Platform/Moxtar/Runtime.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/IMGUI/Tests/IMGUITestFixture.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Player/Input/InputManager.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace IMGUITests
{
namespace
{
constexpr int kHintA = 100;
constexpr int kHintB = 200;

int Count(const std::vector<std::string>& calls, const char* name)
{
    return int(std::count(calls.begin(), calls.end(), name));
}

// Carries the key as a character alone; the key code keeps the record's default, so the focus
// tests below go by character.
InputEvent KeyDown(uint16_t character, int modifiers = 0)
{
    InputEvent event;
    event.m_Type = kEventKeyDown;
    event.m_Character = character;
    event.m_Modifiers = modifiers;
    return event;
}

TEST_F(IMGUITest, WithoutGUIBehavioursTheFrameOnlyCopiesEventsAndLeavesTheQueueAlone)
{
    GUIEventManager& queue = GetGUIEventManager();
    queue.QueueEvent(MakeEvent(kEventMouseDown, 5.0f, 5.0f));
    queue.QueueEvent(MakeEvent(kEventMouseMove, 6.0f, 6.0f));
    GetGUIDispatcher().ProcessQueuedEvents();
    GetGUIDispatcher().Repaint();
    // With no GUI to use them, both events are still queued after being dispatched.
    EXPECT_EQ(queue.GetEventCount(), 2u);
    EXPECT_FALSE(GetGUIDispatcher().HadMouse());
    EXPECT_TRUE(ScriptCalls().empty());
    // The dispatched event reached the script side's master event.
    EXPECT_EQ(Current().m_Type, kEventRepaint);
    // The repaint shows the mouse where the last queued event, the move to (6, 6), put it.
    EXPECT_EQ(Current().m_MousePosition, Vector2f(6.0f, 6.0f));
}

// The frame's repaint hook clears the input manager's GUI input flag before it repaints.
TEST_F(IMGUITest, TheRepaintHookClearsTheGUIInputFlagAndRepaints)
{
    ScopedObject<InputManager> input;
    SetManagerPtrInContext(ManagerContext::kInputManager, input.object);
    input->SetGUIInputFlag(true);
    // Starts from another type, so finding a repaint afterwards shows that the hook dispatched
    // one.
    Current().m_Type = kEventKeyDown;
    GetPlayerLoopHooks().IMGUIRepaintHook();
    // Taken out while input is still in scope, so the context doesn't keep a pointer beyond the
    // object's use here.
    SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
    EXPECT_FALSE(input->GetGUIInputFlag());
    EXPECT_EQ(Current().m_Type, kEventRepaint);
}

TEST_F(IMGUITest, TheInputStepStampsButtonsAndKeyDownsWithTheRealTime)
{
    GUIEventManager& queue = GetGUIEventManager();
    GUIDispatcher& dispatcher = GetGUIDispatcher();
    m_Frames.Run(0.25);
    queue.QueueEvent(MakeEvent(kEventMouseMove));
    queue.QueueEvent(MakeEvent(kEventKeyUp));
    queue.QueueEvent(MakeEvent(kEventScrollWheel));
    dispatcher.ProcessQueuedEvents();
    // A frame has run, yet a move, a key up and a wheel leave the stamp at 0.
    EXPECT_EQ(dispatcher.GetLastInputTime(), 0.0f);
    for (int type : {kEventMouseDown, kEventMouseUp, kEventKeyDown})
    {
        // Unused events stay queued, so without this the event from the round before would be
        // dispatched again and could set the stamp in place of the type being checked.
        queue.Clear();
        m_Frames.Run(0.25);
        const float now = float(GetTimeManager().GetRealtimeSinceStartup());
        ASSERT_GT(now, 0.0f);
        queue.QueueEvent(MakeEvent(type));
        dispatcher.ProcessQueuedEvents();
        EXPECT_EQ(dispatcher.GetLastInputTime(), now) << type;
    }
    queue.Clear();
}

TEST_F(IMGUITest, UsedEventsLeaveTheQueueWhileMouseMovesAndUnusedOnesStay)
{
    std::vector<int> seen;
    // The script side's begin activates the pass's skin, its end clears the
    // shared temporary contents.
    OrvexEngine::GUISkin::s_ActivatedCallback =
        OrvexEngine::GUISkinChangedCallback::New(nullptr, [](System::Object*) { ScriptCalls().push_back("BeginGUI"); });
    // Uses key downs and leaves the mouse down alone. During layout the type is kEventLayout, so a
    // key is taken only in the second pass of its dispatch.
    AddPanel([&] {
        seen.push_back(Current().m_Type);
        OrvexEngine::GUIContent::TempText(u"kept until the pass ends"_s);
        if (Current().m_Type == kEventKeyDown)
            Current().m_Type = kEventUsed;
    });
    GUIEventManager& queue = GetGUIEventManager();
    queue.QueueEvent(KeyDown('x'));
    queue.QueueEvent(MakeEvent(kEventMouseMove));
    queue.QueueEvent(MakeEvent(kEventMouseDown));
    queue.QueueEvent(KeyDown('y'));
    GetGUIDispatcher().ProcessQueuedEvents();
    // Each dispatch is a layout pass, then the event; mouse moves never come.
    EXPECT_EQ(seen, (std::vector<int>{kEventLayout, kEventKeyDown, kEventLayout, kEventMouseDown, kEventLayout,
                                      kEventKeyDown}));
    // The keys x and y have left from the two ends of the queue, and the events between them keep
    // their order.
    ASSERT_EQ(queue.GetEventCount(), 2u);
    EXPECT_EQ(queue.GetEvent(0).m_Type, kEventMouseMove);
    EXPECT_EQ(queue.GetEvent(1).m_Type, kEventMouseDown);
    // Every owner pass is framed by the script side's begin and end.
    EXPECT_EQ(Count(ScriptCalls(), "BeginGUI"), 6);
    // Each pass set this text, so null here means the end of the last pass cleared it.
    EXPECT_EQ(OrvexEngine::GUIContent::s_TempText->m_Text, nullptr);
}

TEST_F(IMGUITest, ControlsKeepTheirIDsByPlaceInTheSequenceOfHints)
{
    std::vector<int> ids;
    // Counts the requests with hint A in a pass. The first loop already makes two, so the second
    // loop adds a call only from 3 on.
    int repeats = 2;
    AddPanel([&] {
        ids.clear();
        for (int hint : {kHintA, kHintB, kHintA})
            ids.push_back(State().GetControlID(hint, kFocusNative));
        for (int i = 2; i < repeats; ++i)
            ids.push_back(State().GetControlID(kHintA, kFocusNative));
    });
    DispatchInput(MakeEvent(kEventMouseDown));
    const std::vector<int> first = ids;
    EXPECT_EQ(std::set<int>(first.begin(), first.end()).size(), 3u);
    GetGUIDispatcher().Repaint();
    EXPECT_EQ(ids, first);

    // A third A in one event appends a fourth record with a new ID.
    repeats = 3;
    DispatchInput(MakeEvent(kEventMouseDown));
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 3), first);
    EXPECT_GT(ids[3], *std::max_element(first.begin(), first.end()));
    repeats = 2;
    // Back at three requests, the controls get their first IDs again: the extra record doesn't
    // shift the ones before it.
    GetGUIDispatcher().Repaint();
    EXPECT_EQ(ids, first);
}

TEST_F(IMGUITest, ControlIDsOutsideAnOwnerComeFromTheSharedCounterAndAUsedEventGivesMinusOne)
{
    // No panel is running, so there is no earlier record to match, and the same hint asked twice
    // gives n and then n + 1.
    const int shared = State().GetControlID(kHintA, kFocusNative);
    EXPECT_EQ(State().GetControlID(kHintA, kFocusNative), shared + 1);
    int idWhileUsed = 0;
    AddPanel([&] {
        if (Current().m_Type != kEventMouseDown)
            return;
        // Marked as used before the ID is requested. The layout pass has returned early, so the -1
        // can come only from this request.
        Current().m_Type = kEventUsed;
        idWhileUsed = State().GetControlID(kHintA, kFocusKeyboard);
    });
    EXPECT_EQ(DispatchInput(MakeEvent(kEventMouseDown)), kEventUsed);
    EXPECT_EQ(idWhileUsed, -1);
}

TEST_F(IMGUITest, TabMovesTheKeyboardAcrossOwnersWrappingAndBackWithShiftAndAClickNobodyTakesClearsIt)
{
    // The focusable controls form a ring of three: two in the first panel, with a native one
    // between them that is skipped, then one in the second.
    std::vector<int> firstIDs;
    std::vector<int> secondIDs;
    AddPanel([&] {
        firstIDs.clear();
        firstIDs.push_back(State().GetControlID(kHintA, kFocusKeyboard));
        // A button-like control never takes the keyboard.
        State().GetControlID(kHintB, kFocusNative);
        firstIDs.push_back(State().GetControlID(kHintA, kFocusKeyboard));
    });
    AddPanel([&] {
        secondIDs.clear();
        secondIDs.push_back(State().GetControlID(kHintA, kFocusKeyboard));
    });
    // Repaints before reading, so each check sees the focus as it stands after a further pass over
    // both panels.
    const auto keyboard = [&] {
        GetGUIDispatcher().Repaint();
        return State().m_KeyboardControl;
    };
    DispatchInput(KeyDown(9));
    EXPECT_EQ(keyboard(), firstIDs[0]);
    // Character 25 without a modifier goes forward just as 9 does; the direction follows the shift
    // modifier, not the character.
    DispatchInput(KeyDown(25));
    EXPECT_EQ(keyboard(), firstIDs[1]);
    DispatchInput(KeyDown(9));
    EXPECT_EQ(keyboard(), secondIDs[0]);
    // Past the last focusable control it wraps to the first owner's first.
    DispatchInput(KeyDown(9));
    EXPECT_EQ(keyboard(), firstIDs[0]);
    // Modifier bit 0 goes back, wrapping to the last owner's last.
    DispatchInput(KeyDown(9, kModifierShift));
    EXPECT_EQ(keyboard(), secondIDs[0]);
    DispatchInput(KeyDown(9, kModifierShift));
    EXPECT_EQ(keyboard(), firstIDs[1]);

    // Neither panel uses the click, so the focus falls to 0, the value for no control.
    DispatchInput(MakeEvent(kEventMouseDown));
    EXPECT_EQ(keyboard(), 0);
}

TEST_F(IMGUITest, NextKeyboardControlWithoutFocusableControlsIsZero)
{
    GUIOwnerState empty;
    // All four links at -1 describe an owner without focusable controls. The answer must be 0 in
    // both directions, not the -1 of the links.
    empty.first = empty.last = empty.previous = empty.next = -1;
    GUIOwnerState* owners[] = {&empty};
    EXPECT_EQ(GUIDispatcher::NextKeyboardControl(owners, true), 0);
    EXPECT_EQ(GUIDispatcher::NextKeyboardControl(owners, false), 0);
}

TEST_F(IMGUITest, AUsedClickMarksTheMouseAsOverTheGUIAndTellsTheScripts)
{
    AddPanel([&] {
        if (Current().m_Type == kEventMouseDown)
            Current().m_Type = kEventUsed;
    });
    DispatchInput(MakeEvent(kEventMouseDown));
    EXPECT_TRUE(GetGUIDispatcher().HadMouse());
    // The scripts are told once for the used click; the repaint below, which the panel doesn't
    // use, adds no second call.
    EXPECT_EQ(Count(ScriptCalls(), "SetMouseMoved"), 1);
    // A repaint starts over: nothing drew under the mouse.
    GetGUIDispatcher().Repaint();
    EXPECT_FALSE(GetGUIDispatcher().HadMouse());
    EXPECT_EQ(Count(ScriptCalls(), "SetMouseMoved"), 1);
}

TEST_F(IMGUITest, AnExceptionInOnGUIIsReportedAndTheOwnerAndClipStackEnd)
{
    int laterRuns = 0;
    AddPanel([&] {
        // The throw on the next line leaves before any Pop, so the frame has to take this clip off
        // the stack itself.
        State().m_ClipStack.Push(Current(), Rectf(0, 0, 10, 10), Vector2f(), Vector2f(), false);
        Moxtar::ThrowInvalidOperation("broken GUI");
    });
    AddPanel([&] { ++laterRuns; });
    // An exception doesn't count as using the event, so its type comes back unchanged.
    EXPECT_EQ(DispatchInput(MakeEvent(kEventMouseDown)), kEventMouseDown);
    EXPECT_EQ(State().m_GUINesting, 0);
    EXPECT_EQ(State().m_ClipStack.GetCount(), 0u);
    // The pass after the failing one still runs, layout and event.
    EXPECT_EQ(laterRuns, 2);
    const std::string log = m_Console.Text();
    // Once a pass (layout and event): by the GUI frame, not also by the
    // invocation that ran OnGUI.
    EXPECT_EQ(m_Console.Count("broken GUI"), 2) << log;
    // The clip left behind by the throw must not be reported as an unbalanced stack on top of the
    // exception.
    EXPECT_EQ(log.find("GUIClips"), std::string::npos) << log;
}
// Writes to stderr because that is the stream EXPECT_DEATH matches its pattern against.
void ReportUnhandled(System::Object*, System::Object*, System::Exception* exception)
{
    std::fprintf(stderr, "unhandled %s\n", ScriptClassName(ScriptObjectClass(exception)));
}

// OnGUI runs as every script call the engine makes: with script exceptions
// fatal, its exception reaches the unhandled-exception handlers and ends the
// process, before the GUI could judge it.
TEST_F(IMGUITest, WithScriptExceptionsFatalAnExceptionInOnGUIEndsTheProcess)
{
    AddPanel([] { Moxtar::ThrowInvalidOperation("broken GUI"); });
    // The statement runs in a child process, so the handler and the fatal flag set inside it don't
    // carry over to the tests that run after this one.
    EXPECT_DEATH(
        {
            Moxtar::AddUnhandledExceptionHandler(Moxtar::UnhandledExceptionHandler::New(nullptr, ReportUnhandled));
            ScriptExceptionsAreFatal = true;
            DispatchInput(MakeEvent(kEventMouseDown));
        },
        "unhandled InvalidOperationException");
}
} // namespace
} // namespace IMGUITests
