/*
 * Looks up natives by their script names, calls them through typed pointers and compares the
 * results with state the test has set. The fixture supplies fresh managers, while ListedTouches
 * and FixedDeviceFacts install themselves for as long as they live. The random generator is global
 * and not reset by the fixture, so the random tests set its state before they draw from it.
 */
#include "Runtime/Core/Math/Random.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Scripting/Values/DeviceFacts.h"
#include "Runtime/Scripting/Values/Tests/ScriptValuesTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <bit>

namespace
{
template<class F>
F Native(const char* name)
{
    const void* native = ResolveInternalCall(name);
    EXPECT_NE(native, nullptr) << name;
    // The cast is unchecked, so F must match the native's real signature. EXPECT_NE does not stop
    // the test: an unknown name records a failure and null is returned.
    return reinterpret_cast<F>(native);
}

// Key code of mouse button 0. Button n is kMouse0 + n, so button 6 is key 329.
constexpr int kMouse0 = 323;

using ServiceCallsTest = ScriptValuesTest;

TEST_F(ServiceCallsTest, MouseButtonsReadTheirKeySets)
{
    auto held = Native<bool (*)(int32_t)>("OrvexEngine.Input::GetMouseButton(System.Int32)");
    auto down = Native<bool (*)(int32_t)>("OrvexEngine.Input::GetMouseButtonDown(System.Int32)");
    auto up = Native<bool (*)(int32_t)>("OrvexEngine.Input::GetMouseButtonUp(System.Int32)");

    // Pressed and released within one frame: still held for that frame.
    m_Input->SetKeyState(kMouse0 + 6, true);
    m_Input->SetKeyState(kMouse0 + 6, false);
    EXPECT_TRUE(held(6));
    EXPECT_TRUE(down(6));
    EXPECT_TRUE(up(6));
    EXPECT_FALSE(held(0));

    m_Input->SetKeyState(kMouse0 + 1, true);
    EXPECT_TRUE(held(1));
    EXPECT_FALSE(up(1));
}

TEST_F(ServiceCallsTest, MouseButtonsOutsideZeroToSixRaise)
{
    // These names have no parameter list, while the test above adds (System.Int32); the lookup has
    // to accept both forms.
    for (const char* name : {"OrvexEngine.Input::GetMouseButton", "OrvexEngine.Input::GetMouseButtonDown",
                             "OrvexEngine.Input::GetMouseButtonUp"})
        for (int32_t button : {7, -1})
        {
            auto call = Native<bool (*)(int32_t)>(name);
            EXPECT_EQ(RaisedMessage<System::ArgumentException>([&] { call(button); }), "Invalid mouse button index.")
                << name << " " << button;
        }
}

TEST_F(ServiceCallsTest, MouseAndCompositionState)
{
    m_Input->SetMousePosition({12.5f, 40.0f});
    m_Input->SetScrollDelta({0.0f, -3.0f});
    m_Input->SetCompositionString("ab\xC3\xA9");

    // Starts at 9 in each component, so the check on z shows that the native writes 0 there and
    // does not leave it untouched.
    Vector3f position(9.0f, 9.0f, 9.0f);
    Native<void (*)(Vector3f&)>("OrvexEngine.Input::INTERNAL_get_mousePosition")(position);
    EXPECT_EQ(position, Vector3f(12.5f, 40.0f, 0.0f));
    Vector2f scroll;
    Native<void (*)(Vector2f&)>("OrvexEngine.Input::INTERNAL_get_mouseScrollDelta")(scroll);
    EXPECT_EQ(scroll.y, -3.0f);
    EXPECT_FALSE(Native<bool (*)()>("OrvexEngine.Input::get_mousePresent")());
    EXPECT_EQ(Moxtar::ToUTF8(Native<System::String* (*)()>("OrvexEngine.Input::get_compositionString")()),
              "ab\xC3\xA9");
    // Made with its length: a zero byte inside the text does not end it.
    m_Input->SetCompositionString(EngineString("a\0b", 3));
    // The expected text needs its length of 3 as well; built from the literal alone it would end
    // after "a".
    EXPECT_EQ(Moxtar::ToUTF8(Native<System::String* (*)()>("OrvexEngine.Input::get_compositionString")()),
              std::string("a\0b", 3));

    Native<void (*)(int32_t)>("OrvexEngine.Input::set_imeCompositionMode")(2);
    EXPECT_EQ(m_Input->GetIMECompositionMode(), 2);
    Native<void (*)(const Vector2f&)>("OrvexEngine.Input::INTERNAL_set_compositionCursorPos")(Vector2f{3.0f, 4.0f});
    EXPECT_EQ(m_Input->GetCompositionCursorPos().x, 3.0f);
    EXPECT_EQ(m_Input->GetCompositionCursorPos().y, 4.0f);
}

TEST_F(ServiceCallsTest, TouchesComeFromTheTouchSourceByIndex)
{
    auto count = Native<int32_t (*)()>("OrvexEngine.Input::get_touchCount()");
    auto touch = Native<TouchRecord (*)(int32_t)>("OrvexEngine.Input::GetTouch(System.Int32)");
    EXPECT_EQ(count(), 0);

    ListedTouches touches;
    // In both records position.y and rawPosition.y add up to 1136 (20 + 1116 and 60 + 1076),
    // because one counts from the bottom and the other from the top.
    touches.m_Touches.push_back({3, {10, 20}, {10, 1116}, {0, 0}, 0.0f, 1, 0, 1.0f, 1.0f});
    touches.m_Touches.push_back({7, {50, 60}, {50, 1076}, {2, -1}, 0.016f, 1, 1, 0.5f, 6.0f});
    EXPECT_EQ(count(), 2);
    const TouchRecord second = touch(1);
    EXPECT_EQ(second.fingerId, 7);
    EXPECT_EQ(second.deltaPosition, Vector2f(2, -1));
    EXPECT_EQ(second.maximumPossiblePressure, 6.0f);

    // ListedTouches does no range check, so the native has to refuse 2, the first index past the
    // end, and -1 before it asks the source.
    for (int32_t index : {2, -1})
        EXPECT_EQ(RaisedMessage<System::ArgumentException>([&] { touch(index); }), "Index out of bounds.") << index;
    // Index 0 is valid, so this exception comes from GetTouch returning false; its class and
    // message differ from those for a bad index.
    touches.m_CopyFails = true;
    EXPECT_EQ(RaisedMessage<OrvexEngine::OrvexException>([&] { touch(0); }), "Internal error.");

    auto mousePresent = Native<bool (*)()>("OrvexEngine.Input::get_mousePresent");
    touches.m_MousePresent = true;
    EXPECT_TRUE(mousePresent()) << "the touch source answers the mouse-present query";
}

TEST_F(ServiceCallsTest, SeedingFillsTheStateByTheFixedRule)
{
    auto setSeed = Native<void (*)(int32_t)>("OrvexEngine.Random::set_seed");
    auto value = Native<float (*)()>("OrvexEngine.Random::get_value");

    setSeed(0);
    const Rand& state = GetGlobalRandom();
    EXPECT_EQ(state.x, 0u);
    EXPECT_EQ(state.y, 1u);
    // Each word is the one before times 1812433253 plus 1, modulo 2^32: 0 gives 1, 1 gives
    // 1812433254, and that gives 1900727103.
    EXPECT_EQ(state.z, 1812433254u);
    EXPECT_EQ(state.w, 1900727103u);

    // The first value from that state, by the xorshift step.
    uint32_t t = 0u ^ (0u << 11);
    // With x at 0, t stays 0, and the next word is just w ^ (w >> 19), here 1900727103 ^ 3625.
    t ^= t >> 8;
    const uint32_t next = t ^ 1900727103u ^ (1900727103u >> 19);
    // 0x34000001 is the bit pattern of the float just above 2^-23. Scaled by 2^-23 itself, the
    // largest 23-bit value would give 1 - 2^-23; with this factor it rounds to exactly 1.0.
    EXPECT_EQ(value(), static_cast<float>(next & 0x7FFFFF) * std::bit_cast<float>(0x34000001u));

    setSeed(-7);
    // A braced list is evaluated left to right, so the array holds the values in the order they
    // were drawn.
    const float first[3] = {value(), value(), value()};
    setSeed(-7);
    for (float expected : first)
        EXPECT_EQ(value(), expected);
}

TEST_F(ServiceCallsTest, RandomValuesReachBothEnds)
{
    auto value = Native<float (*)()>("OrvexEngine.Random::get_value");
    Rand& state = GetGlobalRandom();
    // With word 0 zero the next word is w ^ (w >> 19): zero, then all 23 low bits set.
    state.x = state.y = state.z = state.w = 0;
    EXPECT_EQ(value(), 0.0f);
    state.x = 0;
    // 0x7FFFF0 >> 19 is 0xF, which fills the four clear low bits: the next word is 0x7FFFFF, and
    // that scales to 1.0.
    state.w = 0x7FFFF0;
    EXPECT_EQ(value(), 1.0f);
}

TEST_F(ServiceCallsTest, LayerNamesAndNumbers)
{
    auto layerToName = Native<System::String* (*)(int32_t)>("OrvexEngine.LayerMask::LayerToName");
    auto nameToLayer = Native<int32_t (*)(System::String*)>("OrvexEngine.LayerMask::NameToLayer");

    // The test names no layers itself: "UI" at 5 and "Water" at 4 are there once the fixture has
    // set up the tag manager.
    EXPECT_EQ(Moxtar::ToUTF8(layerToName(5)), "UI");
    EXPECT_EQ(nameToLayer(u"Water"_s), 4);
    EXPECT_EQ(nameToLayer(u"No Such Layer"_s), -1);
    for (int32_t layer : {32, -1})
    {
        // A new capture for each index, so the message logged for 32 cannot satisfy the check for
        // -1.
        LogCapture log;
        EXPECT_EQ(Moxtar::ToUTF8(layerToName(layer)), "");
        EXPECT_TRUE(log.Contains("Layer index out of bounds")) << layer;
    }
}
class FixedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 1136; }
    float GetDPI() const override { return 326.0f; }
};

