// Colour and float tweens and the runner that plays them on a behaviour.
#include "Managed/OrvexEngine.UI/Animation/Tweens.h"
#include "Managed/OrvexEngine.UI/Tests/UITestFixture.h"
#include "Managed/OrvexEngine.UI/Tests/UITestScripts.h"
#include "Runtime/Core/Time/TimeManager.h"

namespace UITests
{
namespace
{
using OrvexEngine::Color;
using OrvexEngine::UI::ColorTween;
using OrvexEngine::UI::FloatTween;
using OrvexEngine::UI::TweenRunner;
using Mode = ColorTween::ColorTweenMode;

// A listener given as a template argument cannot capture anything, so the colours it receives go
// to a function-local static that both the lambda and the test body can reach.
std::vector<Color>& Colors()
{
    static std::vector<Color> colors;
    return colors;
}

std::vector<float>& Values()
{
    // Holds the float tweens' values in the order of their steps, so back() is the latest one
    // applied.
    static std::vector<float> values;
    return values;
}

class Tweens : public UITest
{
protected:
    // The two lists are statics and outlive the fixture object; without the clearing, the next
    // test in the same process would start with old values.
    void TearDown() override
    {
        Colors().clear();
        Values().clear();
        UITest::TearDown();
    }

    // The tween comes with a listener that appends to Values(), so each value it applies leaves
    // one entry. A test that needs a tween without callback builds its own.
    static FloatTween Tween(float from, float to, float duration, bool ignoreTimeScale = false)
    {
        FloatTween tween{};
        tween.set_startValue(from);
        tween.set_targetValue(to);
        tween.set_duration(duration);
        tween.set_ignoreTimeScale(ignoreTimeScale);
        tween.AddOnChangedCallback(
            OrvexEngine::Events::ListenerAction<float>::Create<[](float value) { Values().push_back(value); }>());
        return tween;
    }

