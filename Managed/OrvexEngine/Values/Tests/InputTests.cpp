#include "Managed/OrvexEngine/Values/Device.h"
#include "Managed/OrvexEngine/Values/Input.h"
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
    RaisedMessage<System::ArgumentException>([] { Input::GetTouch(1); });

    m_Input->SetMousePosition({5, 6});
    EXPECT_EQ(Input::get_mousePosition().y, 6.0f);
    EXPECT_EQ(RaisedMessage<System::ArgumentException>([] { Input::GetMouseButton(7); }),
              "Invalid mouse button index.");

    OrvexEngine::Random::set_seed(0);
    const float first = OrvexEngine::Random::get_value();
    OrvexEngine::Random::set_seed(0);
    EXPECT_EQ(OrvexEngine::Random::get_value(), first);
    EXPECT_EQ(OrvexEngine::Time::get_deltaTime(), m_Time->GetDeltaTime());
    EXPECT_EQ(OrvexEngine::iOS::Device::get_generation(), 0); // no host facts installed
}
} // namespace
