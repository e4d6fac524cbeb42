/*
 * Places a handle inside its parent by anchors and turns drags and held presses back into a value.
 * Pointer input is measured in local space and ends in Set, which clamps, stores, redraws and then
 * tells the listeners. Drawing and dragging both depend on m_ContainerRect, which is looked up
 * when the handle is set and on enable, so a handle moved to another parent in between still works
 * against the old one.
 */
#include "Managed/OrvexEngine.UI/Controls/Scrollbar.h"

#include "Managed/OrvexEngine.UI/Controls/AxisControl.h"
#include "Managed/OrvexEngine.UI/Utility/FieldRange.h"
#include "Managed/OrvexEngine.UI/Utility/SetPropertyUtility.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Values/Mathf.h"
#include "Managed/OrvexEngine/YieldInstructions.h"

namespace OrvexEngine::UI
{
namespace
{
using AxisControl::Axis;

// The handle covers a fifth of its container, which leaves 0.8 of the length as travel.
constexpr float kDefaultHandleSize = 0.2f;
// The step of a move event on a bar without steps.
constexpr float kContinuousScrollbarStep = 0.1f;

const auto s_ScrollbarDirection =
    Moxtar::ClassBuilder<Scrollbar::Direction>(kUIAssemblyName, kUINamespace, "Direction").DeclaredIn<Scrollbar>();
const auto s_ScrollEvent = Moxtar::ClassBuilder<Scrollbar::ScrollEvent>(kUIAssemblyName, kUINamespace, "ScrollEvent")
                               .Parent<Events::ListenerEvent<float>>()
                               .Flags(Moxtar::kClassSerializable)
                               .DeclaredIn<Scrollbar>();
// m_ContainerRect, m_Offset, m_PointerDownRepeat and the pressed flag carry no SerializeField:
// they are working state, set again by OnEnable and by pointer events.
const auto s_Scrollbar =
    Moxtar::ClassBuilder<Scrollbar>(kUIAssemblyName, kUINamespace, "Scrollbar")
        .Parent<Selectable>()
        .Implements<EventSystems::IBeginDragHandler>()
        .Implements<EventSystems::IDragHandler>()
        .Implements<EventSystems::IInitializePotentialDragHandler>()
        .Implements<ICanvasElement>()
        .Attribute<ComponentMenuAttribute>(
            []() -> System::Object* { return Moxtar::New<ComponentMenuAttribute>(u"UI/Scrollbar"_s, 34); })
        .Field("m_HandleRect", &Scrollbar::m_HandleRect, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Direction", &Scrollbar::m_Direction, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Value", &Scrollbar::m_Value, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<FieldRangeAttribute>(&NewFieldRange<0, 1>)
        .Field("m_Size", &Scrollbar::m_Size, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<FieldRangeAttribute>(&NewFieldRange<0, 1>)
        .Field("m_NumberOfSteps", &Scrollbar::m_NumberOfSteps, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<FieldRangeAttribute>(&NewFieldRange<0, 11>)
        .Field("m_OnValueChanged", &Scrollbar::m_OnValueChanged, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ContainerRect", &Scrollbar::m_ContainerRect, Moxtar::kFieldPrivate)
        .Field("m_Offset", &Scrollbar::m_Offset, Moxtar::kFieldPrivate)
        .Field("m_PointerDownRepeat", &Scrollbar::m_PointerDownRepeat, Moxtar::kFieldPrivate)
        .Field("isPointerDownAndNotDragging", &Scrollbar::isPointerDownAndNotDragging, Moxtar::kFieldPrivate)
        .Constructor<&Scrollbar::_ctor>()
        .Method<&Scrollbar::get_value>("get_value")
        .Method<&Scrollbar::set_value>("set_value")
        .Method<&Scrollbar::get_size>("get_size")
        .Method<&Scrollbar::set_size>("set_size")
        .Method<&Scrollbar::ClickRepeat>("ClickRepeat");
} // namespace

void Scrollbar::_ctor()
{
    m_Size = kDefaultHandleSize;
    m_OnValueChanged = Moxtar::New<ScrollEvent>();
    Selectable::_ctor();
}

void Scrollbar::set_handleRect(RectTransform* value)
{
    if (SetPropertyUtility::SetClass(m_HandleRect, value))
    {
        // The container must be looked up first, because UpdateVisuals does nothing while it is
        // null.
        UpdateCachedReferences();
        UpdateVisuals();
    }
}

void Scrollbar::set_direction(Direction value)
{
    if (SetPropertyUtility::SetStruct(m_Direction, value))
        UpdateVisuals();
}

float Scrollbar::get_value()
{
    // Zero or one step means a continuous bar; the test also keeps the division below from
    // dividing by zero.
    if (m_NumberOfSteps <= 1)
        return m_Value;
    const float stepCount = float(m_NumberOfSteps - 1);
    // With 5 steps a stored 0.3 gives 0.3 * 4 = 1.2, rounded to 1, so 0.25 is returned.
    return Mathf::Round(m_Value * stepCount) / stepCount;
}

void Scrollbar::set_size(float value)
{
    // Only the picture changes; the listeners hear of values, not of sizes.
    if (SetPropertyUtility::SetStruct(m_Size, Mathf::Clamp01(value)))
        UpdateVisuals();
}

void Scrollbar::set_numberOfSteps(int32_t value)
{
    if (SetPropertyUtility::SetStruct(m_NumberOfSteps, value))
    {
        // Passing the stored value back lets the listeners learn what the new step count makes of
        // it: a stored 0.3 with 5 steps is announced as 0.25.
        Set(m_Value, true);
        // Needed when Set returns early. A stored 0.5 shows at 0 with 2 steps; with 3 steps it
        // reads 0.5, equal to the stored value, yet the handle has to move.
        UpdateVisuals();
    }
}

float Scrollbar::StepSize()
{
    return m_NumberOfSteps > 1 ? 1.0f / float(m_NumberOfSteps - 1) : kContinuousScrollbarStep;
}

void Scrollbar::Set(float input, bool sendCallback)
{
    const float currentValue = m_Value;
    // The clamped input is stored unrounded and get_value applies the steps on each read, so a
    // later change of the step count works from the full value.
    m_Value = Mathf::Clamp01(input);
    if (currentValue == get_value())
        return;
    // The new value is stored and drawn before the listeners run. On a bar without steps, a
    // listener that sets the same value again therefore stops at the comparison above instead of
    // looping.
    UpdateVisuals();
    if (sendCallback)
        Moxtar::NotNull(m_OnValueChanged)->Invoke(get_value());
}

void Scrollbar::UpdateCachedReferences()
{
    // Without a handle or a parent the container becomes null, and that alone switches drawing and
    // dragging off.
    if (OrvexEngine::Object::op_Implicit(m_HandleRect) &&
        OrvexEngine::Object::op_Inequality(m_HandleRect->get_parent(), nullptr))
        m_ContainerRect = Moxtar::As<RectTransform>(m_HandleRect->get_parent());
    else
        m_ContainerRect = nullptr;
}

void Scrollbar::UpdateVisuals()
{
    if (OrvexEngine::Object::op_Equality(m_ContainerRect, nullptr))
        return;
    const int32_t axis = int32_t(AxisControl::AxisOf(m_Direction));
    // The axis across the bar keeps anchors 0 to 1, so the handle spans the container's full
    // breadth.
    Vector2 anchorMin = Vector2::get_zero();
    Vector2 anchorMax = Vector2::get_one();
    // The value is spread over the travel the handle leaves free. Value 0.5 and size 0.2 give 0.5
    // * 0.8 = 0.4, so the anchors are 0.4 and 0.6; value 1 ends exactly at 1.
    const float movement = get_value() * (1.0f - m_Size);
    if (AxisControl::IsReverse(m_Direction))
    {
        // Mirrored, measured from the far end: value 0.25 and size 0.2 give a movement of 0.2 and
        // anchors 0.6 and 0.8.
        anchorMin.set_Item(axis, 1.0f - movement - m_Size);
        anchorMax.set_Item(axis, 1.0f - movement);
    }
    else
    {
        anchorMin.set_Item(axis, movement);
        anchorMax.set_Item(axis, movement + m_Size);
    }
    m_HandleRect->set_anchorMin(anchorMin);
    m_HandleRect->set_anchorMax(anchorMax);
}

void Scrollbar::UpdateDrag(PointerEventData* eventData)
{
    if (eventData->button != PointerEventData::InputButton::Left ||
        OrvexEngine::Object::op_Equality(m_ContainerRect, nullptr))
        return;
    Vector2 localCursor{};
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(m_ContainerRect, eventData->position,
                                                                  eventData->get_pressEventCamera(), localCursor))
        return;
    const Rect container = m_ContainerRect->get_rect();
    // The container's x and y are its lower corner relative to its pivot; subtracting them makes
    // the distance count from that corner. m_Offset keeps the grabbed spot of the handle under the
    // pointer.
    const Vector2 handleCentreFromCorner = localCursor - m_Offset - Vector2{container.x, container.y};
    // Size less sizeDelta is the span between the handle's anchors. Half of it leads from the
    // centre to the corner that the anchors place, so extra size from sizeDelta does not shift the
    // value.
    const Vector2 handleCorner =
        handleCentreFromCorner - (m_HandleRect->get_rect().get_size() - m_HandleRect->get_sizeDelta()) * 0.5f;
    const bool horizontal = AxisControl::AxisOf(m_Direction) == Axis::Horizontal;
    const float remainingSize = (horizontal ? container.width : container.height) * (1.0f - m_Size);
    // A handle that fills the container, or a container without length, has no travel to divide
    // by.
    if (remainingSize <= 0.0f)
        return;
    // With a container 200 wide and size 0.2 the travel is 160; a corner at 40 gives 0.25 left to
    // right and 0.75 right to left. Set clamps positions beyond the ends.
    switch (m_Direction)
    {
    case Direction::LeftToRight: Set(handleCorner.x / remainingSize, true); break;
    case Direction::RightToLeft: Set(1.0f - handleCorner.x / remainingSize, true); break;
    case Direction::BottomToTop: Set(handleCorner.y / remainingSize, true); break;
    case Direction::TopToBottom: Set(1.0f - handleCorner.y / remainingSize, true); break;
    }
}

void Scrollbar::OnBeginDrag(PointerEventData* eventData)
{
    // Cleared before the checks, so that even a refused drag stops the paging of ClickRepeat.
    isPointerDownAndNotDragging = false;
    if (!AxisControl::MayDrag(this, eventData) || OrvexEngine::Object::op_Equality(m_ContainerRect, nullptr))
        return;
    // A drag that starts beside the handle keeps a zero offset, which brings the handle's centre
    // to the pointer.
    m_Offset = Vector2::get_zero();
    Vector2 localMousePos{};
    if (RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect, eventData->position,
                                                           eventData->get_enterEventCamera()) &&
        RectTransformUtility::ScreenPointToLocalPointInRectangle(m_HandleRect, eventData->position,
                                                                 eventData->get_pressEventCamera(), localMousePos))
        m_Offset = localMousePos - m_HandleRect->get_rect().get_center();
}

void Scrollbar::OnDrag(PointerEventData* eventData)
{
    if (AxisControl::MayDrag(this, eventData) && OrvexEngine::Object::op_Inequality(m_ContainerRect, nullptr))
        UpdateDrag(eventData);
}

void Scrollbar::OnPointerDown(PointerEventData* eventData)
{
    if (!AxisControl::MayDrag(this, eventData))
        return;
    Selectable::OnPointerDown(eventData);
    // Must be set before the coroutine starts, since ClickRepeat tests it before its first page.
    isPointerDownAndNotDragging = true;
    m_PointerDownRepeat = StartCoroutine(ClickRepeat(eventData));
}

// The page follows the handle's own local axis whatever the direction, and
// goes by the handle's size. The repeat ends once the pointer is up or a
// drag began.
System::Collections::IEnumerator* Scrollbar::ClickRepeat(PointerEventData* eventData)
{
    while (isPointerDownAndNotDragging)
    {
        Vector2 localMousePos{};
        if (!RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect, eventData->position,
                                                                eventData->get_enterEventCamera()) &&
            RectTransformUtility::ScreenPointToLocalPointInRectangle(m_HandleRect, eventData->position,
                                                                     eventData->get_pressEventCamera(), localMousePos))
        {
            const float axisCoordinate =
                AxisControl::AxisOf(m_Direction) == Axis::Horizontal ? localMousePos.x : localMousePos.y;
            // Both the value and the page are fractions: at 0.5 with size 0.2 a press beyond the
            // handle goes to 0.7. Set cuts off what passes 0 or 1.
            set_value(axisCoordinate < 0.0f ? get_value() - m_Size : get_value() + m_Size);
        }
        // Waiting here limits paging to one page per frame and lets the pointer events in that end
        // the loop.
        co_yield Moxtar::New<WaitForEndOfFrame>();
    }
}

void Scrollbar::OnPointerUp(PointerEventData* eventData)
{
    Selectable::OnPointerUp(eventData);
    // Cleared for whichever button was released, while the base method reacts to the left one
    // only.
    isPointerDownAndNotDragging = false;
}

void Scrollbar::OnInitializePotentialDrag(PointerEventData* eventData)
{
    // The drag begins with the first movement, so the handle follows without a dead zone.
    eventData->useDragThreshold = false;
}

void Scrollbar::OnEnable()
{
    Selectable::OnEnable();
    // Comes before Set, which may redraw and needs the container for that.
    UpdateCachedReferences();
    // Brings a stored value outside 0 to 1 back into range without telling the listeners.
    Set(m_Value, false);
    // Set skips the redraw when the value is unchanged, so the handle is placed here in any case.
    UpdateVisuals();
}

void Scrollbar::OnRectTransformDimensionsChange()
{
    Selectable::OnRectTransformDimensionsChange();
    // An inactive bar can skip this, as OnEnable redraws it.
    if (IsActive())
        UpdateVisuals();
}
} // namespace OrvexEngine::UI
