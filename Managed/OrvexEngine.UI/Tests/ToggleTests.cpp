// Toggles and toggle groups: the group's rules for what may be on, the order
// of the events, and the check mark's fade.
#include "Managed/OrvexEngine.UI/Controls/Toggle.h"
#include "Managed/OrvexEngine.UI/Controls/ToggleGroup.h"
#include "Managed/OrvexEngine.UI/Tests/ControlTestSupport.h"
#include "Runtime/Core/Time/TimeManager.h"

namespace UITests
{
namespace
{
using Log = std::vector<std::string>;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Toggle;
using OrvexEngine::UI::ToggleGroup;

// Records "<toggle> on" or "<toggle> off" for each value-changed event.
class ToggleRecorder : public System::Object
{
public:
    void OnValueChanged(bool isOn)
    {
        ScriptLog().push_back(Moxtar::ToUTF8(toggle->get_gameObject()->get_name()) + (isOn ? " on" : " off"));
    }

    // MakeToggle sets this before it adds the listener; the handler reads the name through it
    // without a null check.
    Toggle* toggle;
};

const auto s_ToggleRecorder = Moxtar::ClassBuilder<ToggleRecorder>(kTestImage, kTestNamespace, "ToggleRecorder")
                                  .Method<&ToggleRecorder::OnValueChanged>("OnValueChanged");

// The tests call the toggles' handlers and setters directly and compare what the recorders logged,
// so it does not matter that the toggles all lie at the same place.
class Toggles : public ControlTest
{
protected:
    // A toggle with a check mark, recorded, in the group when one is given.
    Toggle* MakeToggle(const char* name, ToggleGroup* group = nullptr)
    {
        auto* toggle = MakeControl<Toggle>(name, Vector2{0.0f, 0.0f});
        toggle->graphic = MakeGraphic<Image>("Check", Moxtar::As<OrvexEngine::RectTransform>(toggle->get_transform()),
                                             Vector2{10.0f, 10.0f});
        auto* recorder = Moxtar::New<ToggleRecorder>();
        recorder->toggle = toggle;
        toggle->onValueChanged->AddListener(
            OrvexEngine::Events::ListenerAction<bool>::Create<&ToggleRecorder::OnValueChanged>(recorder));
        // The group is joined after the listener is added, so an event raised by joining would be
        // logged too.
        if (group != nullptr)
            toggle->set_group(group);
        return toggle;
    }
    ToggleGroup* MakeGroup(bool allowSwitchOff)
    {
        auto* group = MakeRect("Group", m_Canvas)->get_gameObject()->AddComponent<ToggleGroup>();
        group->set_allowSwitchOff(allowSwitchOff);
        return group;
    }
    // Returns the events since the last call and empties the log. Tests also call it just to
    // discard the events of their setup.
    static Log Events()
    {
        Log log = ScriptLog();
        ScriptLog().clear();
        return log;
    }
    // Reads the renderer's colour, where the fade takes effect, rather than the image's own.
    static float CheckAlpha(Toggle* toggle) { return toggle->graphic->get_canvasRenderer()->GetColor().a; }
};

TEST_F(Toggles, AGroupThatKeepsOneOnRefusesToSwitchItsLastToggleOff)
{
    ToggleGroup* group = MakeGroup(false);
    Toggle* a = MakeToggle("A", group);
    MakeToggle("B", group);
    a->OnPointerClick(Pointer());
    EXPECT_EQ(Events(), Log{"A on"});
    // A is the only toggle on, so the group turns the requested off back into on.
    a->OnPointerClick(Pointer());
    EXPECT_TRUE(a->get_isOn());
    EXPECT_EQ(Events(), Log{"A on"}) << "the refused switch-off still raises the final state";
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(Toggles, TurningOneOnSwitchesTheOtherOffFirst)
{
    ToggleGroup* group = MakeGroup(false);
    Toggle* a = MakeToggle("A", group);
    Toggle* b = MakeToggle("B", group);
    a->set_isOn(true);
    Events();
    b->set_isOn(true);
    // A may go off although the group keeps one on, because B is the one that stays on. A listener
    // hears of the old toggle's end before the new one's start.
    EXPECT_EQ(Events(), (Log{"A off", "B on"}));
    EXPECT_FALSE(a->get_isOn());

    b->set_isOn(true);
    EXPECT_TRUE(Events().empty()) << "the value it already has";
}

TEST_F(Toggles, AGroupThatAllowsSwitchingOffLetsTheLastGoAndAllOffKeepsTheSetting)
{
    ToggleGroup* allowing = MakeGroup(true);
    Toggle* a = MakeToggle("A", allowing);
    a->set_isOn(true);
    // Submitting flips the value as a click does, and here it needs no event data.
    a->OnSubmit(nullptr);
    EXPECT_FALSE(a->get_isOn());
    EXPECT_FALSE(allowing->AnyTogglesOn());

    ToggleGroup* keeping = MakeGroup(false);
    Toggle* c = MakeToggle("C", keeping);
    Toggle* d = MakeToggle("D", keeping);
    d->set_isOn(true);
    Events();
    // Clears even a group that otherwise refuses to be empty. C was off already and raises no
    // event, and the refusal is in force again afterwards.
    keeping->SetAllTogglesOff();
    EXPECT_FALSE(c->get_isOn() || d->get_isOn());
    EXPECT_EQ(Events(), Log{"D off"});
    EXPECT_FALSE(keeping->get_allowSwitchOff());

    d->set_isOn(true);
    // The enumeration holds the toggles that are on: D, and not its fellow member C.
    System::Collections::IEnumerator* active = keeping->ActiveToggles();
    ASSERT_TRUE(active->MoveNext());
    EXPECT_EQ(active->get_Current(), Moxtar::ToObject(d));
    EXPECT_FALSE(active->MoveNext());
}

TEST_F(Toggles, AnInactiveToggleIsOutOfItsGroupsReach)
{
    ToggleGroup* group = MakeGroup(false);
    Toggle* a = MakeToggle("A", group);
    Toggle* b = MakeToggle("B", group);
    a->set_isOn(true);
    // Deactivating the object takes B off the group's list, so turning it on next neither switches
    // A off nor is undone. B still remembers its group.
    b->get_gameObject()->SetActive(false);
    b->set_isOn(true);
    EXPECT_TRUE(a->get_isOn() && b->get_isOn());
    EXPECT_EQ(group->m_Toggles->get_Count(), 1) << "a disabled toggle leaves its group's list";
    EXPECT_EQ(b->get_group(), group);
    // Only a listed member may announce itself; for a toggle outside the list the call throws
    // before it changes the others.
    EXPECT_THROW(group->NotifyToggleOn(b), Moxtar::ManagedException);
    EXPECT_TRUE(a->get_isOn()) << "the members are left as they were";
}

TEST_F(Toggles, AToggleMovedOnIntoAnotherGroupSwitchesItsMembersOffAndLeavesTheOld)
{
    ToggleGroup* left = MakeGroup(false);
    ToggleGroup* right = MakeGroup(false);
    Toggle* a = MakeToggle("A", left);
    Toggle* b = MakeToggle("B", right);
    a->set_isOn(true);
    b->set_isOn(true);
    Events();
    // Both toggles are on, each in its own group. The arriving one wins: B is switched off, while
    // A keeps its value and so raises no event.
    a->set_group(right);
    EXPECT_EQ(Events(), Log{"B off"});
    EXPECT_TRUE(a->get_isOn());
    EXPECT_EQ(left->m_Toggles->get_Count(), 0);
    EXPECT_EQ(right->m_Toggles->get_Count(), 2);
    EXPECT_EQ(CheckAlpha(a), 1.0f) << "the new group's toggle shows its state at once";
}

TEST_F(Toggles, AStateWrittenByAnAnimationGoesThroughTheWholeSet)
{
    ToggleGroup* group = MakeGroup(false);
    Toggle* animated = MakeToggle("Animated", group);
    Toggle* other = MakeToggle("Other", group);
    // Without a transition the check mark takes its full or zero alpha at once, so the alpha
    // checks below need no further frames.
    animated->toggleTransition = Toggle::ToggleTransition::None;
    other->set_isOn(true);
    Frame(); // the Starts show each check mark for its state
    Events();

    // The animation turned it on while its check mark is hidden.
    animated->m_IsOn = true;
    // The state is compared with what the check mark shows: on against an alpha of 0. The
    // difference sends the new value through the usual path, with the group's rule and the events.
    // On the second call both agree and nothing happens.
    animated->OnDidApplyAnimationProperties();
    EXPECT_EQ(Events(), (Log{"Other off", "Animated on"}));
    EXPECT_EQ(CheckAlpha(animated), 1.0f);

    // A state the check mark already shows is left alone.
    animated->OnDidApplyAnimationProperties();
    EXPECT_TRUE(Events().empty());
}

TEST_F(Toggles, TheCheckMarkFadesOnUnscaledTimeOrSwitchesAtOnce)
{
    Toggle* fading = MakeToggle("Fading");
    Frame(); // its Start shows the check mark for the state
    EXPECT_EQ(CheckAlpha(fading), 0.0f);
    // Scaled time now stands still, so a fade that ran on it would never finish.
    GetTimeManager().SetTimeScale(0.0f);
    fading->set_isOn(true);
    // The alpha is already between 0 and 1 before another frame runs: the fade takes its first
    // step as the value is set.
    EXPECT_LT(CheckAlpha(fading), 1.0f);
    EXPECT_GT(CheckAlpha(fading), 0.0f);
    // Two frames of 0.05 are enough to complete the fade.
    Frame(0.05);
    Frame(0.05);
    EXPECT_EQ(CheckAlpha(fading), 1.0f);

    Toggle* instant = MakeToggle("Instant");
    instant->toggleTransition = Toggle::ToggleTransition::None;
    // No frame runs between setting the value and reading the alpha, so the change has to be
    // immediate in both directions.
    instant->set_isOn(true);
    EXPECT_EQ(CheckAlpha(instant), 1.0f);
    instant->set_isOn(false);
    EXPECT_EQ(CheckAlpha(instant), 0.0f);
}
} // namespace
} // namespace UITests
