// The interface helpers the game's controls and screens share: grid lists
// sized and scrolled in a viewport, code handlers bound only where a prefab
// bound none, the press-and-hold trigger and the attention blink.
#include "Managed/Game/Tests/GameUITestSupport.h"
#include "Managed/Game/UI/AttentionBlink.h"
#include "Managed/Game/UI/GridListControl.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine/Events/PersistentListener.h"

namespace GameTests
{
namespace
{
using namespace Game;
using OrvexEngine::Color;
using OrvexEngine::RectTransform;
using OrvexEngine::Vector2;
using OrvexEngine::EventSystems::BaseEventData;
using OrvexEngine::EventSystems::EventTrigger;
using OrvexEngine::EventSystems::EventTriggerType;
using OrvexEngine::EventSystems::ExecuteEvents;
using OrvexEngine::EventSystems::PointerEventData;
using OrvexEngine::UI::Button;
using OrvexEngine::UI::GridLayoutGroup;

// What the handlers below heard, in order.
std::vector<std::string>& Heard()
{
    // The handlers are plain functions without an object to write to, so they share this one list.
    // It outlives a test, which is why the fixture clears it on both sides.
    static std::vector<std::string> heard;
    return heard;
}

void HearClick()
{
    Heard().push_back("click");
}

void HearEvent(BaseEventData* data)
{
    Heard().push_back(data != nullptr ? "event" : "no data");
}

void HearPress(PressEventTrigger*, float heldSeconds)
{
    // The time is kept as text with to_string; Times formats the expected seconds the same way, so
    // the two lists can be compared directly.
    Heard().push_back(std::to_string(heldSeconds));
}

class SharedUI : public GameUITest
{
protected:
    void SetUp() override
    {
        GameUITest::SetUp();
        Heard().clear();
        m_Viewport = MakeRect("Viewport");
        m_Viewport->set_sizeDelta(Vector2{400.0f, 600.0f});
        m_Content = MakeRect("Content", m_Viewport);
        m_Grid = AddTo<GridLayoutGroup>(m_Content);
        // A row pitch of 100.
        m_Grid->set_cellSize(Vector2{400.0f, 90.0f});
        m_Grid->set_spacing(Vector2{0.0f, 10.0f});
    }
    void TearDown() override
    {
        GameUITest::TearDown();
        Heard().clear();
    }
    float ContentHeight() { return m_Content->get_rect().height; }
    float ContentY() { return m_Content->get_anchoredPosition().y; }

