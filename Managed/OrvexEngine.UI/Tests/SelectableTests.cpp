// The selectable control's state: what the pointer, the selection and the
// interactable switch make it show through each transition.
#include "Managed/OrvexEngine.UI/EventSystem/EventSystem.h"
#include "Managed/OrvexEngine.UI/Tests/ControlTestSupport.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "TestSupport/SerializeTestSupport.h"

namespace UITests
{
namespace
{
using OrvexEngine::UI::ColorBlock;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Selectable;
using PointerButton = PointerEventData::InputButton;
using State = Selectable::SelectionState;

using Selectables = ControlTest;

// Distinct colours per state, faded in no time.
ColorBlock StateColors()
{
    // The four colours lie far apart, and the disabled one also has its own alpha of 0.5, so the
    // colour read back from the control tells which state was shown last. The tests that need a
    // visible fade copy this block and set a duration on the copy.
    ColorBlock colors = InstantColors();
    colors.set_normalColor(Color{0.9f, 0.9f, 0.9f, 1.0f});
    colors.set_highlightedColor(Color{0.0f, 1.0f, 0.0f, 1.0f});
    colors.set_pressedColor(Color{0.0f, 0.0f, 1.0f, 1.0f});
    colors.set_disabledColor(Color{1.0f, 0.0f, 0.0f, 0.5f});
    return colors;
}

// Two things are followed apart from each other: the stored state, read with
// get_currentSelectionState, and the colour on screen. Switching interactable off changes the
// colour alone. The pointer never leaves, so switching it back on must bring the highlight back
// without a second enter event.
TEST_F(Selectables, TheInteractableSwitchShowsDisabledOverTheStateTheHoverKeeps)
{
    auto* control = MakeControl<Selectable>("Control");
    control->set_colors(StateColors());
    EXPECT_TRUE(NearColor(StateColors().get_normalColor(), Shown(control)));

    control->OnPointerEnter(Pointer());
    EXPECT_EQ(control->get_currentSelectionState(), State::Highlighted);
    EXPECT_TRUE(NearColor(StateColors().get_highlightedColor(), Shown(control)));

    control->set_interactable(false);
    EXPECT_TRUE(NearColor(StateColors().get_disabledColor(), Shown(control)));
    EXPECT_EQ(control->get_currentSelectionState(), State::Highlighted) << "Disabled is never stored";

    control->set_interactable(true);
    EXPECT_TRUE(NearColor(StateColors().get_highlightedColor(), Shown(control)));
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(Selectables, TheTintIsTheStateColourTimesTheMultiplierUnclamped)
{
    auto* control = MakeControl<Selectable>("Control");
    ColorBlock colors = InstantColors();
    colors.set_colorMultiplier(2.0f);
    control->set_colors(colors);
    control->OnPointerEnter(Pointer());
    control->OnPointerDown(Pointer());
    EXPECT_EQ(control->get_currentSelectionState(), State::Pressed);
    // Dividing by the multiplier of 2 gives a pressed colour of about 0.7845 grey with alpha 1.
    // Alpha is multiplied too and reaches 2.0; a clamp to 1 anywhere on the way would change all
    // four numbers.
    EXPECT_TRUE(NearColor(Color{1.569f, 1.569f, 1.569f, 2.0f}, Shown(control)));
}

TEST_F(Selectables, OnlyThePrimaryButtonPressesAndSelectsButAnyPointerHighlights)
{
    // The checks below read the selection through EventSystem::get_current(), so an event system
    // has to exist before the first of them.
    MakeEventSystem();
    auto* control = MakeControl<Selectable>("Control");
    control->set_colors(StateColors());
    for (PointerButton button : {PointerButton::Right, PointerButton::Middle})
    {
        control->OnPointerEnter(Pointer(button));
        control->OnPointerDown(Pointer(button));
        EXPECT_EQ(control->get_currentSelectionState(), State::Highlighted);
        EXPECT_EQ(OrvexEngine::EventSystems::EventSystem::get_current()->get_currentSelectedGameObject(), nullptr);
        // Leaving brings the control back to Normal before the next button is tried. Without it,
        // the Highlighted seen in the second round could be left over from the first.
        control->OnPointerExit(Pointer(button));
        EXPECT_EQ(control->get_currentSelectionState(), State::Normal);
    }

    control->OnPointerEnter(Pointer());
    control->OnPointerDown(Pointer());
    EXPECT_EQ(control->get_currentSelectionState(), State::Pressed);
    EXPECT_EQ(OrvexEngine::EventSystems::EventSystem::get_current()->get_currentSelectedGameObject(),
              control->get_gameObject());
}

// Pressed needs the pointer over the control: once it leaves with the button held, the state falls
// back to Highlighted, not to Normal. This is why the other tests enter before they press.
TEST_F(Selectables, APressedControlLeftByThePointerStaysHighlightedWhileAnotherPressDoesNotHighlightIt)
{
    auto* control = MakeControl<Selectable>("Control");
    auto* other = MakeControl<Selectable>("Other", Vector2{0.0f, 100.0f});
    control->OnPointerEnter(Pointer());
    control->OnPointerDown(Pointer(PointerButton::Left, control->get_gameObject()));
    control->OnPointerExit(Pointer(PointerButton::Left, control->get_gameObject()));
    EXPECT_EQ(control->get_currentSelectionState(), State::Highlighted);

    // The pointer reaches the second control while the press still belongs to the first, so the
    // enter alone must not highlight it.
    other->OnPointerEnter(Pointer(PointerButton::Left, control->get_gameObject()));
    EXPECT_EQ(other->get_currentSelectionState(), State::Normal);
}

TEST_F(Selectables, WithoutAnEventSystemAPressOrSelectSelectsNothing)
{
    auto* control = MakeControl<Selectable>("Control");
    control->OnPointerEnter(Pointer());
    control->OnPointerDown(Pointer());
    // There is no event system to hold a selection, so this call has to do nothing: the state
    // stays the Pressed that the pointer gave it, and the empty console shows that nothing was
    // logged.
    control->Select();
    EXPECT_EQ(control->get_currentSelectionState(), State::Pressed);
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(Selectables, SelectionHighlightsAndAControlEnabledWhileSelectedShowsItAtOnce)
{
    auto* eventSystem = MakeEventSystem();
    auto* control = MakeControl<Selectable>("Control");
    ColorBlock colors = StateColors();
    // No frame runs in this test, so with a one-second fade the highlighted colour can be on
    // screen at the end only if enabling set it at once.
    colors.set_fadeDuration(1.0f);
    control->set_colors(colors);
    control->Select();
    EXPECT_EQ(eventSystem->get_currentSelectedGameObject(), control->get_gameObject());
    EXPECT_EQ(control->get_currentSelectionState(), State::Highlighted);

    // Disabling clears the flags; a control selected again while disabled
    // keeps the selection for its next enable.
    control->set_enabled(false);
    // Calls the handler directly, in place of the event system and without event data, while the
    // control is disabled.
    control->OnSelect(nullptr);
    control->set_enabled(true);
    // The state alone would prove little, since disabling keeps the stored one. The colour checked
    // next is the stronger sign: disabling had turned it white, so enabling must have applied the
    // highlight again.
    EXPECT_EQ(control->get_currentSelectionState(), State::Highlighted);
    EXPECT_TRUE(NearColor(colors.get_highlightedColor(), Shown(control))) << "shown without a fade";
}

TEST_F(Selectables, DisablingFadesAtOnceToPlainWhite)
{
    auto* control = MakeControl<Selectable>("Control");
    ColorBlock colors = StateColors();
    colors.set_fadeDuration(1.0f);
    control->set_colors(colors);
    control->OnPointerEnter(Pointer());
    // Two seconds outlast the one-second fade, so the highlight is fully shown before the control
    // is disabled. No frame follows the disabling, so the white has to appear without a fade.
    Frame(2.0);
    EXPECT_TRUE(NearColor(colors.get_highlightedColor(), Shown(control)));
    control->set_enabled(false);
    EXPECT_TRUE(NearColor(Color{1.0f, 1.0f, 1.0f, 1.0f}, Shown(control)));
    // Disabling clears the pointer and selection flags but does not work the stored state out
    // again, so Highlighted can still be read here while the control shows white.
    EXPECT_EQ(control->get_currentSelectionState(), State::Highlighted) << "the stored state is kept";
}

TEST_F(Selectables, AFadeRunsOnUnscaledTimeAndAnInactiveObjectStartsNone)
{
    auto* control = MakeControl<Selectable>("Control");
    ColorBlock colors = StateColors();
    colors.set_fadeDuration(0.1f);
    control->set_colors(colors);
    // With a time scale of 0, scaled time stands still. The 0.2 s frame below can finish the 0.1 s
    // fade only if the fade counts unscaled time.
    GetTimeManager().SetTimeScale(0.0f);
    control->OnPointerEnter(Pointer());
    EXPECT_FALSE(NearColor(colors.get_highlightedColor(), Shown(control))) << "a fade, not a jump";
    Frame(0.2);
    EXPECT_TRUE(NearColor(colors.get_highlightedColor(), Shown(control)));

    // Deactivating shows plain white; a state shown while inactive changes nothing.
    control->get_gameObject()->SetActive(false);
    // The transition is asked for directly, not through a pointer event, so it is the inactive
    // object that keeps the pressed colour from showing.
    control->DoStateTransition(State::Pressed, true);
    EXPECT_TRUE(NearColor(Color{1.0f, 1.0f, 1.0f, 1.0f}, Shown(control)));
}

TEST_F(Selectables, SpriteSwapShowsTheStateSpriteOverTheImagesOwn)
{
    auto* control = MakeControl<Selectable>("Control");
    // The cast gives null if the control has no graphic or one that is not an Image, and the
    // assertion then ends the test before the pointer is used.
    auto* image = Moxtar::As<Image>(control->get_targetGraphic());
    ASSERT_NE(image, nullptr) << "Awake takes the graphic on the object";
    // Both sprites have the same rectangle and border. The checks compare pointers, so they tell
    // the two apart all the same.
    OrvexEngine::Sprite* own = MakeSprite(Rectf(0, 0, 8, 8), Vector4f(0, 0, 0, 0));
    OrvexEngine::Sprite* pressed = MakeSprite(Rectf(0, 0, 8, 8), Vector4f(0, 0, 0, 0));
    image->set_sprite(own);
    OrvexEngine::UI::SpriteState sprites{};
    sprites.set_pressedSprite(pressed);
    control->set_spriteState(sprites);
    control->set_transition(Selectable::Transition::SpriteSwap);

    control->OnPointerEnter(Pointer());
    // Only the pressed sprite was set. For a state without a sprite the image has no override, and
    // get_overrideSprite then answers with the image's own sprite, as it does again after
    // disabling.
    EXPECT_EQ(image->get_overrideSprite(), own) << "no highlighted sprite: the image's own";
    control->OnPointerDown(Pointer());
    EXPECT_EQ(image->get_overrideSprite(), pressed);
    control->set_enabled(false);
    EXPECT_EQ(image->get_overrideSprite(), own);
}

TEST_F(Selectables, AGroupThatIgnoresItsParentsEndsTheSearchForAGroupThatForbidsInteraction)
{
    OrvexEngine::RectTransform* outer = MakeRect("Outer", m_Canvas);
    OrvexEngine::RectTransform* inner = MakeRect("Inner", outer);
    // The chain is canvas, Outer, Inner, Control. The search for groups climbs from the control,
    // so a group on Inner is met before the one on Outer.
    auto* control = MakeControl<Selectable>("Control", Vector2{0.0f, 0.0f}, Vector2{100.0f, 40.0f}, inner);
    control->set_colors(StateColors());

    AddCanvasGroup(outer, {.interactable = false});
    EXPECT_FALSE(control->IsInteractable());
    // No frame runs between adding the group and this check, so the control has to react to the
    // group change itself, not at its next update.
    EXPECT_TRUE(NearColor(StateColors().get_disabledColor(), Shown(control)));

    // A group between them that ignores its parents lets the control be used.
    AddCanvasGroup(inner, {.ignoreParentGroups = true});
    // Inner's group does not forbid interaction and ends the climb, so the forbidding group on
    // Outer, still in place, is not reached.
    EXPECT_TRUE(control->IsInteractable());
    EXPECT_TRUE(NearColor(StateColors().get_normalColor(), Shown(control)));
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(Selectables, SettersActOnlyOnARealChange)
{
    auto* control = MakeControl<Selectable>("Control");
    control->set_colors(StateColors());
    // Hovering makes green the colour of the current state, which cannot be mistaken for the grey
    // written below.
    control->OnPointerEnter(Pointer());
    // A change of the renderer's colour behind the control's back shows
    // whether a setter showed the state again.
    control->get_targetGraphic()->get_canvasRenderer()->SetColor(Color{0.5f, 0.5f, 0.5f, 1.0f});
    // StateColors() builds a new block on each call, so this setter has to compare contents to see
    // that nothing changed. The three setters after it also pass what the control already has, and
    // the grey must survive all four.
    control->set_colors(StateColors());
    control->set_interactable(true);
    control->set_navigation(OrvexEngine::UI::Navigation::get_defaultNavigation());
    control->set_targetGraphic(control->get_targetGraphic());
    EXPECT_TRUE(NearColor(Color{0.5f, 0.5f, 0.5f, 1.0f}, Shown(control)));
    // Going to None and back makes two real changes. The second one shows the current state again
    // and replaces the grey with the highlight.
    control->set_transition(Selectable::Transition::None);
    control->set_transition(Selectable::Transition::ColorTint);
    EXPECT_TRUE(NearColor(StateColors().get_highlightedColor(), Shown(control)));
}
} // namespace
} // namespace UITests
