#pragma once

// The base of every interactive control. It derives a small visual state
// (normal, highlighted, pressed, disabled) from the pointer, the event
// system's selection and whether the control can be used, and shows it by
// tinting its target graphic, swapping the target image's sprite or firing
// animator triggers. Every enabled control is listed for keyboard and pad
// navigation, which moves the selection to a neighbour.

#include "Managed/OrvexEngine.UI/Controls/AnimationTriggers.h"
#include "Managed/OrvexEngine.UI/Controls/ColorBlock.h"
#include "Managed/OrvexEngine.UI/Controls/Navigation.h"
#include "Managed/OrvexEngine.UI/Controls/SpriteState.h"
#include "Managed/OrvexEngine.UI/EventSystem/ExecuteEvents.h"

namespace OrvexEngine
{
class Animator;
class CanvasGroup;
class RectTransform;
} // namespace OrvexEngine

namespace OrvexEngine::UI
{
class Graphic;
class Image;

class Selectable : public EventSystems::UIBehaviour,
                   public EventSystems::IMoveHandler,
                   public EventSystems::IPointerDownHandler,
                   public EventSystems::IPointerUpHandler,
                   public EventSystems::IPointerEnterHandler,
                   public EventSystems::IPointerExitHandler,
                   public EventSystems::ISelectHandler,
                   public EventSystems::IDeselectHandler
{
public:
    using BaseEventData = EventSystems::BaseEventData;
    using PointerEventData = EventSystems::PointerEventData;
    using AxisEventData = EventSystems::AxisEventData;
    using SelectableList = System::Collections::Generic::List<Selectable*>;

    enum class Transition : int32_t
    {
        None = 0,
        ColorTint = 1,
        SpriteSwap = 2,
        Animation = 3,
    };
    // Disabled is never stored: it is shown in place of the stored state
    // while the control cannot be used.
    enum class SelectionState : int32_t
    {
        Normal = 0,
        Highlighted = 1,
        Pressed = 2,
        Disabled = 3,
    };

    void _ctor();

    // The enabled controls in the order they were enabled: the list itself.
    static SelectableList* get_allSelectables();

    // Setters store and show the state again only on a change.
    Navigation get_navigation() { return m_Navigation; }
    void set_navigation(Navigation value);
    Transition get_transition() { return m_Transition; }
    void set_transition(Transition value);
    ColorBlock get_colors() { return m_Colors; }
    void set_colors(ColorBlock value);
    SpriteState get_spriteState() { return m_SpriteState; }
    void set_spriteState(SpriteState value);
    AnimationTriggers* get_animationTriggers() { return m_AnimationTriggers; }
    void set_animationTriggers(AnimationTriggers* value);
    Graphic* get_targetGraphic() { return m_TargetGraphic; }
    void set_targetGraphic(Graphic* value);
    bool get_interactable() { return m_Interactable; }
    void set_interactable(bool value);
    // The target graphic when it is an image; the setter stores it as it is.
    Image* get_image();
    void set_image(Image* value);
    // Looked up at every call.
    Animator* get_animator();
    SelectionState get_currentSelectionState() { return m_CurrentSelectionState; }

    // Whether the control can be used: its own switch and its canvas groups.
    virtual bool IsInteractable();
    // Forgets pointer and selection and shows the plain look at once.
    virtual void InstantClearState();
    virtual void DoStateTransition(SelectionState state, bool instant);
    virtual Selectable* FindSelectableOnLeft();
    virtual Selectable* FindSelectableOnRight();
    virtual Selectable* FindSelectableOnUp();
    virtual Selectable* FindSelectableOnDown();
    // The best enabled control in the world direction: the nearest and best
    // aligned, from the own rect's edge.
    Selectable* FindSelectable(Vector3 dir);
    // The point of the rect's edge in the direction, in the rect's space.
    static Vector3 GetPointOnRectEdge(RectTransform* rect, Vector2 dir);

    bool IsPressed();
    [[deprecated("Is Pressed no longer requires eventData")]] bool IsPressed(BaseEventData*) { return IsPressed(); }
    bool IsHighlighted(BaseEventData* eventData);
    void UpdateSelectionState(BaseEventData* eventData);
    void EvaluateAndTransitionToSelectionState(BaseEventData* eventData);
    void InternalEvaluateAndTransitionToSelectionState(bool instant);

    void OnMove(AxisEventData* eventData) override;
    void OnPointerDown(PointerEventData* eventData) override;
    void OnPointerUp(PointerEventData* eventData) override;
    void OnPointerEnter(PointerEventData* eventData) override;
    void OnPointerExit(PointerEventData* eventData) override;
    void OnSelect(BaseEventData* eventData) override;
    void OnDeselect(BaseEventData* eventData) override;
    // Makes the current event system select this control, unless it is
    // changing its selection already.
    virtual void Select();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDidApplyAnimationProperties() override { OnSetProperty(); }
    void OnCanvasGroupChanged() override;

    static SelectableList* s_List;

    Navigation m_Navigation;
    Transition m_Transition;
    ColorBlock m_Colors;
    SpriteState m_SpriteState;
    AnimationTriggers* m_AnimationTriggers;
    bool m_Interactable;
    Graphic* m_TargetGraphic;
    bool m_GroupsAllowInteraction;
    SelectionState m_CurrentSelectionState;
    System::Collections::Generic::List<CanvasGroup*>* m_CanvasGroupCache;
    bool m_IsPointerInside;
    bool m_IsPointerDown;
    bool m_HasSelection;

protected:
    bool get_isPointerInside() { return m_IsPointerInside; }
    void set_isPointerInside(bool value) { m_IsPointerInside = value; }
    bool get_isPointerDown() { return m_IsPointerDown; }
    void set_isPointerDown(bool value) { m_IsPointerDown = value; }
    bool get_hasSelection() { return m_HasSelection; }
    void set_hasSelection(bool value) { m_HasSelection = value; }

    void StartColorTween(Color targetColor, bool instant);
    void DoSpriteSwap(Sprite* newSprite);
    void TriggerAnimation(System::String* triggername);
    // Makes the event's system select `sel` when it is usable.
    void Navigate(AxisEventData* eventData, Selectable* sel);

private:
    void OnSetProperty() { InternalEvaluateAndTransitionToSelectionState(false); }
};
} // namespace OrvexEngine::UI