    RectTransform* m_Viewport = nullptr;
    RectTransform* m_Content = nullptr;
    GridLayoutGroup* m_Grid = nullptr;
};

// The height is rows times the pitch of 100, raised to the viewport's 600 if there is one. Three
// rows need 300 and become 600, ten need 1,000 and stay. The gap after the last row counts too, or
// ten rows would be 990.
TEST_F(SharedUI, TheContentFitsItsRowsAndIsAtLeastAsHighAsTheViewport)
{
    struct Case
    {
        int32_t rows;
        bool withViewport;
        float height;
    };
    for (const Case& c : {Case{0, true, 600.0f}, Case{3, true, 600.0f}, Case{10, true, 1000.0f}, Case{0, false, 0.0f},
                          Case{3, false, 300.0f}})
    {
        GridListControl::FitContentHeight(m_Content->get_gameObject(), c.rows,
                                          c.withViewport ? m_Viewport->get_gameObject() : nullptr);
        EXPECT_EQ(ContentHeight(), c.height) << c.rows << " rows, viewport " << c.withViewport;
    }
}

TEST_F(SharedUI, AListShorterThanItsContentScrollsToHalfTheContentAndALongerOneToItsEnd)
{
    // Rows no higher than the content give minus half the content: 600 / 2 is 300, so -300. The
    // first call has no viewport, where the formula for longer lists would give 300 - 0 - 300 = 0,
    // so it tells the two branches apart. Six rows with the viewport are the boundary, where both
    // give -300.
    m_Content->SetSizeWithCurrentAnchors(GridListControl::kVerticalAxis, 600.0f);
    EXPECT_EQ(GridListControl::ScrollTarget(m_Grid, 3, nullptr), -300.0f);
    EXPECT_EQ(GridListControl::ScrollTarget(m_Grid, 6, m_Viewport->get_gameObject()), -300.0f) << "as high as it";

    GridListControl::FitContentHeight(m_Content->get_gameObject(), 10, m_Viewport->get_gameObject());
    // Starts off centre in x, so the check for 0 below shows that scrolling sets x as well as y.
    m_Content->set_anchoredPosition(Vector2{25.0f, 7.0f});
    GridListControl::ScrollToItem(m_Grid, 10, m_Viewport->get_gameObject());
    // 1,000 of rows less the viewport's 600 and half the content's 1,000.
    EXPECT_EQ(ContentY(), -100.0f);
    EXPECT_EQ(m_Content->get_anchoredPosition().x, 0.0f);
    // Without a viewport nothing is taken off for it: 1,000 of rows less half the content's 1,000
    // is 500.
    GridListControl::ScrollToItem(m_Grid, 10, nullptr);
    EXPECT_EQ(ContentY(), 500.0f);
}

// From 0 to 1,000, fifteen fast frames cover 937.5. The fifteenth still starts with 125 to go,
// more than the row pitch of 100; the 62.5 left then goes at the slow speed. A distance of exactly
// 100 is slow from the start. Each call moves the content by one frame's time and returns false
// until it lands.
TEST_F(SharedUI, ASmoothScrollCoversRowsFastThenTheLastRowAtItsSpeedAndLandsOnTheTarget)
{
    struct Case
    {
        float from;
        float target;
        // Frames at 2,000 per second, then at the given 320.
        int fastFrames;
        int slowFrames;
    };
    // Frames of 1/32 s: 62.5 units fast, 10 slow.
    Natives().frameTime = 1.0f / 32.0f;
    for (const Case& c :
         {Case{0.0f, 1000.0f, 15, 6}, Case{1000.0f, 0.0f, 15, 6}, Case{0.0f, 100.0f, 0, 9}, Case{40.0f, 40.0f, 0, 0}})
    {
        m_Content->set_anchoredPosition(Vector2{12.0f, c.from});
        // When start and target are equal the sign does not matter, as that case has no moving
        // frames.
        const float direction = c.target >= c.from ? 1.0f : -1.0f;
        float expected = c.from;
        for (int frame = 0; frame < c.fastFrames + c.slowFrames; ++frame)
        {
            expected += direction * (frame < c.fastFrames ? 62.5f : 10.0f);
            EXPECT_FALSE(GridListControl::SmoothScrollTo(m_Grid, c.target, 320.0f)) << c.from << " frame " << frame;
            EXPECT_EQ(ContentY(), expected) << c.from << " frame " << frame;
        }
        // The closing call covers what is left without overshooting: 2.5 in the two long cases, a
        // full step of 10 in the third and nothing in the last.
        EXPECT_TRUE(GridListControl::SmoothScrollTo(m_Grid, c.target, 320.0f)) << c.from;
        EXPECT_EQ(ContentY(), c.target) << "lands exactly, from " << c.from;
        EXPECT_EQ(m_Content->get_anchoredPosition().x, 0.0f);
    }
}

TEST_F(SharedUI, AButtonWiredInItsPrefabKeepsItsWiringAndAnUnwiredOneTakesEveryBinding)
{
    Button* wired = AddTo<Button>(MakeRect("Wired"));
    // Builds by hand the kind of listener a prefab stores, since that is what the binding helper
    // looks for.
    auto* stored = Moxtar::New<OrvexEngine::Events::PersistentListener>();
    stored->m_TargetObject = wired;
    stored->m_MethodName = u"Select"_s;
    stored->m_Mode = OrvexEngine::Events::ListenerArgumentMode::NoArgument;
    wired->get_onClick()->m_PersistentListeners->m_Listeners->Add(stored);
    // The listener went straight into the list, so the event must be told that its stored
    // listeners have changed.
    wired->get_onClick()->MarkPersistentListenersDirty();
    GridListControl::BindButtonClickIfUnbound(wired, ButtonCallback::Create<&HearClick>());
    wired->get_onClick()->Invoke();
    EXPECT_TRUE(Heard().empty());

    Button* unwired = AddTo<Button>(MakeRect("Unwired"));
    GridListControl::BindButtonClickIfUnbound(unwired, ButtonCallback::Create<&HearClick>());
    GridListControl::BindButtonClickIfUnbound(unwired, ButtonCallback::Create<&HearClick>());
    unwired->get_onClick()->Invoke();
    // A handler bound from code does not count as a binding, so the second call adds it again and
    // one click runs it twice. Callers that must hear a click once have to bind once.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"click", "click"}));
}

TEST_F(SharedUI, AnObjectWhosePrefabCarriesAnEventTriggerGetsNeitherAClickNorAPressTrigger)
{
    RectTransform* own = MakeRect("Own");
    EventTrigger* ownTrigger = AddTo<EventTrigger>(own);
    GridListControl::AddClickTriggerIfMissing(own->get_gameObject(), EventTriggerType::PointerClick,
                                              UIEventCallback::Create<&HearEvent>());
    GridListControl::AddPressTriggerIfMissing(own->get_gameObject(),
                                              PressEventTrigger::PressEvent::Create<&HearPress>(), 0.0f);
    // An existing trigger is left wholly alone: no entry is added to it, and no second trigger is
    // put beside it.
    EXPECT_EQ(ownTrigger->get_triggers()->get_Count(), 0);
    auto* triggers = System::Collections::Generic::List<EventTrigger*>::New();
    own->get_gameObject()->GetComponents(triggers);
    EXPECT_EQ(triggers->get_Count(), 1);
    EXPECT_EQ(own->get_gameObject()->GetComponent<PressEventTrigger>(), nullptr);
    auto* data = PointerEventData::New(nullptr);
    ExecuteEvents::Execute(own->get_gameObject(), data, ExecuteEvents::get_pointerDownHandler());
    ExecuteEvents::Execute(own->get_gameObject(), data, ExecuteEvents::get_pointerClickHandler());
    EXPECT_TRUE(Heard().empty()) << "its own trigger handles the touches";

    RectTransform* cell = MakeRect("Cell");
    GridListControl::AddClickTriggerIfMissing(cell->get_gameObject(), EventTriggerType::PointerClick,
                                              UIEventCallback::Create<&HearEvent>());
    // The press is sent as well as the click, so a trigger that listened to more than the event
    // type it was given would be heard twice.
    ExecuteEvents::Execute(cell->get_gameObject(), data, ExecuteEvents::get_pointerDownHandler());
    ExecuteEvents::Execute(cell->get_gameObject(), data, ExecuteEvents::get_pointerClickHandler());
    EXPECT_EQ(Heard(), (std::vector<std::string>{"event"})) << "clicks only";

    RectTransform* plus = MakeRect("Plus");
    GridListControl::AddPressTriggerIfMissing(plus->get_gameObject(),
                                              PressEventTrigger::PressEvent::Create<&HearPress>(), 0.25f);
    auto* press = plus->get_gameObject()->GetComponent<PressEventTrigger>();
    ASSERT_NE(press, nullptr);
    // The countdown starts at the full interval, and the pending flag marks that the long wait
    // before the first repeat is still to come.
    EXPECT_EQ(press->interval, 0.25f);
    EXPECT_EQ(press->countdown, 0.25f);
    EXPECT_TRUE(press->firstRepeatPending);
    EXPECT_EQ(plus->get_gameObject()->GetComponent<EventTrigger>(), nullptr) << "no click trigger with it";
}

// Drives a press trigger by hand: pointer events go through the event system's handlers, while
// time passes only through direct Update calls, so a test decides exactly how many frames a hold
// lasts.
class PressTrigger : public SharedUI
{
protected:
    void SetUp() override
    {
        SharedUI::SetUp();
        m_Target = MakeRect("Plus")->get_gameObject();
        m_Data = PointerEventData::New(nullptr);
        // An eighth of a second is exact in binary, so the summed held times match the expected
        // ones to the last digit of their text.
        Natives().frameTime = 0.125f;
    }
    void Add(float interval)
    {
        m_Trigger = PressEventTrigger::Add(m_Target, PressEventTrigger::PressEvent::Create<&HearPress>(), interval);
    }
    void Down() { ExecuteEvents::Execute(m_Target, m_Data, ExecuteEvents::get_pointerDownHandler()); }
    void Up() { ExecuteEvents::Execute(m_Target, m_Data, ExecuteEvents::get_pointerUpHandler()); }
    void Exit() { ExecuteEvents::Execute(m_Target, m_Data, ExecuteEvents::get_pointerExitHandler()); }
    void Enter() { ExecuteEvents::Execute(m_Target, m_Data, ExecuteEvents::get_pointerEnterHandler()); }
    // The held times of the callbacks during `frames` frames of 1/8 s.
    std::vector<std::string> Hold(int frames)
    {
        // With 0 frames the loop does nothing and the call just takes what the press itself
        // reported.
        for (int frame = 0; frame < frames; ++frame)
            m_Trigger->Update();
        return std::exchange(Heard(), {});
    }
    static std::vector<std::string> Times(std::initializer_list<float> seconds)
    {
        std::vector<std::string> times;
        for (float second : seconds)
            times.push_back(std::to_string(second));
        return times;
    }

