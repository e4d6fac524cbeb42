/*
 * Polls the mouse, axes and buttons and turns them into events on the selected object and on the
 * objects under the pointer. UpdateModule keeps the last two mouse positions, which
 * ShouldActivateModule compares to notice movement, and ActivateModule makes them equal and sets
 * the selection. Process then sends the update event, navigation and mouse events in that order,
 * with the used flag of one step deciding whether the next navigation step runs. The pace of held
 * navigation depends on the time, direction and count that SendMoveEventToSelectedObject stores
 * after each move it sends.
 */
#include "Managed/OrvexEngine.UI/EventSystem/StandaloneInputModule.h"

#include "Managed/OrvexEngine.UI/EventSystem/ExecuteEvents.h"
#include "Managed/OrvexEngine.UI/Utility/ComponentMenu.h"
#include "Managed/OrvexEngine.UI/Utility/FormerName.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Values/Mathf.h"

namespace OrvexEngine::EventSystems
{
namespace
{
using InputButton = PointerEventData::InputButton;

// The fraction of a full tilt below which a move event names no direction.
constexpr float kMoveDeadZone = 0.6f;

const auto s_InputMode =
    Moxtar::ClassBuilder<StandaloneInputModule::InputMode>(UI::kUIAssemblyName, kEventSystemsNamespace, "InputMode")
        .DeclaredIn<StandaloneInputModule>();
// The settings carry SerializeField; the move timing and mouse positions are working state and are
// registered without it.
const auto s_StandaloneInputModule =
    Moxtar::ClassBuilder<StandaloneInputModule>(UI::kUIAssemblyName, kEventSystemsNamespace, "StandaloneInputModule")
        .Parent<PointerInputModule>()
        .Attribute<ComponentMenuAttribute>(&UI::NewComponentMenu<"Event/Standalone Input Module">)
        .Field("m_PrevActionTime", &StandaloneInputModule::m_PrevActionTime, Moxtar::kFieldPrivate)
        .Field("m_LastMoveVector", &StandaloneInputModule::m_LastMoveVector, Moxtar::kFieldPrivate)
        .Field("m_ConsecutiveMoveCount", &StandaloneInputModule::m_ConsecutiveMoveCount, Moxtar::kFieldPrivate)
        .Field("m_LastMousePosition", &StandaloneInputModule::m_LastMousePosition, Moxtar::kFieldPrivate)
        .Field("m_MousePosition", &StandaloneInputModule::m_MousePosition, Moxtar::kFieldPrivate)
        .Field("m_HorizontalAxis", &StandaloneInputModule::m_HorizontalAxis, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_VerticalAxis", &StandaloneInputModule::m_VerticalAxis, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_SubmitButton", &StandaloneInputModule::m_SubmitButton, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_CancelButton", &StandaloneInputModule::m_CancelButton, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_InputActionsPerSecond", &StandaloneInputModule::m_InputActionsPerSecond, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_RepeatDelay", &StandaloneInputModule::m_RepeatDelay, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ForceModuleActive", &StandaloneInputModule::m_ForceModuleActive, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Constructor<&StandaloneInputModule::_ctor>();
// Must stay below s_StandaloneInputModule: statics in one source file are initialized in order of
// definition, and this one reads the finished class.
const bool s_StandaloneInputModuleFormerNames =
    UI::AddFormerName<"m_AllowActivationOnMobileDevice">(s_StandaloneInputModule.Get(), "m_ForceModuleActive");

// A fresh press moves whole steps: -1, 0 or 1.
float Snapped(float value)
{
    return value < 0.0f ? -1.0f : value > 0.0f ? 1.0f : 0.0f;
}
} // namespace

void StandaloneInputModule::_ctor()
{
    // The base constructor runs first, so the defaults below are set on an initialized base.
    PointerInputModule::_ctor();
    // The input manager's default axes and buttons of these names.
    m_HorizontalAxis = u"Horizontal"_s;
    m_VerticalAxis = u"Vertical"_s;
    m_SubmitButton = u"Submit"_s;
    m_CancelButton = u"Cancel"_s;
    // Ten actions a second means a held direction repeats about every 0.1 s, once the 0.5 s delay
    // below has passed.
    m_InputActionsPerSecond = 10.0f;
    m_RepeatDelay = 0.5f;
}

void StandaloneInputModule::UpdateModule()
{
    // The old position must be saved before the new one is read; otherwise the two would always
    // match and mouse movement could not activate the module.
    m_LastMousePosition = m_MousePosition;
    m_MousePosition = Vector2::op_Implicit(Input::get_mousePosition());
}

bool StandaloneInputModule::IsModuleSupported()
{
    return m_ForceModuleActive || Input::get_mousePresent();
}

bool StandaloneInputModule::ShouldActivateModule()
{
    if (!PointerInputModule::ShouldActivateModule())
        return false;
    // Any one input is enough once the base class agrees. Mouse movement has no threshold: going
    // from (100, 50) to (101, 50) gives a squared length of 1, which is above 0. Of the mouse
    // buttons, just button 0 counts.
    return m_ForceModuleActive || Input::GetButtonDown(m_SubmitButton) || Input::GetButtonDown(m_CancelButton) ||
           !Mathf::Approximately(Input::GetAxisRaw(m_HorizontalAxis), 0.0f) ||
           !Mathf::Approximately(Input::GetAxisRaw(m_VerticalAxis), 0.0f) ||
           (m_MousePosition - m_LastMousePosition).get_sqrMagnitude() > 0.0f || Input::GetMouseButtonDown(0);
}

void StandaloneInputModule::ActivateModule()
{
    PointerInputModule::ActivateModule();
    m_MousePosition = Vector2::op_Implicit(Input::get_mousePosition());
    // Equal positions mean that travel from before the activation is not taken for movement.
    m_LastMousePosition = m_MousePosition;
    GameObject* toSelect = m_EventSystem->get_currentSelectedGameObject();
    // The engine's equality also treats a destroyed object as null, so a destroyed selection falls
    // back to the first selected object.
    if (OrvexEngine::Object::op_Equality(toSelect, nullptr))
        toSelect = m_EventSystem->get_firstSelectedGameObject();
    m_EventSystem->SetSelectedGameObject(toSelect, GetBaseEventData());
}

void StandaloneInputModule::DeactivateModule()
{
    PointerInputModule::DeactivateModule();
    ClearSelection();
}

void StandaloneInputModule::Process()
{
    bool usedEvent = SendUpdateEventToSelectedObject();
    // With navigation events off, move, submit and cancel are all skipped, while the update event
    // above and the mouse below still run.
    if (m_EventSystem->get_sendNavigationEvents())
    {
        if (!usedEvent)
            usedEvent = SendMoveEventToSelectedObject();
        // The result is dropped because no later step depends on it.
        if (!usedEvent)
            SendSubmitEventToSelectedObject();
    }
    ProcessMouseEvent();
}

bool StandaloneInputModule::SendUpdateEventToSelectedObject()
{
    GameObject* selected = m_EventSystem->get_currentSelectedGameObject();
    // Returning false without a selection counts as unused, so Process goes on to the move step.
    if (OrvexEngine::Object::op_Equality(selected, nullptr))
        return false;
    BaseEventData* data = GetBaseEventData();
    ExecuteEvents::Execute(selected, data, ExecuteEvents::get_updateSelectedHandler());
    return data->get_used();
}

bool StandaloneInputModule::SendSubmitEventToSelectedObject()
{
    GameObject* selected = m_EventSystem->get_currentSelectedGameObject();
    if (OrvexEngine::Object::op_Equality(selected, nullptr))
        return false;
    // Submit and cancel share one data object and have separate tests, so with both buttons down
    // in a frame both events are sent, and the result covers the two together.
    BaseEventData* data = GetBaseEventData();
    if (Input::GetButtonDown(m_SubmitButton))
        ExecuteEvents::Execute(selected, data, ExecuteEvents::get_submitHandler());
    if (Input::GetButtonDown(m_CancelButton))
        ExecuteEvents::Execute(selected, data, ExecuteEvents::get_cancelHandler());
    return data->get_used();
}

Vector2 StandaloneInputModule::GetRawMoveVector()
{
    Vector2 move{Input::GetAxisRaw(m_HorizontalAxis), Input::GetAxisRaw(m_VerticalAxis)};
    // A fresh press may still read a small axis value. Snapping turns 0.3 into 1, where the raw
    // value would fall below the 0.6 dead zone and name no direction. An axis that reads exactly 0
    // stays 0.
    if (Input::GetButtonDown(m_HorizontalAxis))
        move.x = Snapped(move.x);
    if (Input::GetButtonDown(m_VerticalAxis))
        move.y = Snapped(move.y);
    return move;
}

// Held input moves once at once, once more after the repeat delay, then at
// the repeat rate; a fresh press of either axis always moves.
bool StandaloneInputModule::SendMoveEventToSelectedObject()
{
    // Unscaled time keeps navigation repeating while the game's time scale is 0.
    const float time = Time::get_unscaledTime();
    const Vector2 movement = GetRawMoveVector();
    if (Mathf::Approximately(movement.x, 0.0f) && Mathf::Approximately(movement.y, 0.0f))
    {
        // Letting go restarts the count, but the last direction and time are kept, so the next
        // unpressed movement is still held to the short repeat interval.
        m_ConsecutiveMoveCount = 0;
        return false;
    }
    bool allow = Input::GetButtonDown(m_HorizontalAxis) || Input::GetButtonDown(m_VerticalAxis);
    // Positive when the two directions are less than 90 degrees apart. After (1, 0), a move of
    // (0.8, 0.6) gives 0.8 and is similar; (0, 1) gives 0 and is not.
    const bool similarDir = Vector2::Dot(movement, m_LastMoveVector) > 0.0f;
    if (!allow)
    {
        // The long delay applies just between the first and second move in a direction. With the
        // defaults, a move at 0 s is followed by one after 0.5 s, then by others over 0.1 s apart.
        // A changed direction takes the short interval at once.
        if (similarDir && m_ConsecutiveMoveCount == 1)
            allow = time > m_PrevActionTime + m_RepeatDelay;
        else
            allow = time > m_PrevActionTime + 1.0f / m_InputActionsPerSecond;
    }
    // A refused move leaves the stored time, direction and count alone, so the wait still runs
    // from the last move sent.
    if (!allow)
        return false;
    AxisEventData* axisEventData = GetAxisEventData(movement.x, movement.y, kMoveDeadZone);
    ExecuteEvents::Execute(m_EventSystem->get_currentSelectedGameObject(), axisEventData,
                           ExecuteEvents::get_moveHandler());
    // Must come before the increment: a turn after three moves leaves the count at 1, not 4, so
    // the new direction gets its own full repeat delay.
    if (!similarDir)
        m_ConsecutiveMoveCount = 0;
    ++m_ConsecutiveMoveCount;
    m_PrevActionTime = time;
    m_LastMoveVector = movement;
    return axisEventData->get_used();
}

// Only the left button drives hover; every button presses, releases and drags.
void StandaloneInputModule::ProcessMouseEvent(int32_t id)
{
    MouseState* mouseData = GetMousePointerEventData(id);
    // The left button goes first, and its data also supplies the hover and the wheel below.
    MouseButtonEventData* leftButtonData = mouseData->GetButtonState(InputButton::Left)->get_eventData();
    ProcessMousePress(leftButtonData);
    ProcessMove(leftButtonData->buttonData);
    ProcessDrag(leftButtonData->buttonData);
    for (InputButton button : {InputButton::Right, InputButton::Middle})
    {
        MouseButtonEventData* buttonData = mouseData->GetButtonState(button)->get_eventData();
        ProcessMousePress(buttonData);
        ProcessDrag(buttonData->buttonData);
    }
    PointerEventData* leftData = leftButtonData->buttonData;
    // The squared length ignores the sign, so scrolling by (0, -1) passes just as (0, 1) does.
    if (!Mathf::Approximately(leftData->scrollDelta.get_sqrMagnitude(), 0.0f))
    {
        // The wheel goes to the scroll handler found for the object under the pointer, whatever
        // object is selected.
        GameObject* scrollHandler =
            ExecuteEvents::GetEventHandler<IScrollHandler>(leftData->pointerCurrentRaycast.m_GameObject);
        ExecuteEvents::ExecuteHierarchy(scrollHandler, leftData, ExecuteEvents::get_scrollHandler());
    }
}

void StandaloneInputModule::ProcessMousePress(MouseButtonEventData* data)
{
    PointerEventData* pointerEvent = data->buttonData;
    // Read once, so press, release and hover all work on the same object even if a handler changes
    // the event data in between.
    GameObject* currentOverGo = pointerEvent->pointerCurrentRaycast.m_GameObject;
    if (data->PressedThisFrame())
        PressPointer(pointerEvent, currentOverGo, false);
    // A separate test, not an else: a button that went down and up within one frame gets its press
    // first and then its release.
    if (data->ReleasedThisFrame())
    {
        ReleasePointer(pointerEvent, currentOverGo);
        // An object that ignored the pointer while another was pressed gets
        // its enter now.
        if (OrvexEngine::Object::op_Inequality(currentOverGo, pointerEvent->pointerEnter))
        {
            // Passing null first ends the old hover, so the second call starts from no entered
            // object.
            HandlePointerExitAndEnter(pointerEvent, nullptr);
            HandlePointerExitAndEnter(pointerEvent, currentOverGo);
        }
    }
}
} // namespace OrvexEngine::EventSystems
