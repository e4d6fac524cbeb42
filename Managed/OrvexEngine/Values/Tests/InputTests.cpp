/*
 * Drives the script-facing input, random, time and device calls from state placed in the fixture's
 * native managers. Touches come from an installed list, while the mouse, axes and keys go through
 * the input manager. Button edges depend on order: set the key, process input, read, then end the
 * frame.
 */
#include "Managed/OrvexEngine/Values/Device.h"
#include "Managed/OrvexEngine/Values/Input.h"
#include "Runtime/Player/Input/KeyNames.h"
#include "Runtime/Scripting/Values/Tests/ScriptValuesTestSupport.h"

namespace
{
using OrvexEngine::Input;

using InputTest = ScriptValuesTest;

TEST_F(InputTest, ScriptSideReadsTouchesMouseClockAndDevice)
{
    ListedTouches touches;
    touches.m_Touches.push_back({4, {10, 20}, {10, 1116}, {1, 2}, 0.0f, 2, 3, 1.0f, 1.0f});
    EXPECT_EQ(Input::get_touchCount(), 1);
    const OrvexEngine::Touch touch = Input::GetTouch(0);
    EXPECT_EQ(touch.get_fingerId(), 4);
    EXPECT_EQ(touch.get_position().y, 20.0f);
    EXPECT_EQ(touch.get_phase(), 3);
    EXPECT_EQ(touch.tapCount, 2);
    // With one touch listed only index 0 exists, so index 1 is already out of range.
    RaisedMessage<System::ArgumentException>([] { Input::GetTouch(1); });

    m_Input->SetMousePosition({5, 6});
    EXPECT_EQ(Input::get_mousePosition().y, 6.0f);
    EXPECT_EQ(RaisedMessage<System::ArgumentException>([] { Input::GetMouseButton(7); }),
              "Invalid mouse button index.");

    OrvexEngine::Random::set_seed(0);
    const float first = OrvexEngine::Random::get_value();
    // Setting the same seed restarts the sequence, so its first value repeats exactly.
    OrvexEngine::Random::set_seed(0);
    EXPECT_EQ(OrvexEngine::Random::get_value(), first);
    EXPECT_EQ(OrvexEngine::Time::get_deltaTime(), m_Time->GetDeltaTime());
    EXPECT_EQ(OrvexEngine::iOS::Device::get_generation(), 0); // no host facts installed
}
} // namespace

namespace
{
// Two axes share the name "Aim": the raw value of the larger magnitude wins.
TEST_F(InputTest, VirtualAxesAndButtonsAreReadByName)
{
    m_Input->GetAxes().clear();
    for (const char* key : {"a", "b"})
    {
        InputAxis& axis = m_Input->GetAxes().emplace_back(EngineString("Aim"));
        axis.negativeButton = StringToKey(key);
    }
    m_Input->GetAxes()[1].positiveButton = StringToKey("c");
    m_Input->SetKeyState(StringToKey("b"), true);
    m_Input->ProcessInput(1.0f / 60.0f);

    // Only the key b is down, so the first axis reads 0 and the second -1; the answer is -1 even
    // though 0 is the greater number.
    EXPECT_EQ(Input::GetAxisRaw(u"Aim"_s), -1.0f);
    // A negative button alone is enough to count as the named button going down.
    EXPECT_TRUE(Input::GetButtonDown(u"Aim"_s));
    EXPECT_EQ(Input::GetAxisRaw(u"Nothing"_s), 0.0f);
    EXPECT_FALSE(Input::GetButtonDown(u"Nothing"_s));
    m_Input->InputEndFrame();
    EXPECT_FALSE(Input::GetButtonDown(u"Aim"_s)) << "only in the frame it went down";

    Input::set_imeCompositionMode(OrvexEngine::IMECompositionMode::On);
    EXPECT_EQ(m_Input->GetIMECompositionMode(), 1);
}
} // namespace