    OrvexEngine::GameObject* m_Target = nullptr;
    PointerEventData* m_Data = nullptr;
    PressEventTrigger* m_Trigger = nullptr;
};

TEST_F(PressTrigger, TheFirstHoldFiresAtThePressThenAfterHalfASecondThenEveryIntervalAndLaterHoldsAtOnce)
{
    Add(0.25f);
    Down();
    EXPECT_EQ(Hold(0), Times({0.0f}));
    // Nine frames reach 1.125 s. The first repeat comes in the first frame past half a second,
    // 0.625 and not 0.5. The next follows in the first frame past the interval of 0.25, three
    // frames later at 1.0.
    EXPECT_EQ(Hold(9), Times({0.625f, 1.0f}));
    EXPECT_FALSE(m_Trigger->firstRepeatPending);
    Up();
    EXPECT_TRUE(Hold(4).empty()) << "released";

    Down();
    EXPECT_EQ(Hold(0), Times({})) << "nothing at the press";
    // The pending flag is used up by now, so a later hold skips both the call at the press and the
    // long wait: it fires in its first frame, then every three frames as before.
    EXPECT_EQ(Hold(7), Times({0.125f, 0.5f, 0.875f}));
    Up();
}

TEST_F(PressTrigger, WithoutAnIntervalEveryHoldFiresAtThePressWaitsHalfASecondThenFiresEachFrame)
{
    Add(0.0f);
    // Held twice because, unlike with an interval, the second hold must behave like the first: a
    // call at the press, then the half-second wait again.
    for (int hold = 0; hold < 2; ++hold)
    {
        Down();
        EXPECT_EQ(Hold(0), Times({0.0f})) << hold;
        EXPECT_EQ(Hold(6), Times({0.625f, 0.75f})) << hold;
        Up();
    }
}

TEST_F(PressTrigger, LeavingTheElementPausesTheHoldAndComingBackResumesItsTime)
{
    Add(0.0f);
    Down();
    // Five frames bring the held time to 0.625. The eight frames spent outside add nothing to it,
    // so the first frame after coming back reports 0.75.
    Hold(5);
    Exit();
    EXPECT_TRUE(Hold(8).empty());
    Enter();
    EXPECT_EQ(Hold(2), Times({0.75f, 0.875f})) << "held time frozen while outside";
    Exit();
    // Released while outside, so coming back in must not resume the hold.
    Up();
    Enter();
    EXPECT_TRUE(Hold(2).empty()) << "a released trigger stays idle";
}

TEST_F(SharedUI, ABlinkRisesForASecondAndFallsForASecondAtSpeedOneAndARemovedOneLeavesItsGraphicOpaqueWhite)
{
    auto* image = AddTo<OrvexEngine::UI::Image>(MakeRect("Entry"));
    AttentionBlink* blink = AttentionBlink::Attach(image);
    EXPECT_EQ(AttentionBlink::Attach(image), blink) << "one blink per object";
    // Each frame adds or takes a quarter. Both ends appear twice, because the frame in which the
    // direction turns leaves the alpha at its limit.
    const std::vector<float> alphas = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f, 0.25f};
    for (size_t frame = 0; frame < alphas.size(); ++frame)
    {
        FrameOf(0.25f);
        EXPECT_EQ(image->get_color().a, alphas[frame]) << frame;
    }
    // The last frame left the alpha at 0.25, so opaque white afterwards has to come from the
    // removal, and a blink still running would change it in the next frame.
    AttentionBlink::Remove(image->get_gameObject());
    FrameOf(0.25f);
    const Color color = image->get_color();
    EXPECT_EQ((std::vector<float>{color.r, color.g, color.b, color.a}), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(image->get_gameObject()->GetComponent<AttentionBlink>(), nullptr);
    // Removing a blink that is no longer there must do nothing.
    AttentionBlink::Remove(image->get_gameObject());
}
} // namespace
} // namespace GameTests
