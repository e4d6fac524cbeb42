/*
 * Decides how a direction change turns a control's layout, whether a drag counts, and whether a
 * move event steps the value or navigates. AxisSelectable calls the layout and move functions and
 * applies their results.
 */
#include "Managed/OrvexEngine.UI/Controls/AxisControl.h"

#include "Managed/OrvexEngine/Canvas.h"

namespace OrvexEngine::UI::AxisControl
{
void FlipLayoutForDirection(RectTransform* rect, Axis oldAxis, bool oldReverse, Axis axis, bool reverse)
{
    // The axes are swapped first because the mirroring then runs along the new axis. Going from
    // LeftToRight to TopToBottom does both; going to BottomToTop only swaps, as neither direction
    // is reversed.
    if (axis != oldAxis)
        RectTransformUtility::FlipLayoutAxes(rect, true, true);
    if (reverse != oldReverse)
        RectTransformUtility::FlipLayoutOnAxis(rect, int32_t(axis), true, true);
}

bool MayDrag(Selectable* control, EventSystems::PointerEventData* eventData)
{
    return control->IsActive() && control->IsInteractable() &&
           eventData->button == EventSystems::PointerEventData::InputButton::Left;
}

MoveEffect EffectOfMove(Selectable* control, EventSystems::MoveDirection direction, Axis axis, bool reverse,
                        float value, float step, float& stepped)
{
    using EventSystems::MoveDirection;
    bool alongAxis = false;
    Selectable* neighbour = nullptr;
    // +1 when the move goes the way the value grows without reversal.
    float sense = 0.0f;
    switch (direction)
    {
    case MoveDirection::Left:
        alongAxis = axis == Axis::Horizontal;
        neighbour = alongAxis ? control->FindSelectableOnLeft() : nullptr;
        sense = -1.0f;
        break;
    case MoveDirection::Right:
        alongAxis = axis == Axis::Horizontal;
        neighbour = alongAxis ? control->FindSelectableOnRight() : nullptr;
        sense = 1.0f;
        break;
    case MoveDirection::Up:
        alongAxis = axis == Axis::Vertical;
        neighbour = alongAxis ? control->FindSelectableOnUp() : nullptr;
        sense = 1.0f;
        break;
    case MoveDirection::Down:
        alongAxis = axis == Axis::Vertical;
        neighbour = alongAxis ? control->FindSelectableOnDown() : nullptr;
        sense = -1.0f;
        break;
    case MoveDirection::None: return MoveEffect::Nothing;
    }
    // In automatic mode the Find overrides of AxisSelectable return null along the control's own
    // axis, so such moves step the value.
    if (!alongAxis || OrvexEngine::Object::op_Inequality(neighbour, nullptr))
        return MoveEffect::Navigate;
    // Moving right on a reversed control at 0.5 with step 0.1 gives 0.4. The result is not limited
    // to a range here.
    stepped = value + (reverse ? -sense : sense) * step;
    return MoveEffect::Step;
}
} // namespace OrvexEngine::UI::AxisControl
