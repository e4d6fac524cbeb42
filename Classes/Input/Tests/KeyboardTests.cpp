/*
 * Checks the on-screen keyboard from the script's call down to the host's delegate: the text and
 * flags a script reads back, when the keyboard appears, and where its field lies. Each test opens
 * a keyboard with TouchScreenKeyboard::Open, which just queues the request, and then calls
 * EngineShowDeferredKeyboard in place of the display-link tick that shows it. Typing, toolbar taps
 * and scene loads follow, and the script object is destroyed at the end. The delegate is a shared
 * instance, so the fixture releases it between tests.
 */
#include "Classes/Engine/EngineKeyboard.h"
#include "Classes/Input/HostInput.h"
#include "Classes/Input/KeyboardDelegate.h"
#include "Classes/Input/Tests/InputTestSupport.h"
#include "Managed/OrvexEngine/Values/TouchScreenKeyboard.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Moxtar/Runtime.h"
#include "Platform/Moxtar/String.h"
#include "Runtime/Player/Loading/SceneManager.h"

namespace
{
using OrvexEngine::TouchScreenKeyboard;

// Scripts open keyboards through the engine's keyboard; the host's delegate
// shows them over the key window.
class KeyboardTest : public InputTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, as it creates the key window that keyboards are shown
        // over.
        InputTest::SetUp();
        Moxtar::InitializeRuntime("Keyboard");
        InstallEngineKeyboard();
        GetDefaultNotificationCenter().AddObserver(this, kHostKeyboardDidShowNotification,
                                                   [this](const HostNotification&) { ++m_Shown; });
    }
    void TearDown() override
    {
        // The observer's callback captures this fixture, so it has to go before the fixture does.
        GetDefaultNotificationCenter().RemoveObserver(this);
        UninstallEngineKeyboard();
        KeyboardDelegate::Release();
        InputTest::TearDown();
    }

    // Counts the did-show notifications, which tells one showing from two.
    int m_Shown = 0;
};
} // namespace

TEST_F(KeyboardTest, CancelingAnswersTheOpeningTextAndDoneTheTyped)
{
    TouchScreenKeyboard* keyboard = TouchScreenKeyboard::Open(u"hello"_s, 0, true, false);
    EngineShowDeferredKeyboard();
    EXPECT_TRUE(keyboard->get_active());
    HostTypeText(" world");
    EXPECT_EQ(Moxtar::ToUTF8(keyboard->get_text()), "hello world");
    ASSERT_TRUE(KeyboardDelegate::Instance().GetFieldToolbar().Tap(HostToolbar::Item::kCancel));
    // Cancelling also counts as done, so a script has to read wasCanceled to tell the two endings
    // apart.
    EXPECT_TRUE(keyboard->get_done());
    EXPECT_TRUE(keyboard->get_wasCanceled());
    EXPECT_FALSE(keyboard->get_active());
    EXPECT_EQ(Moxtar::ToUTF8(keyboard->get_text()), "hello");
    keyboard->Destroy();

    keyboard = TouchScreenKeyboard::Open(u"a"_s, 0, true, false);
    EngineShowDeferredKeyboard();
    // The newline ends the input and does not become part of the text: "a" and "b" give "ab".
    HostTypeText("b\n");
    EXPECT_TRUE(keyboard->get_done()) << "the return key finishes a single-line keyboard";
    EXPECT_FALSE(keyboard->get_wasCanceled());
    EXPECT_EQ(Moxtar::ToUTF8(keyboard->get_text()), "ab");
    keyboard->Destroy();
}

TEST_F(KeyboardTest, AKeyboardOpenedTwiceBeforeTheNextTickIsShownOnceThere)
{
    TouchScreenKeyboard* first = TouchScreenKeyboard::Open(u"first"_s, 0, true, false);
    TouchScreenKeyboard* second = TouchScreenKeyboard::Open(u"second"_s, 0, true, true);
    EXPECT_EQ(m_Shown, 0) << "not before the display-link tick";
    EngineShowDeferredKeyboard();
    // The first tick used up the request, so this one shows nothing and the count stays at 1.
    EngineShowDeferredKeyboard();
    EXPECT_EQ(m_Shown, 1);
    EXPECT_TRUE(KeyboardDelegate::Instance().GetTextView().IsFirstResponder()) << "the second, multi-line one";
    EXPECT_EQ(Moxtar::ToUTF8(second->get_text()), "second");
    first->Destroy();
    second->Destroy();
}

