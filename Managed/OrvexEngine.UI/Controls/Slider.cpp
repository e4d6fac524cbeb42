/*
 * Keeps a number inside a range and mirrors it into the anchors of a fill and a handle. Pointer
 * input becomes a fraction of the container's length in UpdateDrag and goes through
 * set_normalizedValue to Set, which clamps, stores, redraws and then tells the listeners. Changes
 * to the range or to whole numbers pass the stored value through Set again. UpdateVisuals reaches
 * the rects only through the cached containers, so UpdateCachedReferences has to run first
 * whenever a rect changes or the control is enabled.
 */
#include "Managed/OrvexEngine.UI/Controls/Slider.h"

#include "Managed/OrvexEngine.UI/Controls/AxisControl.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Utility/SetPropertyUtility.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/Values/Mathf.h"

namespace OrvexEngine::UI
{
namespace
{
using AxisControl::Axis;

// The step of a move event without whole numbers: a tenth of the range.
constexpr float kSliderStepShare = 0.1f;

const auto s_SliderDirection =
    Moxtar::ClassBuilder<Slider::Direction>(kUIAssemblyName, kUINamespace, "Direction").DeclaredIn<Slider>();
const auto s_SliderEvent = Moxtar::ClassBuilder<Slider::SliderEvent>(kUIAssemblyName, kUINamespace, "SliderEvent")
                               .Parent<Events::ListenerEvent<float>>()
                               .Flags(Moxtar::kClassSerializable)
                               .DeclaredIn<Slider>();
// The settings, the value and the event carry SerializeField. The cached references and the drag
// offset do not: OnEnable looks the references up again, and each accepted press resets the
// offset.
const auto s_Slider = Moxtar::ClassBuilder<Slider>(kUIAssemblyName, kUINamespace, "Slider")
                          .Parent<Selectable>()
                          .Implements<EventSystems::IDragHandler>()
                          .Implements<EventSystems::IInitializePotentialDragHandler>()
                          .Implements<ICanvasElement>()
                          .Attribute<ComponentMenuAttribute>([]() -> System::Object* {
                              return Moxtar::New<ComponentMenuAttribute>(u"UI/Slider"_s, 33);
                          })
                          .Field("m_FillRect", &Slider::m_FillRect, Moxtar::kFieldPrivate)
                          .FieldAttribute<SerializeField>()
                          .Field("m_HandleRect", &Slider::m_HandleRect, Moxtar::kFieldPrivate)
                          .FieldAttribute<SerializeField>()
                          .Field("m_Direction", &Slider::m_Direction, Moxtar::kFieldPrivate)
                          .FieldAttribute<SerializeField>()
                          .Field("m_MinValue", &Slider::m_MinValue, Moxtar::kFieldPrivate)
                          .FieldAttribute<SerializeField>()
                          .Field("m_MaxValue", &Slider::m_MaxValue, Moxtar::kFieldPrivate)
                          .FieldAttribute<SerializeField>()
                          .Field("m_WholeNumbers", &Slider::m_WholeNumbers, Moxtar::kFieldPrivate)
                          .FieldAttribute<SerializeField>()
                          .Field("m_Value", &Slider::m_Value, Moxtar::kFieldFamily)
                          .FieldAttribute<SerializeField>()
                          .Field("m_OnValueChanged", &Slider::m_OnValueChanged, Moxtar::kFieldPrivate)
                          .FieldAttribute<SerializeField>()
                          .Field("m_FillImage", &Slider::m_FillImage, Moxtar::kFieldPrivate)
                          .Field("m_FillTransform", &Slider::m_FillTransform, Moxtar::kFieldPrivate)
                          .Field("m_FillContainerRect", &Slider::m_FillContainerRect, Moxtar::kFieldPrivate)
                          .Field("m_HandleTransform", &Slider::m_HandleTransform, Moxtar::kFieldPrivate)
                          .Field("m_HandleContainerRect", &Slider::m_HandleContainerRect, Moxtar::kFieldPrivate)
                          .Field("m_Offset", &Slider::m_Offset, Moxtar::kFieldPrivate)
                          .Constructor<&Slider::_ctor>()
                          .Method<&Slider::get_value>("get_value")
                          .Method<&Slider::set_value>("set_value")
                          .Method<&Slider::get_normalizedValue>("get_normalizedValue")
                          .Method<&Slider::set_normalizedValue>("set_normalizedValue");

RectTransform* ParentRectOf(Transform* transform)
{
    // A parent that is not a RectTransform gives null, and UpdateVisuals then skips that part.
    return Moxtar::As<RectTransform>(transform->get_parent());
}
} // namespace

void Slider::_ctor()
{
    // The minimum, value and direction are not set here; from zeroed storage they start as 0, 0
    // and LeftToRight, which makes the range 0 to 1.
    m_MaxValue = 1.0f;
    m_OnValueChanged = Moxtar::New<SliderEvent>();
    Selectable::_ctor();
}

void Slider::set_fillRect(RectTransform* value)
{
    if (SetPropertyUtility::SetClass(m_FillRect, value))
    {
        // The container has to be found before the redraw, which would otherwise still go by the
        // old rect's parent.
        UpdateCachedReferences();
        UpdateVisuals();
    }
}

void Slider::set_handleRect(RectTransform* value)
{
    if (SetPropertyUtility::SetClass(m_HandleRect, value))
    {
        UpdateCachedReferences();
        UpdateVisuals();
    }
}

void Slider::set_direction(Direction value)
{
    // The value does not depend on the direction, so a redraw is enough. UpdateVisuals writes both
    // axes of the anchors, which also resets the axis no longer used.
    if (SetPropertyUtility::SetStruct(m_Direction, value))
        UpdateVisuals();
}

void Slider::set_minValue(float value)
{
    if (SetPropertyUtility::SetStruct(m_MinValue, value))
    {
        // The stored value may now lie below the range: raising the minimum from 0 to 3 turns a
        // value of 2 into 3, and the listeners are told.
        Set(m_Value);
        UpdateVisuals();
    }
}

void Slider::set_maxValue(float value)
{
    if (SetPropertyUtility::SetStruct(m_MaxValue, value))
    {
        Set(m_Value);
        // Set returns early when the value still fits, yet its position has moved: with a minimum
        // of 0, lowering the maximum from 10 to 5 shifts a value of 4 from 0.4 to 0.8.
        UpdateVisuals();
    }
}

void Slider::set_wholeNumbers(bool value)
{
    if (SetPropertyUtility::SetStruct(m_WholeNumbers, value))
    {
        // Switching on rounds the stored value, 2.6 to 3, and raises the event. Switching off
        // leaves it as it is.
        Set(m_Value);
        UpdateVisuals();
    }
}

float Slider::get_value()
{
    // Rounded on reading too, because m_Value can be written without passing through Set, as an
    // animation does.
    return m_WholeNumbers ? Mathf::Round(m_Value) : m_Value;
}

float Slider::get_normalizedValue()
{
    // A range without length has no fraction to compute, so the position is defined as its start.
    if (Mathf::Approximately(m_MinValue, m_MaxValue))
        return 0.0f;
    return Mathf::InverseLerp(m_MinValue, m_MaxValue, get_value());
}

void Slider::set_normalizedValue(float value)
{
    // Going through set_value brings clamping, rounding and the event along: from 0 to 10 with
    // whole numbers, 0.47 becomes 4.7 and is stored as 5.
    set_value(Mathf::Lerp(m_MinValue, m_MaxValue, value));
}

float Slider::ClampValue(float input)
{
    const float clamped = Mathf::Clamp(input, m_MinValue, m_MaxValue);
    return m_WholeNumbers ? Mathf::Round(clamped) : clamped;
}

float Slider::StepSize()
{
    // A range from 0 to 50 moves by 5 at each step, or by 1 with whole numbers.
    return m_WholeNumbers ? 1.0f : (m_MaxValue - m_MinValue) * kSliderStepShare;
}

void Slider::Set(float input, bool sendCallback)
{
    const float num = ClampValue(input);
    // The comparison uses the clamped value, so dragging on past an end raises nothing more. It
    // also ends the recursion when a listener sets the same value again.
    if (m_Value == num)
        return;
    // The value is stored and shown before the event, so listeners that read the slider see the
    // new state.
    m_Value = num;
    UpdateVisuals();
    if (sendCallback)
        Moxtar::NotNull(m_OnValueChanged)->Invoke(num);
}

// Without a parent the fill container keeps what it held.
void Slider::UpdateCachedReferences()
{
    if (OrvexEngine::Object::op_Implicit(m_FillRect))
    {
        m_FillTransform = m_FillRect->get_transform();
        m_FillImage = m_FillTransform->GetComponent<Image>();
        if (OrvexEngine::Object::op_Inequality(m_FillTransform->get_parent(), nullptr))
            m_FillContainerRect = ParentRectOf(m_FillTransform);
    }
    else
    {
        // A null container makes UpdateVisuals leave the fill alone and UpdateDrag do without it.
        m_FillContainerRect = nullptr;
        m_FillImage = nullptr;
    }
    if (OrvexEngine::Object::op_Implicit(m_HandleRect))
    {
        m_HandleTransform = m_HandleRect->get_transform();
        if (OrvexEngine::Object::op_Inequality(m_HandleTransform->get_parent(), nullptr))
            m_HandleContainerRect = ParentRectOf(m_HandleTransform);
    }
    else
        m_HandleContainerRect = nullptr;
}

void Slider::UpdateVisuals()
{
    // The axis serves as the component index into the anchor and size vectors below.
    const int32_t axis = int32_t(AxisControl::AxisOf(m_Direction));
    const bool reverse = AxisControl::IsReverse(m_Direction);
    const float n = get_normalizedValue();
    if (OrvexEngine::Object::op_Inequality(m_FillContainerRect, nullptr))
    {
        // Anchors from zero to one cover the whole container; only one end on the slider's axis is
        // then moved. At n = 0.3 the forward fill ends at 0.3, and the reversed one starts at 0.7.
        Vector2 anchorMin = Vector2::get_zero();
        Vector2 anchorMax = Vector2::get_one();
        // A filled image shows the value by its amount, so its rect stays stretched over the
        // container.
        if (OrvexEngine::Object::op_Inequality(m_FillImage, nullptr) && m_FillImage->get_type() == Image::Type::Filled)
            m_FillImage->set_fillAmount(n);
        else if (reverse)
            anchorMin.set_Item(axis, 1.0f - n);
        else
            anchorMax.set_Item(axis, n);
        m_FillRect->set_anchorMin(anchorMin);
        m_FillRect->set_anchorMax(anchorMax);
    }
    if (OrvexEngine::Object::op_Inequality(m_HandleContainerRect, nullptr))
    {
        Vector2 anchorMin = Vector2::get_zero();
        Vector2 anchorMax = Vector2::get_one();
        // Both anchors get the same position on the axis, which pins the handle to one point
        // there, while it stays stretched across the other axis.
        const float position = reverse ? 1.0f - n : n;
        anchorMin.set_Item(axis, position);
        anchorMax.set_Item(axis, position);
        m_HandleRect->set_anchorMin(anchorMin);
        m_HandleRect->set_anchorMax(anchorMax);
    }
}

void Slider::UpdateDrag(PointerEventData* eventData, Camera* cam)
{
    // The handle's container is the track the pointer is measured against; the fill's container
    // stands in when there is none.
    RectTransform* clickRect =
        OrvexEngine::Object::op_Implicit(m_HandleContainerRect) ? m_HandleContainerRect : m_FillContainerRect;
    const int32_t axis = int32_t(AxisControl::AxisOf(m_Direction));
    // The length is the divisor below, so an empty track is turned away here.
    if (!OrvexEngine::Object::op_Implicit(clickRect) || clickRect->get_rect().get_size().get_Item(axis) <= 0.0f)
        return;
    Vector2 localCursor{};
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(clickRect, eventData->position, cam, localCursor))
        return;
    const Rect rect = clickRect->get_rect();
    // Measured from the rect's minimum corner, the cursor runs from 0 to the track's length,
    // wherever the local origin lies.
    localCursor = localCursor - Vector2{rect.x, rect.y};
    // The grab offset is taken off first. On a track 200 long that starts at -100, a cursor at 20
    // with an offset of 10 gives (120 - 10) / 200 = 0.55; a reversed slider then takes 0.45.
    const float t = Mathf::Clamp01((localCursor - m_Offset).get_Item(axis) / rect.get_size().get_Item(axis));
    set_normalizedValue(AxisControl::IsReverse(m_Direction) ? 1.0f - t : t);
}

