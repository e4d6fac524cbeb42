#pragma once

// The input module of mouse, keyboard and pad: an update event for the
// selection each frame, the input manager's navigation axes and submit and
// cancel buttons as move, submit and cancel events (held navigation repeats
// after a delay at a rate), and the three mouse buttons and the wheel as
// pointers. The engine reports no mouse here, so it runs only when forced.

#include "Managed/OrvexEngine.UI/EventSystem/InputModules.h"

namespace OrvexEngine::EventSystems
{
class StandaloneInputModule : public PointerInputModule
{
public:
    // What older scenes chose; the module now handles both at once.
    enum class InputMode : int32_t
    {
        Mouse = 0,
        Buttons = 1,
    };

    void _ctor();

    [[deprecated("Mode is no longer needed on input module as it handles both mouse and keyboard "
                 "simultaneously.")]] InputMode
    get_inputMode()
    {
        return InputMode::Mouse;
    }
    [[deprecated("allowActivationOnMobileDevice has been deprecated. Use forceModuleActive instead "
                 "(OrvexUpgradable) -> forceModuleActive")]] bool
    get_allowActivationOnMobileDevice()
    {
        return m_ForceModuleActive;
    }
    [[deprecated("allowActivationOnMobileDevice has been deprecated. Use forceModuleActive instead "
                 "(OrvexUpgradable) -> forceModuleActive")]] void
    set_allowActivationOnMobileDevice(bool value)
    {
        m_ForceModuleActive = value;
    }
    bool get_forceModuleActive() { return m_ForceModuleActive; }
    void set_forceModuleActive(bool value) { m_ForceModuleActive = value; }
    float get_inputActionsPerSecond() { return m_InputActionsPerSecond; }
    void set_inputActionsPerSecond(float value) { m_InputActionsPerSecond = value; }
    float get_repeatDelay() { return m_RepeatDelay; }
    void set_repeatDelay(float value) { m_RepeatDelay = value; }
    System::String* get_horizontalAxis() { return m_HorizontalAxis; }
    void set_horizontalAxis(System::String* value) { m_HorizontalAxis = value; }
    System::String* get_verticalAxis() { return m_VerticalAxis; }
    void set_verticalAxis(System::String* value) { m_VerticalAxis = value; }
    System::String* get_submitButton() { return m_SubmitButton; }
    void set_submitButton(System::String* value) { m_SubmitButton = value; }
    System::String* get_cancelButton() { return m_CancelButton; }
    void set_cancelButton(System::String* value) { m_CancelButton = value; }

    void UpdateModule() override;
    bool IsModuleSupported() override;
    bool ShouldActivateModule() override;
    // Selects the last selection, else the event system's first selected object.
    void ActivateModule() override;
    void DeactivateModule() override;
    // A used update event stops navigation for the frame, a used move event
    // submit and cancel; the mouse is processed whatever they did.
    void Process() override;

    // Each true when the handlers used the event data.
    bool SendUpdateEventToSelectedObject();
    bool SendMoveEventToSelectedObject();
    // Submit, then cancel, when their buttons went down this frame.
    bool SendSubmitEventToSelectedObject();
    // The raw axes; an axis whose button went down this frame counts whole.
    Vector2 GetRawMoveVector();
    void ProcessMouseEvent() { ProcessMouseEvent(0); }
    void ProcessMouseEvent(int32_t id);
    void ProcessMousePress(MouseButtonEventData* data);

    float m_PrevActionTime;
    Vector2 m_LastMoveVector;
    int32_t m_ConsecutiveMoveCount;
    Vector2 m_LastMousePosition;
    Vector2 m_MousePosition;
    System::String* m_HorizontalAxis;
    System::String* m_VerticalAxis;
    System::String* m_SubmitButton;
    System::String* m_CancelButton;
    float m_InputActionsPerSecond;
    float m_RepeatDelay;
    bool m_ForceModuleActive;
};
} // namespace OrvexEngine::EventSystems