TEST_F(KeyboardTest, HiddenInputHidesTheFieldOfTextKeyboardsButNotOfNumberPads)
{
    TouchScreenKeyboard::set_hideInput(true);
    struct Case
    {
        int32_t type;
        bool hidden;
        long returnKey;
    };
    // Type 0 comes last on purpose: it leaves a keyboard with a hidden field, which the checks
    // after the loop start from.
    for (const Case& c : {Case{7, true, 9}, Case{4, false, 0}, Case{0, true, 9}})
    {
        SCOPED_TRACE(c.type);
        TouchScreenKeyboard* opened = TouchScreenKeyboard::Open(u""_s, c.type, true, false);
        EngineShowDeferredKeyboard();
        KeyboardDelegate& delegate = KeyboardDelegate::Instance();
        EXPECT_EQ(delegate.IsInputHidden(), c.hidden);
        EXPECT_EQ(delegate.GetEditView()->IsHidden(), c.hidden);
        // The expected return key goes with the field's visibility: 9 for the two hidden cases and
        // 0 for the visible one.
        EXPECT_EQ(delegate.GetTextField().GetReturnKeyType(), c.returnKey);
        EXPECT_EQ(delegate.GetTextField().GetKeyboardType(), c.type);
        opened->Destroy();
    }
    KeyboardDelegate& delegate = KeyboardDelegate::Instance();
    const HostRect keyboard = HostKeyboardFrame();
    // Queried while the field is still hidden, so the area has to equal the keyboard's frame
    // exactly.
    EXPECT_EQ(delegate.QueryArea(), keyboard) << "a hidden field adds nothing to the keyboard's area";
    TouchScreenKeyboard::set_hideInput(false);
    EXPECT_FALSE(delegate.IsInputHidden()) << "an active keyboard takes the request at once";
    // The 48-point bar sits 20 points above the keyboard's top edge and spans the 256-point
    // window.
    EXPECT_EQ(delegate.GetEditView()->GetFrame(), (HostRect{0.0, keyboard.y - 48.0 - 20.0, 256.0, 48.0}));
    // The toolbar's other parts take 154 of the 256 points, which leaves 102 for the text field.
    EXPECT_EQ(delegate.GetTextField().GetFrame().width, 256.0 - 154.0);
}

TEST_F(KeyboardTest, ASingleSceneLoadHidesTheKeyboard)
{
    TouchScreenKeyboard* keyboard = TouchScreenKeyboard::Open(u"x"_s, 0, true, false);
    EngineShowDeferredKeyboard();
    // Runs the callbacks of a single-scene load directly, so no scene is needed.
    GetSingleSceneIntegratingCallbacks().Invoke();
    EXPECT_FALSE(keyboard->get_active());
    EXPECT_TRUE(keyboard->get_done());
    // The field must also give up the host's focus; otherwise later typing would still go to it.
    EXPECT_EQ(HostGetFirstResponder(), nullptr);
    keyboard->Destroy();
}

TEST_F(KeyboardTest, TouchesOnTheKeyboardsToolbarsNeverReachTheTracker)
{
    TouchScreenKeyboard* keyboard = TouchScreenKeyboard::Open(u""_s, 0, true, false);
    EngineShowDeferredKeyboard();
    KeyboardDelegate& delegate = KeyboardDelegate::Instance();
    // Placed inside the engine view, whose touches feed the tracker.
    m_View->AddSubview(delegate.GetEditView());
    const HostRect bar = delegate.GetEditView()->GetFrame();
    m_Screen.Touch(1, kHostTouchBegan, {bar.x + 300.0, bar.y + 10.0}, 1.0);
    EXPECT_TRUE(Frame().empty());
    m_Screen.CancelAll(2.0);
    keyboard->Destroy();
}