void Slider::OnPointerDown(PointerEventData* eventData)
{
    if (!AxisControl::MayDrag(this, eventData))
        return;
    Selectable::OnPointerDown(eventData);
    // An offset left by an earlier grab would shift a press beside the handle.
    m_Offset = Vector2::get_zero();
    // A press on the handle keeps the value and only records where it was grabbed, so that the
    // following drag does not make it jump. A press elsewhere moves the value to the pointer at
    // once.
    if (OrvexEngine::Object::op_Inequality(m_HandleContainerRect, nullptr) &&
        RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect, eventData->position,
                                                           eventData->get_enterEventCamera()))
    {
        Vector2 localMousePos{};
        if (RectTransformUtility::ScreenPointToLocalPointInRectangle(m_HandleRect, eventData->position,
                                                                     eventData->get_pressEventCamera(), localMousePos))
            m_Offset = localMousePos;
    }
    else
        UpdateDrag(eventData, eventData->get_pressEventCamera());
}

void Slider::OnDrag(PointerEventData* eventData)
{
    // The offset recorded at the press stays in force for the whole drag.
    if (AxisControl::MayDrag(this, eventData))
        UpdateDrag(eventData, eventData->get_pressEventCamera());
}

void Slider::OnInitializePotentialDrag(PointerEventData* eventData)
{
    // The value follows the pointer from the first movement, without waiting for the drag
    // threshold.
    eventData->useDragThreshold = false;
}

