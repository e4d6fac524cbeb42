#pragma once

// What the controls that move a value along one axis (slider, scrollbar)
// share: the axis and sense of their direction, the layout flip when the
// direction changes, and what a move event does to their value.

#include "Managed/OrvexEngine.UI/Controls/Selectable.h"

namespace OrvexEngine::UI::AxisControl
{
enum class Axis : int32_t
{
    Horizontal = 0,
    Vertical = 1,
};

// The directions of both controls: LeftToRight 0, RightToLeft 1,
// BottomToTop 2, TopToBottom 3.
template<class Direction>
Axis AxisOf(Direction direction)
{
    return int32_t(direction) <= 1 ? Axis::Horizontal : Axis::Vertical;
}

template<class Direction>
bool IsReverse(Direction direction)
{
    return int32_t(direction) == 1 || int32_t(direction) == 3;
}

// Turns the control's rect and its descendants, pivots and sizes, to a new
// axis, and mirrors their pivots when the sense changed.
void FlipLayoutForDirection(RectTransform* rect, Axis oldAxis, bool oldReverse, Axis axis, bool reverse);

// A drag by the primary button of a control that can be used.
bool MayDrag(Selectable* control, EventSystems::PointerEventData* eventData);

enum class MoveEffect
{
    // The value goes to the stepped one.
    Step,
    // The move leaves through the selectable navigation.
    Navigate,
    Nothing,
};

// A move along the axis steps the value when no control lies that way; one
// across it, or towards a neighbour, navigates.
MoveEffect EffectOfMove(Selectable* control, EventSystems::MoveDirection direction, Axis axis, bool reverse,
                        float value, float step, float& stepped);

// Whether a find towards `towards` gives no neighbour: in automatic mode the
// control's own axis belongs to its value.
inline bool KeepsMovesAlong(const Navigation& navigation, Axis controlAxis, Axis towards)
{
    return navigation.get_mode() == Navigation::Mode::Automatic && controlAxis == towards;
}

// The navigation of a control of the axis: moves along it step the value
// (by the control's StepSize) unless they lead to a neighbour; a control that
// cannot be used only navigates.
template<class Control>
class AxisSelectable : public Selectable
{
public:
    // Sets the direction and, when asked to, turns the control's rect
    // layout with it.
    template<class Direction>
    void SetDirection(Direction direction, bool includeRectLayouts)
    {
        Control* control = static_cast<Control*>(this);
        const Axis oldAxis = ControlAxis();
        const bool oldReverse = IsReverse(control->get_direction());
        control->set_direction(direction);
        if (includeRectLayouts)
            FlipLayoutForDirection(Moxtar::As<RectTransform>(get_transform()), oldAxis, oldReverse, ControlAxis(),
                                   IsReverse(control->get_direction()));
    }
    void OnMove(AxisEventData* eventData) override
    {
        if (!IsActive() || !IsInteractable())
        {
            Selectable::OnMove(eventData);
            return;
        }
        Control* control = static_cast<Control*>(this);
        float stepped = 0.0f;
        switch (EffectOfMove(this, eventData->get_moveDir(), ControlAxis(), IsReverse(control->get_direction()),
                             control->get_value(), control->StepSize(), stepped))
        {
        case MoveEffect::Step: control->Set(stepped, true); break;
        case MoveEffect::Navigate: Selectable::OnMove(eventData); break;
        case MoveEffect::Nothing: break;
        }
    }
    Selectable* FindSelectableOnLeft() override
    {
        return KeepsMovesAlong(m_Navigation, ControlAxis(), Axis::Horizontal) ? nullptr
                                                                              : Selectable::FindSelectableOnLeft();
    }
    Selectable* FindSelectableOnRight() override
    {
        return KeepsMovesAlong(m_Navigation, ControlAxis(), Axis::Horizontal) ? nullptr
                                                                              : Selectable::FindSelectableOnRight();
    }
    Selectable* FindSelectableOnUp() override
    {
        return KeepsMovesAlong(m_Navigation, ControlAxis(), Axis::Vertical) ? nullptr
                                                                            : Selectable::FindSelectableOnUp();
    }
    Selectable* FindSelectableOnDown() override
    {
        return KeepsMovesAlong(m_Navigation, ControlAxis(), Axis::Vertical) ? nullptr
                                                                            : Selectable::FindSelectableOnDown();
    }

private:
    Axis ControlAxis() { return AxisOf(static_cast<Control*>(this)->get_direction()); }
};
} // namespace OrvexEngine::UI::AxisControl
