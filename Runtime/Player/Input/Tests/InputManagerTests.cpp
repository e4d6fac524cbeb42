/*
 * Drives an InputManager through its public calls and checks the axes, key transitions, joystick
 * rows and mouse deltas it reports. Tests set readings first, then call ProcessInput to turn them
 * into axis values and InputEndFrame to end the key transitions and clear the mouse and scroll
 * deltas; Frame does both in that order. Tests that look at transitions or deltas call the two
 * separately, since InputEndFrame would wipe what they check. Each test gets its own manager with
 * the default axes, addressed by row number or by name.
 */
#include "Runtime/Player/Input/InputManager.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr float kFrame = 1.0f / 60.0f;

struct InputManagerTest : testing::Test
{
    // StringToKey gives 0 for a name it does not know, and the manager ignores key 0, so a
    // misspelt name here makes the press vanish without an error.
    void Hold(const char* key, bool down) { input->SetKeyState(StringToKey(key), down); }
    // One frame: the axes update, then the frame's key transitions end.
    void Frame(float deltaTime = kFrame)
    {
        input->ProcessInput(deltaTime);
        input->InputEndFrame();
    }
    // Looked up anew at each call, so it stays right after a test has cleared or extended the axis
    // list.
    const InputAxis& Axis(size_t index) { return input->GetAxes()[index]; }

    ScopedObject<InputManager> input;
};

// Row order of the default axes.
enum DefaultRow
{
    // The values must match the table in the first test. "Horizontal" and "Vertical" each name a
    // key row and a joystick row, so only the row number tells them apart.
    kHorizontalKeys = 0,
    kVerticalKeys = 1,
    kMouseX = 6,
    kMouseY = 7,
    kScrollWheel = 8,
    kHorizontalJoystick = 9,
    kVerticalJoystick = 10,
};
} // namespace

TEST_F(InputManagerTest, ConstructionAndResetGiveTheEighteenDefaultAxes)
{
    const struct
    {
        const char* name;
        int type;
        // Code 0 stands for no key. "Submit" fills two rows, which gives it four keys: 13 and 330,
        // then 271 and 32.
        int positive, negative, altPositive;
    } expected[] = {
        {"Horizontal", 0, 275, 276, 'd'}, {"Vertical", 0, 273, 274, 'w'}, {"Fire1", 0, 306, 0, 323},
        {"Fire2", 0, 308, 0, 324},        {"Fire3", 0, 304, 0, 325},      {"Jump", 0, 32, 0, 0},
        {"Mouse X", 1, 0, 0, 0},          {"Mouse Y", 1, 0, 0, 0},        {"Mouse ScrollWheel", 1, 0, 0, 0},
        {"Horizontal", 2, 0, 0, 0},       {"Vertical", 2, 0, 0, 0},       {"Fire1", 0, 330, 0, 0},
        {"Fire2", 0, 331, 0, 0},          {"Fire3", 0, 332, 0, 0},        {"Jump", 0, 333, 0, 0},
        {"Submit", 0, 13, 0, 330},        {"Submit", 0, 271, 0, 32},      {"Cancel", 0, 27, 0, 331},
    };
    // Cut down to two rows, so that the eighteen checked below can only come from Reset.
    input->GetAxes().resize(2);
    input->SetCompositionString("ime");
    input->Reset();
    EXPECT_EQ(input->GetCompositionString(), "");
    ASSERT_EQ(input->GetAxes().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const InputAxis& axis = Axis(i);
        EXPECT_EQ(axis.GetName(), expected[i].name) << i;
        EXPECT_EQ(axis.type, expected[i].type) << i;
        EXPECT_EQ(axis.positiveButton, expected[i].positive) << i;
        EXPECT_EQ(axis.negativeButton, expected[i].negative) << i;
        EXPECT_EQ(axis.altPositiveButton, expected[i].altPositive) << i;
    }
    EXPECT_EQ(Axis(kHorizontalKeys).altNegativeButton, 'a');
    EXPECT_TRUE(Axis(kVerticalKeys).snap);
    EXPECT_EQ(Axis(kMouseY).axis, 1);
    EXPECT_EQ(Axis(kScrollWheel).axis, 2);
    EXPECT_FLOAT_EQ(Axis(kHorizontalJoystick).dead, 0.19f);
    EXPECT_TRUE(Axis(kVerticalJoystick).invert);
    EXPECT_FALSE(Axis(kHorizontalJoystick).invert);
}

