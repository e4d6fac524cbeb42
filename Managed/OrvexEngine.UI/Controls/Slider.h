#pragma once

// A value between a minimum and a maximum, shown by the anchors of a fill
// rect and a handle rect (or a filled image's amount), changed by dragging,
// by a press beside the handle and by move events along its axis.

#include "Managed/OrvexEngine.UI/Controls/AxisControl.h"
#include "Managed/OrvexEngine.UI/Controls/PassiveCanvasElement.h"
#include "Managed/OrvexEngine/Events/ListenerEvent.h"

namespace OrvexEngine::UI
{
class Slider : public AxisControl::AxisSelectable<Slider>,
               public EventSystems::IDragHandler,
               public EventSystems::IInitializePotentialDragHandler,
               public PassiveCanvasElement<Slider>
{
public:
    enum class Direction : int32_t
    {
        LeftToRight = 0,
        RightToLeft = 1,
        BottomToTop = 2,
        TopToBottom = 3,
    };

    class SliderEvent : public Events::ListenerEvent<float>
    {
    };

    void _ctor();

    RectTransform* get_fillRect() { return m_FillRect; }
    void set_fillRect(RectTransform* value);
    RectTransform* get_handleRect() { return m_HandleRect; }
    void set_handleRect(RectTransform* value);
    Direction get_direction() { return m_Direction; }
    void set_direction(Direction value);
    float get_minValue() { return m_MinValue; }
    void set_minValue(float value);
    float get_maxValue() { return m_MaxValue; }
    void set_maxValue(float value);
    bool get_wholeNumbers() { return m_WholeNumbers; }
    void set_wholeNumbers(bool value);
    // Rounded, halves to even, with whole numbers.
    virtual float get_value();
    virtual void set_value(float value) { Set(value, true); }
    // 0 when minimum and maximum are about equal.
    float get_normalizedValue();
    void set_normalizedValue(float value);
    SliderEvent* get_onValueChanged() { return m_OnValueChanged; }
    void set_onValueChanged(SliderEvent* value) { m_OnValueChanged = value; }

    void Set(float input) { Set(input, true); }
    // Clamped (and rounded); an unchanged value raises nothing.
    virtual void Set(float input, bool sendCallback);

    void OnPointerDown(PointerEventData* eventData) override;
    void OnDrag(PointerEventData* eventData) override;
    void OnInitializePotentialDrag(PointerEventData* eventData) override;

    using Selectable::get_transform;
    using Selectable::IsDestroyed;

    void OnEnable() override;
    void OnRectTransformDimensionsChange() override;
    // An animation may have written the value: its listeners hear of it
    // when the shown position moves.
    void OnDidApplyAnimationProperties() override;

    RectTransform* m_FillRect;
    RectTransform* m_HandleRect;
    Direction m_Direction;
    float m_MinValue;
    float m_MaxValue;
    bool m_WholeNumbers;
    float m_Value;
    SliderEvent* m_OnValueChanged;
    Image* m_FillImage;
    Transform* m_FillTransform;
    RectTransform* m_FillContainerRect;
    Transform* m_HandleTransform;
    RectTransform* m_HandleContainerRect;
    Vector2 m_Offset;

    // The step of a move event along the axis.
    float StepSize();

private:
    float ClampValue(float input);
    void UpdateCachedReferences();
    void UpdateVisuals();
    void UpdateDrag(PointerEventData* eventData, Camera* cam);
    // The position the rects show now, before they are refreshed.
    float ShownPosition();
};
} // namespace OrvexEngine::UI