TEST_F(ServiceCallsTest, ScreenAndApplication)
{
    auto width = Native<int32_t (*)()>("OrvexEngine.Screen::get_width");
    auto height = Native<int32_t (*)()>("OrvexEngine.Screen::get_height");
    auto dpi = Native<float (*)()>("OrvexEngine.Screen::get_dpi");
    CreateScreenManager(new FixedScreen);
    EXPECT_EQ(width(), 640);
    EXPECT_EQ(height(), 1136);
    EXPECT_EQ(dpi(), 326.0f);
    // The function pointers fetched above are called again after this, so the natives must not
    // hold on to the released manager.
    ReleaseScreenManager();
    // Without a screen manager (no host made one) there is no screen.
    EXPECT_EQ(width(), 0);
    EXPECT_EQ(height(), 0);
    EXPECT_EQ(dpi(), 0.0f);

    EXPECT_TRUE(Native<bool (*)()>("OrvexEngine.Application::get_isPlaying")());
    EXPECT_FALSE(Native<bool (*)()>("OrvexEngine.Application::get_isEditor")());
    EXPECT_EQ(Native<int32_t (*)()>("OrvexEngine.Application::get_platform")(), 8);
    // Nothing is loaded and the test host reports no documents folder.
    EXPECT_EQ(Moxtar::ToUTF8(Native<System::String* (*)()>("OrvexEngine.Application::get_loadedLevelName")()), "");
    EXPECT_EQ(Moxtar::ToUTF8(Native<System::String* (*)()>("OrvexEngine.Application::get_persistentDataPath")()), "");
}
class FixedDeviceFacts final : public DeviceFacts
{
public:
    FixedDeviceFacts() { SetDeviceFacts(this); }
    ~FixedDeviceFacts() override { SetDeviceFacts(nullptr); }
    int32_t GetDeviceGeneration() override { return 17; }
    std::string GetDeviceUniqueIdentifier() override { return "A1B2-\xC3\xA9"; }
    int32_t GetInternetReachability() override { return 2; }
};

TEST_F(ServiceCallsTest, DeviceFactsComeFromTheHost)
{
    auto generation = Native<int32_t (*)()>("OrvexEngine.iOS.Device::get_generation()");
    auto identifier = Native<System::String* (*)()>("OrvexEngine.SystemInfo::get_deviceUniqueIdentifier()");
    auto reachability = Native<int32_t (*)()>("OrvexEngine.Application::get_internetReachability()");
    // With no facts installed the natives answer 0 and empty text; they do not raise.
    EXPECT_EQ(generation(), 0);
    EXPECT_EQ(Moxtar::ToUTF8(identifier()), "");
    EXPECT_EQ(reachability(), 0);

    FixedDeviceFacts facts;
    EXPECT_EQ(generation(), 17);
    EXPECT_EQ(Moxtar::ToUTF8(identifier()), "A1B2-\xC3\xA9");
    EXPECT_EQ(reachability(), 2);
}
} // namespace