// Each row is one frame of 0.25 s with the keys held in it.
TEST_F(InputManagerTest, KeyAxisFollowsSensitivityGravityAndSnap)
{
    struct Step
    {
        bool positive, negative;
        // With sensitivity 2 and gravity 1, a held key moves the value by 2 * 0.25 = 0.5 a frame,
        // and with no key down it falls back by 0.25. The raw value follows the keys alone: 1, -1,
        // or 0 when neither or both are down.
        float value, raw;
    };
    const struct
    {
        const char* what;
        // With snap, a key against the current side spends its first frame on dropping the value
        // to 0: 0.75 becomes 0, and the next frame gives -0.5. Inversion flips the sign of both
        // the value and the raw value.
        bool snap, invert;
        // Each step starts from the value the last one left. Without snap, 1 - 0.5 - 0.25 = 0.25;
        // in the next frame 0.25 - 0.5 = -0.25 has already crossed zero, so gravity adds nothing.
        std::vector<Step> steps;
    } cases[] = {
        {"snap",
         true,
         false,
         {{true, false, 0.5f, 1},
          {true, false, 1, 1},
          {true, false, 1, 1},
          {false, false, 0.75f, 0},
          {false, true, 0, -1},
          {false, true, -0.5f, -1},
          {false, true, -1, -1},
          {true, true, -1, 0},
          {false, false, -0.75f, 0},
          {false, false, -0.5f, 0},
          {true, false, 0, 1}}},
        // Without snap the opposite key adds gravity while the value is still on the other side.
        {"no snap",
         false,
         false,
         {{true, false, 0.5f, 1},
          {true, false, 1, 1},
          {false, true, 0.25f, -1},
          {false, true, -0.25f, -1},
          {true, false, 0.25f, 1},
          {false, false, 0, 0},
          {false, true, -0.5f, -1},
          {false, true, -1, -1},
          {true, false, -0.25f, 1}}},
        {"inverted",
         true,
         true,
         {{true, false, -0.5f, -1},
          {true, false, -1, -1},
          {false, false, -0.75f, 0},
          {false, true, 0, 1},
          {false, true, 0.5f, 1}}},
    };
    for (const auto& test : cases)
    {
        // Leaves one axis in the list, so that Axis(0) below is the one under test.
        input->GetAxes().clear();
        InputAxis& axis = input->GetAxes().emplace_back(EngineString("Test"));
        axis.positiveButton = StringToKey("right");
        axis.negativeButton = StringToKey("left");
        axis.sensitivity = 2;
        axis.gravity = 1;
        axis.snap = test.snap;
        axis.invert = test.invert;
        for (size_t i = 0; i < test.steps.size(); ++i)
        {
            const Step& step = test.steps[i];
            Hold("right", step.positive);
            Hold("left", step.negative);
            Frame(0.25f);
            EXPECT_FLOAT_EQ(Axis(0).GetValue(), step.value) << test.what << " step " << i;
            EXPECT_FLOAT_EQ(Axis(0).GetRawValue(), step.raw) << test.what << " step " << i;
        }
        // Releases the keys, so that no press carries over into the next case.
        input->ResetInputAxes();
    }
}

// Twenty frames of 1/60 s are a third of a second, so both ways the value moves about 0.05 a
// frame, or 3 a second. The limit of 100 frames makes a value that never arrives fail the count
// instead of hanging the test.
TEST_F(InputManagerTest, HorizontalHeldRightReachesOneInTwentyFramesAndFallsBackWithoutOvershoot)
{
    Hold("right", true);
    int frames = 0;
    while (Axis(kHorizontalKeys).GetValue() < 1.0f && frames < 100)
    {
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 20);
    for (int i = 0; i < 10; ++i)
        Frame();
    // Compared exactly: ten more frames with the key held must leave the value at the limit.
    EXPECT_EQ(Axis(kHorizontalKeys).GetValue(), 1.0f);

    Hold("right", false);
    frames = 0;
    while (Axis(kHorizontalKeys).GetValue() > 0.0f && frames < 100)
    {
        Frame();
        ++frames;
        // Checked in every frame because the loop would also end on a negative value, and the
        // count alone would not show the overshoot.
        EXPECT_GE(Axis(kHorizontalKeys).GetValue(), 0.0f);
    }
    EXPECT_EQ(frames, 20);
}

