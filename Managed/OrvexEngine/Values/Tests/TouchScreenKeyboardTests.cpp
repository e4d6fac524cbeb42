/*
 * Drives TouchScreenKeyboard against a recording host, which keeps the options, text and flags it
 * receives and supplies the state that the getters report. The tests open keyboards through Open,
 * check both directions of that exchange, and release them with Destroy. The last test covers
 * platform support alone.
 */
#include "Managed/OrvexEngine/Values/TouchScreenKeyboard.h"
#include "Runtime/Scripting/Values/Tests/RecordingKeyboard.h"
#include "Runtime/Scripting/Values/Tests/ScriptValuesTestSupport.h"

namespace
{
using OrvexEngine::TouchScreenKeyboard;

using TouchScreenKeyboardTest = ScriptValuesTest;

TEST_F(TouchScreenKeyboardTest, OpensTheHostKeyboardWithItsOptions)
{
    RecordingKeyboard host;
    TouchScreenKeyboard* keyboard = TouchScreenKeyboard::Open(u"Zo\u00eb"_s, 4, true, false);
    EXPECT_EQ(host.m_Options.keyboardType, 4u);
    EXPECT_TRUE(host.m_Options.autocorrection);
    // The four-argument Open leaves secure and alert off and passes an empty placeholder.
    EXPECT_FALSE(host.m_Options.multiline || host.m_Options.secure || host.m_Options.alert);
    EXPECT_EQ(host.m_Placeholder, "");
    EXPECT_EQ(Moxtar::ToUTF8(keyboard->get_text()), "Zo\xC3\xAB");

    keyboard->set_text(u"abc"_s);
    EXPECT_EQ(host.m_Text, "abc");
    keyboard->set_active(false);
    EXPECT_FALSE(keyboard->get_active());
    // These flags are set on the host, so the getters must fetch them rather than remember
    // anything.
    host.m_Done = host.m_Canceled = true;
    EXPECT_TRUE(keyboard->get_done());
    EXPECT_TRUE(keyboard->get_wasCanceled());
    TouchScreenKeyboard::set_hideInput(true);
    EXPECT_TRUE(host.m_InputHidden);

    // A second keyboard opens while the first still exists, so each object needs its own Destroy.
    TouchScreenKeyboard* full = TouchScreenKeyboard::Open(u""_s, 1, false, true, true, true, u"Name"_s);
    EXPECT_TRUE(host.m_Options.multiline && host.m_Options.secure && host.m_Options.alert);
    EXPECT_EQ(host.m_Placeholder, "Name");
    full->Destroy();
    keyboard->Destroy();
}

TEST_F(TouchScreenKeyboardTest, WithoutItsRecordAKeyboardReadsEmptyAndChangesNothing)
{
    RecordingKeyboard host;
    TouchScreenKeyboard* keyboard = TouchScreenKeyboard::Open(u"text"_s, 0, false, false);
    keyboard->Destroy();
    EXPECT_EQ(keyboard->m_Keyboard, nullptr);
    keyboard->Destroy(); // a second release does nothing
    // Raising the host's flags first shows that the false answers below come from the missing
    // record, not from the host's state.
    host.m_Done = host.m_Canceled = true;
    EXPECT_EQ(Moxtar::ToUTF8(keyboard->get_text()), "");
    EXPECT_FALSE(keyboard->get_active());
    EXPECT_FALSE(keyboard->get_done());
    EXPECT_FALSE(keyboard->get_wasCanceled());
    keyboard->set_text(u"ignored"_s);
    keyboard->set_active(false);
    EXPECT_EQ(host.m_Text, "text");
    EXPECT_TRUE(host.m_Active);
}

TEST_F(TouchScreenKeyboardTest, SupportedOnThisPlatform)
{
    EXPECT_TRUE(TouchScreenKeyboard::get_isSupported());
}
} // namespace