    TweenRunner<FloatTween>* NewRunner(const char* name)
    {
        auto* runner = Moxtar::New<TweenRunner<FloatTween>>();
        // The host sits on a new root object, which the fixture destroys after the test. Runners
        // on differently named hosts therefore have separate containers.
        runner->Init(MakeRect(name)->get_gameObject()->AddComponent<TweenHost>());
        return runner;
    }
};

TEST_F(Tweens, AColourTweenMovesOnlyTheChannelsOfItsMode)
{
    struct Case
    {
        Mode mode;
        Color expected;
    };
    // Halfway from {1, 0, 0, 1} to {0, 0, 1, 0} each changing channel is at 0.5. A channel outside
    // the mode keeps its start value, so RGB leaves alpha at 1 and Alpha leaves red at 1 and blue
    // at 0.
    const Case cases[] = {
        {Mode::All, {0.5f, 0, 0.5f, 0.5f}},
        {Mode::RGB, {0.5f, 0, 0.5f, 1}},
        {Mode::Alpha, {1, 0, 0, 0.5f}},
    };
    for (const Case& c : cases)
    {
        ColorTween tween{};
        tween.set_startColor({1, 0, 0, 1});
        tween.set_targetColor({0, 0, 1, 0});
        tween.set_tweenMode(c.mode);
        tween.TweenValue(0.5f);
        EXPECT_TRUE(Colors().empty()) << "no callback event yet";
        tween.AddOnChangedCallback(
            OrvexEngine::Events::ListenerAction<Color>::Create<[](Color color) { Colors().push_back(color); }>());
        tween.TweenValue(0.5f);
        ASSERT_EQ(Colors().size(), 1u);
        const Color got = Colors()[0];
        EXPECT_EQ(got.r, c.expected.r) << int(c.mode);
        EXPECT_EQ(got.g, c.expected.g) << int(c.mode);
        EXPECT_EQ(got.b, c.expected.b) << int(c.mode);
        EXPECT_EQ(got.a, c.expected.a) << int(c.mode);
        // The next case again expects an empty list before its callback is added and exactly one
        // entry after.
        Colors().clear();
    }

    // The percentage is clamped.
    FloatTween tween = Tween(2, 4, 1);
    // From 2 to 4, a percentage of 3 counts as 1 and gives 4, and -1 counts as 0 and gives 2.
    tween.TweenValue(3);
    tween.TweenValue(-1);
    EXPECT_EQ(Values(), (std::vector<float>{4, 2}));
}

TEST_F(Tweens, ASecondTweenStopsTheFirstWhereItIs)
{
    TweenRunner<FloatTween>* runner = NewRunner("Host");
    runner->StartTween(Tween(0, 10, 1));
    // Frames of 0.02 s bring the one-second tween to less than 1 of its 10 before the second one
    // replaces it.
    Frame();
    Frame();
    runner->StartTween(Tween(100, 200, 0.05f));
    for (int i = 0; i < 10; ++i)
        Frame();
    ASSERT_FALSE(Values().empty());
    // A first tween that still ran would go on appending small values after the second had ended,
    // since ten frames cover only 0.2 s of its second. The last entry being 200 shows that it was
    // stopped.
    EXPECT_EQ(Values().back(), 200.0f);
    for (float value : Values())
        EXPECT_TRUE(value < 5 || value >= 100) << "the first tween never came near its end: " << value;
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(Tweens, AnInactiveContainerJumpsToTheEnd)
{
    TweenRunner<FloatTween>* runner = NewRunner("Hidden");
    runner->m_CoroutineContainer->get_gameObject()->SetActive(false);
    runner->StartTween(Tween(0, 10, 1));
    // The end value arrives inside StartTween, before a frame has run, and m_Tween stays null
    // because no coroutine was started.
    EXPECT_EQ(Values(), std::vector<float>{10});
    EXPECT_EQ(runner->m_Tween, nullptr);
    Frame();
    EXPECT_EQ(Values().size(), 1u);

    // Without a container nothing starts, with a warning.
    auto* bare = Moxtar::New<TweenRunner<FloatTween>>();
    // Init was not called on this runner, so it has no container. The count stays at the single 10
    // from the hidden host.
    bare->StartTween(Tween(0, 1, 1));
    EXPECT_EQ(Values().size(), 1u);
    EXPECT_TRUE(m_Console.Contains("without a coroutine container")) << m_Console.Text();
}

TEST_F(Tweens, AZeroDurationTweenEndsOnItsFirstStepAndOneWithoutCallbackEndsSilently)
{
    TweenRunner<FloatTween>* runner = NewRunner("Host");
    FloatTween silent{};
    silent.set_duration(1);
    runner->StartTween(silent);
    EXPECT_NE(runner->m_Tween, nullptr) << "a tween without callback event is still started";
    Frame();
    Frame();
    EXPECT_TRUE(Values().empty());

    // The silent tween is still under way after two frames of its one second, so this start also
    // replaces a running tween.
    runner->StartTween(Tween(0, 5, 0));
    EXPECT_EQ(Values(), std::vector<float>{5}) << "the end value once, at the first step";
    Frame();
    Frame();
    EXPECT_EQ(Values(), std::vector<float>{5});
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(Tweens, OnlyAnUnscaledTweenRunsWhileTimeStands)
{
    // The first step reads the frame time of the frame before.
    GetTimeManager().SetTimeScale(0);
    // One frame at scale 0 makes the last frame time zero. Otherwise the first step would read
    // 0.02 s and put the 0.1 s tween at 0.2 instead of 0.
    Frame();
    TweenRunner<FloatTween>* scaled = NewRunner("Scaled");
    scaled->StartTween(Tween(0, 1, 0.1f));
    for (int i = 0; i < 10; ++i)
        Frame();
    ASSERT_FALSE(Values().empty());
    EXPECT_EQ(Values().back(), 0.0f);

    // Deactivating the host stops its coroutines.
    scaled->m_CoroutineContainer->get_gameObject()->SetActive(false);
    // With the scaled host stopped, what is recorded from here on comes from the unscaled tween
    // alone.
    Values().clear();
    TweenRunner<FloatTween>* unscaled = NewRunner("Unscaled");
    unscaled->StartTween(Tween(0, 1, 0.1f, true));
    for (int i = 0; i < 10; ++i)
        Frame();
    ASSERT_GE(Values().size(), 2u);
    // The first step already counts the unscaled time of the frame before, about 0.02 of 0.1 s, so
    // the first value is above the start. Ten frames cover twice the duration, enough to reach 1.
    EXPECT_GT(Values()[0], 0.0f);
    EXPECT_EQ(Values().back(), 1.0f);
    GetTimeManager().SetTimeScale(1);
}
} // namespace
} // namespace UITests
