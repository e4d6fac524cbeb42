#pragma once

// A value from 0 to 1 shown by the anchors of a handle inside its parent,
// optionally in steps: the handle is dragged, a press held beside it pages
// by the handle's size each frame, and move events along its axis step it.

#include "Managed/OrvexEngine.UI/Controls/AxisControl.h"
#include "Managed/OrvexEngine.UI/Controls/PassiveCanvasElement.h"
#include "Managed/OrvexEngine/Events/ListenerEvent.h"

namespace OrvexEngine
{
class Coroutine;
}

namespace OrvexEngine::UI
{
class Scrollbar : public AxisControl::AxisSelectable<Scrollbar>,
                  public EventSystems::IBeginDragHandler,
                  public EventSystems::IDragHandler,
                  public EventSystems::IInitializePotentialDragHandler,
                  public PassiveCanvasElement<Scrollbar>
{
public:
    enum class Direction : int32_t
    {
        LeftToRight = 0,
        RightToLeft = 1,
        BottomToTop = 2,
        TopToBottom = 3,
    };

    class ScrollEvent : public Events::ListenerEvent<float>
    {
    };

    void _ctor();

    RectTransform* get_handleRect() { return m_HandleRect; }
    void set_handleRect(RectTransform* value);
    Direction get_direction() { return m_Direction; }
    void set_direction(Direction value);
    // The stored value on its nearest step (halves to even) when stepped.
    float get_value();
    void set_value(float value) { Set(value, true); }
    float get_size() { return m_Size; }
    // Kept within 0 to 1.
    void set_size(float value);
    int32_t get_numberOfSteps() { return m_NumberOfSteps; }
    void set_numberOfSteps(int32_t value);
    ScrollEvent* get_onValueChanged() { return m_OnValueChanged; }
    void set_onValueChanged(ScrollEvent* value) { m_OnValueChanged = value; }

    // Announces the stepped value when it differs from the stored one before.
    void Set(float input, bool sendCallback);

    void OnBeginDrag(PointerEventData* eventData) override;
    void OnDrag(PointerEventData* eventData) override;
    void OnPointerDown(PointerEventData* eventData) override;
    void OnPointerUp(PointerEventData* eventData) override;
    void OnInitializePotentialDrag(PointerEventData* eventData) override;
    // Pages towards the pointer at the end of every frame while it is held
    // beside the handle.
    System::Collections::IEnumerator* ClickRepeat(PointerEventData* eventData);

    using Selectable::get_transform;
    using Selectable::IsDestroyed;

    void OnEnable() override;
    void OnRectTransformDimensionsChange() override;

    RectTransform* m_HandleRect;
    Direction m_Direction;
    float m_Value;
    float m_Size;
    int32_t m_NumberOfSteps;
    ScrollEvent* m_OnValueChanged;
    RectTransform* m_ContainerRect;
    Vector2 m_Offset;
    Coroutine* m_PointerDownRepeat;
    bool isPointerDownAndNotDragging;

    // The step of a move event along the axis.
    float StepSize();

private:
    void UpdateCachedReferences();
    void UpdateVisuals();
    void UpdateDrag(PointerEventData* eventData);
};
} // namespace OrvexEngine::UI