TEST_F(InputManagerTest, KeyPressedAndReleasedInOneFrameCountsForThatFrame)
{
    Hold("left", true);
    Hold("left", false);
    // The press is remembered until InputEndFrame, so GetKey stays true although the key is up
    // again. Without this a tap shorter than a frame would be lost.
    EXPECT_TRUE(input->GetKey(StringToKey("left")));
    EXPECT_TRUE(input->GetKeyDown(StringToKey("left")));
    EXPECT_TRUE(input->GetKeyUp(StringToKey("left")));
    EXPECT_TRUE(input->GetButtonDown("Horizontal"));
    EXPECT_FALSE(input->GetButtonDown("Jump"));
    EXPECT_FALSE(input->GetButtonDown("Unknown"));

    input->ProcessInput(kFrame);
    EXPECT_EQ(Axis(kHorizontalKeys).GetRawValue(), -1.0f);
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), -1.0f);
    input->InputEndFrame();
    EXPECT_FALSE(input->GetKey(StringToKey("left")));
    EXPECT_FALSE(input->GetButtonDown("Horizontal"));

    // Held keys do not repeat the transition.
    Hold("space", true);
    // Ends the frame of the press. Setting a key that is already down is then no new transition.
    input->InputEndFrame();
    Hold("space", true);
    EXPECT_FALSE(input->GetKeyDown(32));
    EXPECT_TRUE(input->GetKey(32));
}

// Past the dead zone of 0.19 the rest of the range is stretched to start at 0: 0.5 gives (0.5 -
// 0.19) / (1 - 0.19) = 0.31 / 0.81, about 0.38. A reading of 1.5 would give about 1.62 and is held
// to 1.
TEST_F(InputManagerTest, JoystickAxesApplyDeadZoneScaleAndInversion)
{
    const struct
    {
        float reading;
        float horizontal;
        float vertical;
    } cases[] = {
        {0.5f, 0.31f / 0.81f, -(0.31f / 0.81f)},
        {-0.5f, -(0.31f / 0.81f), 0.31f / 0.81f},
        {0.1f, 0, 0},
        {-0.18f, 0, 0},
        {1.5f, 1, -1},
        {-3.0f, -1, 1},
    };
    for (const auto& test : cases)
    {
        input->SetJoystickPosition(1, 0, test.reading);
        input->SetJoystickPosition(1, 1, test.reading);
        Frame();
        EXPECT_FLOAT_EQ(Axis(kHorizontalJoystick).GetValue(), test.horizontal) << test.reading;
        EXPECT_FLOAT_EQ(Axis(kVerticalJoystick).GetValue(), test.vertical) << test.reading;
        // The raw value skips the dead zone and the limit but keeps the inversion: 1.5 gives -1.5
        // and 0.1 gives -0.1.
        EXPECT_FLOAT_EQ(Axis(kVerticalJoystick).GetRawValue(), -test.reading);
    }
}

// Strongest means largest in magnitude, with the sign kept: -0.8 beats 0.5.
TEST_F(InputManagerTest, RowZeroHoldsTheStrongestReadingOfAllJoysticks)
{
    input->SetJoystickPosition(1, 3, 0.5f);
    input->SetJoystickPosition(2, 3, -0.8f);
    input->SetJoystickPosition(3, 4, 0.4f);
    // Equal in magnitude to joystick 3's reading; the lower joystick number wins, so row 0 keeps
    // 0.4.
    input->SetJoystickPosition(5, 4, -0.4f);
    input->SetJoystickPosition(0, 5, 0.9f);
    input->ProcessInput(kFrame);
    EXPECT_EQ(input->GetJoystickPosition(0, 3), -0.8f);
    EXPECT_EQ(input->GetJoystickPosition(0, 4), 0.4f);
    // Row 0 is rebuilt from the joysticks every frame.
    EXPECT_EQ(input->GetJoystickPosition(0, 5), 0.0f);
}

