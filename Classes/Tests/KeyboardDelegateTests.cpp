/*
 * Opens the on-screen keyboard through the host's input calls and checks where its edit view sits,
 * who has the focus and whether input counts as done. The keyboard delegate is one shared
 * instance, so tests that open it repeatedly hide it between rounds. Keyboard movement is
 * simulated by posting the system's frame notification, and rotation by the StartReorientation and
 * FinishReorientation pair. Being active, being done and having the edit view in the view tree are
 * separate states, and the tests check them separately.
 */
#include "Classes/Input/HostInput.h"
#include "Classes/Input/KeyboardDelegate.h"
#include "Classes/Tests/HostTestFixture.h"
#include "Classes/UI/OrvexView.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostTextInput.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The launched host's keyboard, opened and shown as the engine opens it.
class KeyboardDelegateTest : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        Launch();
    }

    // The parameters go in first and Show then uses them; the reference returned is the same
    // delegate on each call.
    static KeyboardDelegate& Open(bool multiline)
    {
        HostKeyboardOpen(0, true, multiline, false, false, "text", "");
        HostKeyboardShow();
        return KeyboardDelegate::Instance();
    }
    // The system keyboard moves to the frame, given in the engine view's coordinates.
    void MoveKeyboard(const HostRect& frame)
    {
        // The info is a local passed by address, so it is valid for observers only while Post
        // runs.
        HostKeyboardInfo info{frame};
        GetDefaultNotificationCenter().Post(kHostKeyboardDidChangeFrameNotification, nullptr, &info);
    }
    double ViewHeight() const { return m_App->GetOrvexView()->GetBounds().height; }
};
} // namespace

TEST_F(KeyboardDelegateTest, AFrameBelowTheViewTakesTheKeyboardDownUnlessItsEditViewHasTheFocus)
{
    for (const bool multiline : {false, true})
    {
        SCOPED_TRACE(multiline);
        KeyboardDelegate& keyboard = Open(multiline);
        const HostRect up = HostKeyboardFrame();
        EXPECT_TRUE(HostKeyboardIsActive());
        EXPECT_NE(keyboard.QueryArea(), HostRect{});

        // 40 points higher than where it was shown, which is still inside the view, so the
        // keyboard has to stay active.
        const HostRect moved{0.0, up.y - 40.0, up.width, up.height};
        MoveKeyboard(moved);
        EXPECT_TRUE(HostKeyboardIsActive());
        // The edit view starts 48 points above the keyboard, and the single-line field moves up
        // further by the status bar's whole points. With the keyboard's top at 400 and a status
        // bar of 20, the text view starts at 352 and the field at 332.
        const double statusBar = multiline ? 0.0 : std::trunc(GetSharedApplication().GetStatusBarHeight());
        EXPECT_EQ(keyboard.GetEditView()->GetFrame().y, moved.y - 48.0 - statusBar);

        // A top edge exactly at the view's height already counts as below the view.
        MoveKeyboard({0.0, ViewHeight(), up.width, up.height});
        EXPECT_EQ(keyboard.QueryArea(), HostRect{}) << "the area is cleared and the input hidden";
        EXPECT_TRUE(keyboard.GetEditView()->IsHidden());
        // The text view is the edit view and keeps the focus; the field's edit
        // view is its toolbar, which never has it.
        EXPECT_EQ(HostKeyboardIsActive(), multiline);
        // The multi-line keyboard is still active here, so it is closed before another round or
        // test opens one.
        HostKeyboardHide();
    }
}

TEST_F(KeyboardDelegateTest, FinishingAMultiLineKeyboardTakesItDown)
{
    KeyboardDelegate& keyboard = Open(true);
    ASSERT_TRUE(keyboard.GetViewToolbar().Tap(HostToolbar::Item::kDone));
    EXPECT_TRUE(HostKeyboardIsDone());
    EXPECT_FALSE(HostKeyboardIsActive());
    EXPECT_EQ(HostGetFirstResponder(), nullptr);
}

TEST_F(KeyboardDelegateTest, AMultiLineInputIsLowerOnDenseScreens)
{
    for (const auto& [dpi, height] : {std::pair{326.0f, 75.0}, {264.0f, 100.0}})
    {
        // Set before the keyboard opens and followed by a hide at the end of the round, so that
        // each height comes from a fresh opening.
        GetFakeEngine().screenDpi = dpi;
        KeyboardDelegate& keyboard = Open(true);
        const HostRect up = HostKeyboardFrame();
        EXPECT_EQ(keyboard.GetEditView()->GetFrame(), (HostRect{0.0, up.y - 48.0, up.width, height})) << dpi;
        HostKeyboardHide();
    }
}

TEST_F(KeyboardDelegateTest, ARotationTakesAnActiveKeyboardDownAndBackInOneTransactionEach)
{
    HostApplication& application = GetSharedApplication();
    // Kept as a base, because the launch may already have committed transactions.
    const int committed = application.GetCommittedTransactions();
    KeyboardDelegate::StartReorientation();
    KeyboardDelegate::FinishReorientation();
    EXPECT_EQ(application.GetCommittedTransactions(), committed) << "no keyboard up, nothing to do";

    KeyboardDelegate& keyboard = Open(false);
    KeyboardDelegate::StartReorientation();
    EXPECT_EQ(HostGetFirstResponder(), nullptr);
    // The edit view leaves the view tree and is not merely hidden, so the rebuild of the engine
    // view happens without it.
    EXPECT_EQ(keyboard.GetEditView()->GetSuperview(), nullptr);
    EXPECT_EQ(application.GetCommittedTransactions(), committed + 1);
    KeyboardDelegate::FinishReorientation();
    EXPECT_EQ(HostGetFirstResponder(), &keyboard.GetTextField());
    EXPECT_EQ(keyboard.GetEditView()->GetSuperview(), m_App->GetOrvexView());
    EXPECT_EQ(application.GetCommittedTransactions(), committed + 2);
    // Both halves have closed the transaction they opened.
    EXPECT_EQ(application.GetTransactionDepth(), 0);
    KeyboardDelegate::FinishReorientation();
    EXPECT_EQ(application.GetCommittedTransactions(), committed + 2) << "once back, it stays";

    // The interface turning, as the application controller turns it.
    m_App->OrientInterface(3);
    // OrientInterface runs both halves itself: the focus is back on the same field without a call
    // from here.
    EXPECT_EQ(HostGetFirstResponder(), &keyboard.GetTextField());
    EXPECT_FALSE(HostKeyboardIsDone()) << "taken down for the rotation, not finished";
}
