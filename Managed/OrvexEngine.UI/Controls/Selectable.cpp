/*
 * Tracks whether the pointer is inside, whether it is down and whether the object is selected, and
 * shows the result as a normal, highlighted, pressed or disabled look. Each event handler changes
 * its flag first and then has the state worked out and shown; DoStateTransition picks the colour,
 * sprite and trigger of that state, and m_Transition decides which of them is used. Enabled
 * objects are kept in one shared list, which they join in OnEnable and leave in OnDisable.
 */
#include "Managed/OrvexEngine.UI/Controls/Selectable.h"

#include "Managed/OrvexEngine.UI/EventSystem/EventSystem.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Utility/FieldTooltip.h"
#include "Managed/OrvexEngine.UI/Utility/FormerName.h"
#include "Managed/OrvexEngine.UI/Utility/SetPropertyUtility.h"
#include "Managed/OrvexEngine/Animator.h"
#include "Managed/OrvexEngine/Attributes.h"

namespace OrvexEngine::UI
{
namespace
{
using EventSystems::EventSystem;

const auto s_SelectableTransition =
    Moxtar::ClassBuilder<Selectable::Transition>(kUIAssemblyName, kUINamespace, "Transition").DeclaredIn<Selectable>();
const auto s_SelectionState =
    Moxtar::ClassBuilder<Selectable::SelectionState>(kUIAssemblyName, kUINamespace, "SelectionState")
        .DeclaredIn<Selectable>();
// The interaction, state and pointer fields at the end carry no SerializeField; they are rebuilt
// at run time from events and canvas groups.
const auto s_Selectable =
    Moxtar::ClassBuilder<Selectable>(kUIAssemblyName, kUINamespace, "Selectable")
        .Parent<EventSystems::UIBehaviour>()
        .Implements<EventSystems::IMoveHandler>()
        .Implements<EventSystems::IPointerDownHandler>()
        .Implements<EventSystems::IPointerUpHandler>()
        .Implements<EventSystems::IPointerEnterHandler>()
        .Implements<EventSystems::IPointerExitHandler>()
        .Implements<EventSystems::ISelectHandler>()
        .Implements<EventSystems::IDeselectHandler>()
        .Attribute<ComponentMenuAttribute>(
            []() -> System::Object* { return Moxtar::New<ComponentMenuAttribute>(u"UI/Selectable"_s, 70); })
        .StaticField("s_List", &Selectable::s_List, Moxtar::kFieldPrivate)
        .Field("m_Navigation", &Selectable::m_Navigation, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Transition", &Selectable::m_Transition, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Colors", &Selectable::m_Colors, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_SpriteState", &Selectable::m_SpriteState, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_AnimationTriggers", &Selectable::m_AnimationTriggers, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Interactable", &Selectable::m_Interactable, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<FieldTooltipAttribute>(&NewFieldTooltip<"Can the Selectable be interacted with?">)
        .Field("m_TargetGraphic", &Selectable::m_TargetGraphic, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_GroupsAllowInteraction", &Selectable::m_GroupsAllowInteraction, Moxtar::kFieldPrivate)
        .Field("m_CurrentSelectionState", &Selectable::m_CurrentSelectionState, Moxtar::kFieldPrivate)
        .Field("m_CanvasGroupCache", &Selectable::m_CanvasGroupCache, Moxtar::kFieldPrivate | Moxtar::kFieldInitOnly)
        .Field("m_IsPointerInside", &Selectable::m_IsPointerInside, Moxtar::kFieldPrivate)
        .Field("m_IsPointerDown", &Selectable::m_IsPointerDown, Moxtar::kFieldPrivate)
        .Field("m_HasSelection", &Selectable::m_HasSelection, Moxtar::kFieldPrivate)
        .Constructor<&Selectable::_ctor>()
        .Method<&Selectable::get_allSelectables>("get_allSelectables")
        .Method<&Selectable::get_interactable>("get_interactable")
        .Method<&Selectable::set_interactable>("set_interactable")
        .Method<&Selectable::Select>("Select");
// Has to stand after s_Selectable, since statics of one source file are initialised in order and
// this one uses the finished class. The chain stops at the first call that returns false. Two
// names lead to m_TargetGraphic.
const bool s_SelectableFormerNames = AddFormerName<"navigation">(s_Selectable.Get(), "m_Navigation") &&
                                     AddFormerName<"transition">(s_Selectable.Get(), "m_Transition") &&
                                     AddFormerName<"colors">(s_Selectable.Get(), "m_Colors") &&
                                     AddFormerName<"spriteState">(s_Selectable.Get(), "m_SpriteState") &&
                                     AddFormerName<"animationTriggers">(s_Selectable.Get(), "m_AnimationTriggers") &&
                                     AddFormerName<"highlightGraphic">(s_Selectable.Get(), "m_TargetGraphic") &&
                                     AddFormerName<"m_HighlightGraphic">(s_Selectable.Get(), "m_TargetGraphic");
} // namespace

// Created by the first call of get_allSelectables, so code in this class should go through that
// method instead of reading the pointer.
Selectable::SelectableList* Selectable::s_List = nullptr;

void Selectable::_ctor()
{
    EventSystems::UIBehaviour::_ctor();
    m_Navigation = Navigation::get_defaultNavigation();
    m_Transition = Transition::ColorTint;
    m_Colors = ColorBlock::get_defaultColorBlock();
    m_AnimationTriggers = Moxtar::New<AnimationTriggers>();
    m_Interactable = true;
    // Interaction counts as allowed until OnCanvasGroupChanged finds a group that forbids it.
    m_GroupsAllowInteraction = true;
    // One list per object, reused at every step of the walk in OnCanvasGroupChanged to avoid
    // allocating there.
    m_CanvasGroupCache = System::Collections::Generic::List<CanvasGroup*>::New();
}

Selectable::SelectableList* Selectable::get_allSelectables()
{
    if (s_List == nullptr)
        s_List = SelectableList::New();
    // This is the live list, not a copy: enabling or disabling a selectable while looping over it
    // changes it under the loop.
    return s_List;
}

void Selectable::set_navigation(Navigation value)
{
    // This setter and the ones like it below call OnSetProperty only when the value really
    // changed, so setting the same value again costs no transition.
    if (SetPropertyUtility::SetStruct(m_Navigation, value))
        OnSetProperty();
}

void Selectable::set_transition(Transition value)
{
    if (SetPropertyUtility::SetStruct(m_Transition, value))
        OnSetProperty();
}

void Selectable::set_colors(ColorBlock value)
{
    if (SetPropertyUtility::SetStruct(m_Colors, value))
        OnSetProperty();
}

void Selectable::set_spriteState(SpriteState value)
{
    if (SetPropertyUtility::SetStruct(m_SpriteState, value))
        OnSetProperty();
}

void Selectable::set_animationTriggers(AnimationTriggers* value)
{
    if (SetPropertyUtility::SetClass(m_AnimationTriggers, value))
        OnSetProperty();
}

void Selectable::set_targetGraphic(Graphic* value)
{
    if (SetPropertyUtility::SetClass(m_TargetGraphic, value))
        OnSetProperty();
}

void Selectable::set_interactable(bool value)
{
    if (SetPropertyUtility::SetStruct(m_Interactable, value))
        OnSetProperty();
}

Image* Selectable::get_image()
{
    // Null when the target graphic is some other kind of graphic; DoSpriteSwap relies on that to
    // do nothing then.
    return Moxtar::As<Image>(m_TargetGraphic);
}

void Selectable::set_image(Image* value)
{
    // Stores the graphic without calling OnSetProperty, unlike set_targetGraphic, so the new image
    // takes on the current look with the next transition.
    m_TargetGraphic = value;
}

Animator* Selectable::get_animator()
{
    return GetComponent<Animator>();
}

bool Selectable::IsInteractable()
{
    // The groups' verdict and the object's own switch are kept apart, so a group that allows
    // interaction again does not turn on an object that was switched off itself.
    return m_GroupsAllowInteraction && m_Interactable;
}

// Drops the flags and the visible look, but leaves m_CurrentSelectionState alone; OnEnable sets
// that anew.
void Selectable::InstantClearState()
{
    System::String* triggerName = Moxtar::NotNull(m_AnimationTriggers)->get_normalTrigger();
    m_IsPointerInside = false;
    m_IsPointerDown = false;
    m_HasSelection = false;
    switch (m_Transition)
    {
    // White is the neutral tint: multiplied with the graphic's own colour it changes nothing.
    case Transition::ColorTint: StartColorTween(Color::get_white(), true); break;
    case Transition::SpriteSwap: DoSpriteSwap(nullptr); break;
    case Transition::Animation: TriggerAnimation(triggerName); break;
    case Transition::None: break;
    }
}

void Selectable::DoStateTransition(SelectionState state, bool instant)
{
    Color tintColor = Color::get_black();
    Sprite* transitionSprite = nullptr;
    System::String* triggerName = u""_s;
    AnimationTriggers* triggers = Moxtar::NotNull(m_AnimationTriggers);
    switch (state)
    {
    // The sprite stays null here, so a sprite swap removes the override and the graphic shows its
    // own sprite again.
    case SelectionState::Normal:
        tintColor = m_Colors.get_normalColor();
        triggerName = triggers->get_normalTrigger();
        break;
    case SelectionState::Highlighted:
        tintColor = m_Colors.get_highlightedColor();
        transitionSprite = m_SpriteState.get_highlightedSprite();
        triggerName = triggers->get_highlightedTrigger();
        break;
    case SelectionState::Pressed:
        tintColor = m_Colors.get_pressedColor();
        transitionSprite = m_SpriteState.get_pressedSprite();
        triggerName = triggers->get_pressedTrigger();
        break;
    case SelectionState::Disabled:
        tintColor = m_Colors.get_disabledColor();
        transitionSprite = m_SpriteState.get_disabledSprite();
        triggerName = triggers->get_disabledTrigger();
        break;
    }
    // In an inactive hierarchy no fade or trigger is started; OnEnable shows the state when the
    // object comes back.
    if (!get_gameObject()->get_activeInHierarchy())
        return;
    switch (m_Transition)
    {
    case Transition::ColorTint:
        // The multiplier can lift a tint: a channel of 0.4 with multiplier 2 is faded to 0.8.
        StartColorTween(Color::op_Multiply(tintColor, m_Colors.get_colorMultiplier()), instant);
        break;
    case Transition::SpriteSwap: DoSpriteSwap(transitionSprite); break;
    case Transition::Animation: TriggerAnimation(triggerName); break;
    case Transition::None: break;
    }
}

bool Selectable::IsPressed()
{
    // Both flags are needed: dragging off the object with the button held ends the pressed look,
    // and coming back restores it without a new press.
    return IsActive() && m_IsPointerInside && m_IsPointerDown;
}

bool Selectable::IsHighlighted(BaseEventData* eventData)
{
    // Pressed wins over highlighted, so a pressed object never counts as highlighted as well.
    if (!IsActive() || IsPressed())
        return false;
    // Being selected is enough by itself, wherever the pointer is.
    bool selected = m_HasSelection;
    if (auto* pointerData = Moxtar::As<PointerEventData>(eventData))
    {
        GameObject* pressed = pointerData->get_pointerPress();
        const bool pressedHere = OrvexEngine::Object::op_Equality(pressed, get_gameObject());
        // Without selection, a pointer event highlights in three cases: the press began here and
        // the pointer has left, the button is up inside while this object is still the pressed
        // one, or the pointer hovers and nothing is pressed. Hovering during a press that belongs
        // to another object does not highlight. Other events carry no press, so there the pointer
        // being inside decides.
        selected = selected || (m_IsPointerDown && !m_IsPointerInside && pressedHere) ||
                   (!m_IsPointerDown && m_IsPointerInside && pressedHere) ||
                   (!m_IsPointerDown && m_IsPointerInside && OrvexEngine::Object::op_Equality(pressed, nullptr));
    }
    else
        selected = selected || m_IsPointerInside;
    return selected;
}

void Selectable::UpdateSelectionState(BaseEventData* eventData)
{
    if (IsPressed())
        m_CurrentSelectionState = SelectionState::Pressed;
    else if (IsHighlighted(eventData))
        m_CurrentSelectionState = SelectionState::Highlighted;
    else
        m_CurrentSelectionState = SelectionState::Normal;
}

void Selectable::EvaluateAndTransitionToSelectionState(BaseEventData* eventData)
{
    // The handlers have set their flags by now, so an inactive object still remembers the event,
    // though its state is not worked out or shown.
    if (!IsActive())
        return;
    UpdateSelectionState(eventData);
    InternalEvaluateAndTransitionToSelectionState(false);
}

void Selectable::InternalEvaluateAndTransitionToSelectionState(bool instant)
{
    // Disabled is laid over a local copy and never stored, so m_CurrentSelectionState still holds
    // the state to show once interaction is allowed again.
    SelectionState transitionState = m_CurrentSelectionState;
    if (IsActive() && !IsInteractable())
        transitionState = SelectionState::Disabled;
    DoStateTransition(transitionState, instant);
}

void Selectable::StartColorTween(Color targetColor, bool instant)
{
    if (OrvexEngine::Object::op_Equality(m_TargetGraphic, nullptr))
        return;
    // A duration of zero applies the colour at once.
    m_TargetGraphic->CrossFadeColor(targetColor, instant ? 0.0f : m_Colors.get_fadeDuration(), true, true, true);
}

void Selectable::DoSpriteSwap(Sprite* newSprite)
{
    if (Image* image = get_image(); OrvexEngine::Object::op_Inequality(image, nullptr))
        image->set_overrideSprite(newSprite);
}

void Selectable::TriggerAnimation(System::String* triggername)
{
    Animator* animator = get_animator();
    // Triggers are sent only to an enabled animator that has a controller, and only when the state
    // names a trigger.
    if (OrvexEngine::Object::op_Equality(animator, nullptr) || !animator->get_isActiveAndEnabled() ||
        OrvexEngine::Object::op_Equality(animator->get_runtimeAnimatorController(), nullptr) ||
        System::String::IsNullOrEmpty(triggername))
        return;
    AnimationTriggers* triggers = Moxtar::NotNull(m_AnimationTriggers);
    // An animator trigger stays set until a transition consumes it. Clearing all four keeps one
    // left over from an earlier state from firing later, and it must happen before SetTrigger
    // because the wanted trigger is usually one of them.
    animator->ResetTrigger(triggers->get_normalTrigger());
    animator->ResetTrigger(triggers->get_pressedTrigger());
    animator->ResetTrigger(triggers->get_highlightedTrigger());
    animator->ResetTrigger(triggers->get_disabledTrigger());
    animator->SetTrigger(triggername);
}

void Selectable::OnPointerDown(PointerEventData* eventData)
{
    if (eventData->button != PointerEventData::InputButton::Left)
        return;
    // Without a current event system there is nothing to select in.
    EventSystem* eventSystem = EventSystem::get_current();
    // Selecting comes before the flag is set. A state evaluated by OnSelect during this call does
    // not yet see the press; the evaluation at the end does.
    if (IsInteractable() && m_Navigation.get_mode() != Navigation::Mode::None &&
        OrvexEngine::Object::op_Inequality(eventSystem, nullptr))
        eventSystem->SetSelectedGameObject(get_gameObject(), eventData);
    // Also recorded when the object may not be interacted with;
    // InternalEvaluateAndTransitionToSelectionState then shows the disabled look instead.
    m_IsPointerDown = true;
    EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::OnPointerUp(PointerEventData* eventData)
{
    if (eventData->button != PointerEventData::InputButton::Left)
        return;
    // Released inside, the object falls back to highlighted or normal; released outside, it stays
    // highlighted only if it is selected or still the event's pressed object with the pointer
    // inside.
    m_IsPointerDown = false;
    EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::OnPointerEnter(PointerEventData* eventData)
{
    m_IsPointerInside = true;
    EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::OnPointerExit(PointerEventData* eventData)
{
    m_IsPointerInside = false;
    EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::OnSelect(BaseEventData* eventData)
{
    m_HasSelection = true;
    EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::OnDeselect(BaseEventData* eventData)
{
    m_HasSelection = false;
    EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::Select()
{
    EventSystem* eventSystem = EventSystem::get_current();
    // A selection change already under way is not nested: a call made from a select or deselect
    // handler is dropped.
    if (OrvexEngine::Object::op_Equality(eventSystem, nullptr) || eventSystem->get_alreadySelecting())
        return;
    eventSystem->SetSelectedGameObject(get_gameObject());
}

void Selectable::Awake()
{
    // A graphic that was already assigned is kept; only an empty slot takes the one on the same
    // object.
    if (OrvexEngine::Object::op_Equality(m_TargetGraphic, nullptr))
        m_TargetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable()
{
    EventSystems::UIBehaviour::OnEnable();
    get_allSelectables()->Add(this);
    // OnSelect also records a selection while the object is inactive, and that shows from the
    // first frame as highlighted. The pointer flags play no part here.
    m_CurrentSelectionState = m_HasSelection ? SelectionState::Highlighted : SelectionState::Normal;
    // Instant, so that an object that appears does not fade in from its former tint.
    InternalEvaluateAndTransitionToSelectionState(true);
}

void Selectable::OnDisable()
{
    get_allSelectables()->Remove(this);
    // Clearing the flags here keeps a press or hover from before the disabling out of the next
    // enabled period, as no exit or release event may follow.
    InstantClearState();
    EventSystems::UIBehaviour::OnDisable();
}

// A group that ignores its parents ends the walk up after its object's groups.
void Selectable::OnCanvasGroupChanged()
{
    bool groupAllowInteraction = true;
    // Climbs from this object to the root. If its own group allows interaction and ignores parent
    // groups, a forbidding group higher up is not reached and the result stays true; without the
    // ignore setting the same group higher up makes it false.
    for (Transform* t = get_transform(); OrvexEngine::Object::op_Inequality(t, nullptr); t = t->get_parent())
    {
        t->GetComponents<CanvasGroup>(m_CanvasGroupCache);
        bool shouldBreak = false;
        for (int32_t i = 0; i < m_CanvasGroupCache->get_Count(); ++i)
        {
            CanvasGroup* group = (*m_CanvasGroupCache)[i];
            if (!group->get_interactable())
            {
                // One forbidding group settles the result, since nothing further up could turn it
                // back to true.
                groupAllowInteraction = false;
                shouldBreak = true;
            }
            if (group->get_ignoreParentGroups())
                shouldBreak = true;
        }
        if (shouldBreak)
            break;
    }
    // Group changes that leave the verdict as it was cause no transition.
    if (groupAllowInteraction != m_GroupsAllowInteraction)
    {
        m_GroupsAllowInteraction = groupAllowInteraction;
        OnSetProperty();
    }
}
} // namespace OrvexEngine::UI
