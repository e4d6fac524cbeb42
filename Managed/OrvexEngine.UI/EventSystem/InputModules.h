#pragma once

// Input modules turn the frame's raw input into UI events. The base keeps
// the reusable event data and tracks hover; the pointer module keeps one
// pointer data per pointer and holds the rules touch and mouse share (the
// raycast, hover, drag start and drag, the selection on a press); the touch
// module runs the touches of the frame through press, click, drag and drop.

#include "Managed/OrvexEngine.UI/EventSystem/EventSystem.h"
#include "Managed/OrvexEngine/Values/Input.h"

namespace OrvexEngine::EventSystems
{
class BaseInputModule : public UIBehaviour
{
public:
    void _ctor();

    virtual void Process() = 0;
    virtual AxisEventData* GetAxisEventData(float x, float y, float moveDeadZone);
    virtual BaseEventData* GetBaseEventData();
    virtual bool IsPointerOverGameObject(int32_t) { return false; }
    // Enabled, on a game object active in the hierarchy.
    virtual bool ShouldActivateModule();
    virtual void DeactivateModule() {}
    virtual void ActivateModule() {}
    virtual void UpdateModule() {}
    virtual bool IsModuleSupported() { return true; }

    EventSystem* get_eventSystem() { return m_EventSystem; }
    // The first result whose game object is not null; all zero without one.
    static RaycastResult FindFirstRaycast(EventSystem::ResultList* candidates);
    static MoveDirection DetermineMoveDirection(float x, float y);
    static MoveDirection DetermineMoveDirection(float x, float y, float deadZone);
    // The lowest transform that both objects sit under (or are); null when
    // either is null or they share none.
    static GameObject* FindCommonRoot(GameObject* g1, GameObject* g2);
    // Sends exit to what the pointer leaves and enter to what it reaches,
    // leaving the objects above both untouched.
    void HandlePointerExitAndEnter(PointerEventData* currentPointerData, GameObject* newEnterTarget);

    void OnEnable() override;
    void OnDisable() override;

    EventSystem::ResultList* m_RaycastResultCache;
    AxisEventData* m_AxisEventData;
    EventSystem* m_EventSystem;
    BaseEventData* m_BaseEventData;
};

class PointerInputModule : public BaseInputModule
{
public:
    static constexpr int32_t kMouseLeftId = -1;
    static constexpr int32_t kMouseRightId = -2;
    static constexpr int32_t kMouseMiddleId = -3;

    enum class FramePressState : int32_t
    {
        Pressed = 0,
        Released = 1,
        PressedAndReleased = 2,
        NotChanged = 3,
    };

    class MouseButtonEventData : public System::Object
    {
    public:
        bool PressedThisFrame();
        bool ReleasedThisFrame();

        FramePressState buttonState;
        PointerEventData* buttonData;
    };

    class ButtonState : public System::Object
    {
    public:
        PointerEventData::InputButton get_button() { return m_Button; }
        void set_button(PointerEventData::InputButton value) { m_Button = value; }
        MouseButtonEventData* get_eventData() { return m_EventData; }
        void set_eventData(MouseButtonEventData* value) { m_EventData = value; }

        PointerEventData::InputButton m_Button;
        MouseButtonEventData* m_EventData;
    };

    class MouseState : public System::Object
    {
    public:
        void _ctor();
        bool AnyPressesThisFrame();
        bool AnyReleasesThisFrame();
        // Made with empty event data and appended when missing.
        ButtonState* GetButtonState(PointerEventData::InputButton button);
        void SetButtonState(PointerEventData::InputButton button, FramePressState stateForMouseButton,
                            PointerEventData* data);

        System::Collections::Generic::List<ButtonState*>* m_TrackedButtons;
    };

    using PointerTable = System::Collections::Generic::Dictionary<int32_t, PointerEventData*>;

    void _ctor();

    virtual MouseState* GetMousePointerEventData() { return GetMousePointerEventData(0); }
    virtual MouseState* GetMousePointerEventData(int32_t id);
    virtual void ProcessMove(PointerEventData* pointerEvent);
    virtual void ProcessDrag(PointerEventData* pointerEvent);

    // Looks the pointer up; when missing and create is set, makes its data.
    // True when the data was made.
    bool GetPointerData(int32_t id, PointerEventData*& data, bool create);
    void RemovePointerData(PointerEventData* data);
    PointerEventData* GetTouchPointerEventData(Touch input, bool& pressed, bool& released);
    PointerEventData* GetLastPointerEventData(int32_t id);
    void CopyFromTo(PointerEventData* from, PointerEventData* to);
    FramePressState StateForMouseButton(int32_t buttonId);
    static bool ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold);
    bool IsPointerOverGameObject(int32_t pointerId) override;
    // Exit to everything any pointer hovers, every pointer forgotten, the
    // selection cleared.
    void ClearSelection();
    // A press on something that does not handle the current selection
    // clears it.
    void DeselectIfSelectionChanged(GameObject* currentOverGo, BaseEventData* pointerEvent);
    // What a press does for touch and mouse alike: the selection, the pressed
    // object and its click series, the drag candidate; with enterPressed the
    // pointer also enters what it presses (a touch has no hover of its own).
    void PressPointer(PointerEventData* pointerEvent, GameObject* currentOverGo, bool enterPressed);
    // What a release does for both: up, then click or drop, then the drag's end.
    void ReleasePointer(PointerEventData* pointerEvent, GameObject* currentOverGo);
    System::String* ToString() override;

    PointerTable* m_PointerData;
    MouseState* m_MouseState;
};

class TouchInputModule : public PointerInputModule
{
public:
    void _ctor() { PointerInputModule::_ctor(); }

    bool get_forceModuleActive() { return m_ForceModuleActive; }
    void set_forceModuleActive(bool value) { m_ForceModuleActive = value; }
    // The flag's former name.
    [[deprecated("allowActivationOnStandalone has been deprecated. Use forceModuleActive instead (OrvexUpgradable) "
                 "-> forceModuleActive")]] bool
    get_allowActivationOnStandalone()
    {
        return m_ForceModuleActive;
    }
    [[deprecated("allowActivationOnStandalone has been deprecated. Use forceModuleActive instead (OrvexUpgradable) "
                 "-> forceModuleActive")]] void
    set_allowActivationOnStandalone(bool value)
    {
        m_ForceModuleActive = value;
    }

    void UpdateModule() override;
    bool IsModuleSupported() override;
    bool ShouldActivateModule() override;
    void Process() override;
    void DeactivateModule() override;
    System::String* ToString() override;

    // Touches simulated by the mouse, only where touch is not supported.
    bool UseFakeInput();
    void FakeTouches();
    void ProcessTouchEvents();
    void ProcessTouchPress(PointerEventData* pointerEvent, bool pressed, bool released);

    Vector2 m_LastMousePosition;
    Vector2 m_MousePosition;
    bool m_ForceModuleActive;
};
} // namespace OrvexEngine::EventSystems