void Slider::OnEnable()
{
    Selectable::OnEnable();
    UpdateCachedReferences();
    // The stored value is brought into the range without telling the listeners. Set skips its
    // redraw when nothing changed, hence the separate one below.
    Set(m_Value, false);
    UpdateVisuals();
}

void Slider::OnRectTransformDimensionsChange()
{
    Selectable::OnRectTransformDimensionsChange();
    // An inactive slider needs no redraw now, since OnEnable does one.
    if (IsActive())
        UpdateVisuals();
}

float Slider::ShownPosition()
{
    const int32_t axis = int32_t(AxisControl::AxisOf(m_Direction));
    const bool reverse = AxisControl::IsReverse(m_Direction);
    if (OrvexEngine::Object::op_Inequality(m_FillContainerRect, nullptr))
    {
        if (OrvexEngine::Object::op_Inequality(m_FillImage, nullptr) && m_FillImage->get_type() == Image::Type::Filled)
            return m_FillImage->get_fillAmount();
        // This undoes what UpdateVisuals wrote: a reversed fill whose minimum anchor is 0.7 stands
        // for 0.3.
        return reverse ? 1.0f - m_FillRect->get_anchorMin().get_Item(axis) : m_FillRect->get_anchorMax().get_Item(axis);
    }
    if (OrvexEngine::Object::op_Inequality(m_HandleContainerRect, nullptr))
    {
        const float anchor = m_HandleRect->get_anchorMin().get_Item(axis);
        return reverse ? 1.0f - anchor : anchor;
    }
    // With nothing shown, the current position is returned, so OnDidApplyAnimationProperties finds
    // no difference.
    return get_normalizedValue();
}

void Slider::OnDidApplyAnimationProperties()
{
    // The animation writes the field directly, so the old value is gone and Set could not notice a
    // change; clamping is done here instead.
    m_Value = ClampValue(m_Value);
    // This has to be read before UpdateVisuals, because the anchors or the fill amount are the
    // only remaining record of the earlier value.
    const float oldNormalizedValue = ShownPosition();
    UpdateVisuals();
    if (oldNormalizedValue != get_normalizedValue())
        Moxtar::NotNull(m_OnValueChanged)->Invoke(m_Value);
}
} // namespace OrvexEngine::UI