TEST_F(InputManagerTest, OutOfRangeJoystickIndexesAndKeyCodesAreIgnored)
{
    for (auto [row, axis] : {std::pair{12, 0}, {-1, 0}, {0, 20}, {3, -1}})
    {
        input->SetJoystickPosition(row, axis, 1.0f);
        EXPECT_EQ(input->GetJoystickPosition(row, axis), 0.0f);
    }
    // Code 0 is refused along with the codes out of range, since axes use it for "no key".
    for (int key : {-1, kKeyCodeCount, 100000, 0})
    {
        input->SetKeyState(key, true);
        EXPECT_FALSE(input->GetKey(key));
    }
    // "Jump" has no negative key: a stray code 0 must not push it down.
    input->ProcessInput(kFrame);
    EXPECT_EQ(input->GetAxisRaw("Jump"), 0.0f);
    EXPECT_FALSE(input->GetButtonDown("Jump"));
}

// Deltas are multiplied by the sensitivity but not by the frame time: at sensitivity 2 a
// horizontal scroll of 7 gives 14 and a vertical one of 3 gives 6. Raw mouse values are scaled
// too, so "Mouse X" reads 1.0 for a delta of 10.
TEST_F(InputManagerTest, MouseAxesScaleTheFrameDeltas)
{
    // Reading 3 is the horizontal scroll; any other beyond 1 the vertical one.
    for (int reading : {3, 7})
    {
        InputAxis& axis = input->GetAxes().emplace_back(EngineString(("Scroll " + std::to_string(reading)).c_str()));
        axis.type = InputAxis::kMouseMovement;
        axis.axis = reading;
        axis.sensitivity = 2;
    }
    input->SetMouseDelta({10, -4});
    input->SetScrollDelta({7, 3});
    input->ProcessInput(kFrame);
    EXPECT_FLOAT_EQ(Axis(kMouseX).GetValue(), 1.0f);
    EXPECT_FLOAT_EQ(Axis(kMouseY).GetValue(), -0.4f);
    EXPECT_FLOAT_EQ(Axis(kScrollWheel).GetValue(), 0.3f);
    EXPECT_FLOAT_EQ(input->GetAxisRaw("Scroll 3"), 14.0f);
    EXPECT_FLOAT_EQ(input->GetAxisRaw("Scroll 7"), 6.0f);
    EXPECT_FLOAT_EQ(input->GetAxisRaw("Mouse X"), 1.0f);
    // Deltas belong to one frame; left in place, they would keep moving the axes while the mouse
    // rests.
    input->InputEndFrame();
    EXPECT_EQ(input->GetMouseDelta(), Vector2f());
    EXPECT_EQ(input->GetScrollDelta(), Vector2f());
}

// The key gives -1 and the joystick 0.3, so the larger magnitude wins with its sign. Names are
// case-sensitive, and one that matches no axis reads 0.
TEST_F(InputManagerTest, AxisRawTakesTheStrongestOfTheAxesSharingTheName)
{
    Hold("a", true);
    input->SetJoystickPosition(1, 0, 0.3f);
    input->ProcessInput(kFrame);
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), -1.0f);
    EXPECT_EQ(input->GetAxisRaw("horizontal"), 0.0f);
    input->InputEndFrame();

    Hold("a", false);
    input->SetJoystickPosition(1, 0, 0.0f);
    input->ProcessInput(kFrame);
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), 0.0f);
}

TEST_F(InputManagerTest, ResettingTheAxesClearsTheFrameStateButKeepsTheMousePosition)
{
    Hold("right", true);
    input->SetJoystickPosition(2, 1, 0.7f);
    input->SetMouseDelta({1, 2});
    input->SetMousePosition({30, 40});
    // Gives the axes values other than zero, so that the last loop shows the reset clearing them.
    input->ProcessInput(kFrame);
    input->ResetInputAxes();
    EXPECT_FALSE(input->GetKey(StringToKey("right")));
    EXPECT_FALSE(input->GetKeyDown(StringToKey("right")));
    EXPECT_EQ(input->GetJoystickPosition(2, 1), 0.0f);
    EXPECT_EQ(input->GetMouseDelta(), Vector2f());
    EXPECT_EQ(input->GetMousePosition(), Vector2f(30, 40));
    for (const InputAxis& axis : input->GetAxes())
        EXPECT_EQ(axis.GetValue(), 0.0f) << axis.GetName();
}
