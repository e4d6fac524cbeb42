/*
 * Describes the event data types to the Moxtar runtime and holds the bodies of their longer
 * methods. The registrations are file-level constants, so they run during static initialisation,
 * before any event is made. An event object keeps a pointer to its event system and asks it for
 * the current module and the selection at the time of the call, so those answers are never stored
 * in the event. Pointer data also carries two raycast results, one for the hit under the pointer
 * and one for the press, and derives its cameras from their modules on demand.
 */
#include "Managed/OrvexEngine.UI/EventSystem/EventData.h"

#include "Managed/OrvexEngine.UI/EventSystem/EventSystem.h"
#include "Managed/OrvexEngine.UI/EventSystem/Raycasters.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Platform/Moxtar/Format.h"

namespace OrvexEngine::EventSystems
{
namespace
{
using System::Collections::Generic::List;

const auto s_MoveDirection =
    Moxtar::ClassBuilder<MoveDirection>(UI::kUIAssemblyName, kEventSystemsNamespace, "MoveDirection");
const auto s_InputButton =
    Moxtar::ClassBuilder<PointerEventData::InputButton>(UI::kUIAssemblyName, kEventSystemsNamespace, "InputButton")
        .DeclaredIn<PointerEventData>();
// Each registered name is a string bound to its member by pointer, so renaming the C++ member
// alone leaves the name known to the runtime unchanged.
const auto s_RaycastResult =
    Moxtar::ClassBuilder<RaycastResult>(UI::kUIAssemblyName, kEventSystemsNamespace, "RaycastResult")
        .Field("m_GameObject", &RaycastResult::m_GameObject, Moxtar::kFieldPrivate)
        .Field("module", &RaycastResult::module)
        .Field("distance", &RaycastResult::distance)
        .Field("index", &RaycastResult::index)
        .Field("depth", &RaycastResult::depth)
        .Field("sortingLayer", &RaycastResult::sortingLayer)
        .Field("sortingOrder", &RaycastResult::sortingOrder)
        .Field("worldPosition", &RaycastResult::worldPosition)
        .Field("worldNormal", &RaycastResult::worldNormal)
        .Field("screenPosition", &RaycastResult::screenPosition);
const auto s_BaseEventData =
    Moxtar::ClassBuilder<BaseEventData>(UI::kUIAssemblyName, kEventSystemsNamespace, "BaseEventData")
        .Field("m_EventSystem", &BaseEventData::m_EventSystem, Moxtar::kFieldPrivate)
        .Field("m_Used", &BaseEventData::m_Used, Moxtar::kFieldPrivate)
        .Method<&BaseEventData::Use>("Use");
// The event system and the used flag come from the registered parent, so they are not repeated
// here.
const auto s_AxisEventData =
    Moxtar::ClassBuilder<AxisEventData>(UI::kUIAssemblyName, kEventSystemsNamespace, "AxisEventData")
        .Parent<BaseEventData>()
        .Field("moveVector", &AxisEventData::moveVector)
        .Field("moveDir", &AxisEventData::moveDir);
// The deprecated world position and normal are fields of the script class all
// the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
const auto s_PointerEventData =
    Moxtar::ClassBuilder<PointerEventData>(UI::kUIAssemblyName, kEventSystemsNamespace, "PointerEventData")
        .Parent<BaseEventData>()
        .Field("m_PointerPress", &PointerEventData::m_PointerPress, Moxtar::kFieldPrivate)
        .Field("hovered", &PointerEventData::hovered)
        .Field("pointerEnter", &PointerEventData::pointerEnter)
        .Field("lastPress", &PointerEventData::lastPress)
        .Field("rawPointerPress", &PointerEventData::rawPointerPress)
        .Field("pointerDrag", &PointerEventData::pointerDrag)
        .Field("pointerCurrentRaycast", &PointerEventData::pointerCurrentRaycast)
        .Field("pointerPressRaycast", &PointerEventData::pointerPressRaycast)
        .Field("eligibleForClick", &PointerEventData::eligibleForClick)
        .Field("pointerId", &PointerEventData::pointerId)
        .Field("position", &PointerEventData::position)
        .Field("delta", &PointerEventData::delta)
        .Field("pressPosition", &PointerEventData::pressPosition)
        .Field("worldPosition", &PointerEventData::worldPosition)
        .Field("worldNormal", &PointerEventData::worldNormal)
        .Field("clickTime", &PointerEventData::clickTime)
        .Field("clickCount", &PointerEventData::clickCount)
        .Field("scrollDelta", &PointerEventData::scrollDelta)
        .Field("useDragThreshold", &PointerEventData::useDragThreshold)
        .Field("dragging", &PointerEventData::dragging)
        .Field("button", &PointerEventData::button);
#pragma GCC diagnostic pop

// A destroyed raycaster counts as no module.
Camera* EventCameraOf(const RaycastResult& result)
{
    // Engine inequality is used because a plain pointer test would let a destroyed raycaster
    // through to the camera call.
    return OrvexEngine::Object::op_Inequality(result.module, nullptr) ? result.module->get_eventCamera() : nullptr;
}
} // namespace

bool RaycastResult::get_isValid() const
{
    // Both tests use engine equality, so a result whose raycaster or object has been destroyed
    // since the hit stops being valid without anyone clearing it.
    return OrvexEngine::Object::op_Inequality(module, nullptr) &&
           OrvexEngine::Object::op_Inequality(m_GameObject, nullptr);
}

void RaycastResult::Clear()
{
    *this = RaycastResult{};
    // Must follow the assignment, which zeroes the normal as well. A cleared result therefore
    // differs from a default one in its normal.
    worldNormal = Vector3::get_up();
}

System::String* RaycastResult::ToString() const
{
    // The text below calls methods on the module, so an invalid result has to leave here.
    if (!get_isValid())
        return u""_s;
    // The eventCamera entry shows the Camera component found through the raycaster's own
    // GetComponent, not its get_eventCamera, so it can differ from the camera that the pointer
    // data reports. The thirteen arguments must stay in the order of the placeholders.
    return Moxtar::Format(u"Name: {0}\nmodule: {1}\neventCamera: {2}\ndistance: {3}\nindex: {4}\ndepth: {5}\n"
                          u"worldNormal: {6}\nworldPosition: {7}\nscreenPosition: {8}\n"
                          u"module.sortOrderPriority: {9}\nmodule.renderOrderPriority: {10}\n"
                          u"sortingLayer: {11}\nsortingOrder: {12}"_s,
                          m_GameObject, module, module->GetComponent<Camera>(), distance, index, depth,
                          worldNormal.ToString(), worldPosition.ToString(), screenPosition.ToString(),
                          module->get_sortOrderPriority(), module->get_renderOrderPriority(), sortingLayer,
                          sortingOrder);
}

BaseInputModule* BaseEventData::get_currentInputModule()
{
    // Read afresh each time, so the answer follows a module switch. While a switch is under way it
    // is still the outgoing module, because ChangeEventModule stores the new one last.
    return Moxtar::NotNull(m_EventSystem)->get_currentInputModule();
}

GameObject* BaseEventData::get_selectedObject()
{
    // The selection belongs to the event system, so two events of the same system report the same
    // object.
    return Moxtar::NotNull(m_EventSystem)->get_currentSelectedGameObject();
}

void BaseEventData::set_selectedObject(GameObject* value)
{
    // Passes this event along, so the deselect and select handlers receive this very object.
    // Called from inside such a handler, the change is refused with an error.
    Moxtar::NotNull(m_EventSystem)->SetSelectedGameObject(value, this);
}

void AxisEventData::_ctor(EventSystem* eventSystem)
{
    BaseEventData::_ctor(eventSystem);
    moveVector = Vector2::get_zero();
    // None is 4 while zero is Left, so a merely zeroed field would read as a move to the left.
    moveDir = MoveDirection::None;
}

void PointerEventData::_ctor(EventSystem* eventSystem)
{
    BaseEventData::_ctor(eventSystem);
    // Made here so that entered objects can be added without a null check.
    hovered = List<GameObject*>::New();
    eligibleForClick = false;
    // The mouse's first id; zero would be a valid finger id.
    pointerId = -1;
    useDragThreshold = true;
    button = InputButton::Left;
}

void PointerEventData::set_pointerPress(GameObject* value)
{
    // Setting the same object again leaves lastPress alone. Setting A, then B, then null gives a
    // lastPress of A after the second call and B after the third.
    if (OrvexEngine::Object::op_Equality(m_PointerPress, value))
        return;
    // The old object has to be saved before the next line overwrites it.
    lastPress = m_PointerPress;
    m_PointerPress = value;
}

Camera* PointerEventData::get_enterEventCamera()
{
    // Follows the hit now under the pointer, so it can change during a drag, unlike the press
    // camera below, which depends on the stored press hit.
    return EventCameraOf(pointerCurrentRaycast);
}

Camera* PointerEventData::get_pressEventCamera()
{
    return EventCameraOf(pointerPressRaycast);
}

System::String* PointerEventData::ToString()
{
    // An invalid raycast gives an empty string, so its heading then stands with nothing beneath
    // it. The bold tags are rich text markup.
    return Moxtar::Format(u"<b>Position</b>: {0}\n<b>delta</b>: {1}\n<b>eligibleForClick</b>: {2}\n"
                          u"<b>pointerEnter</b>: {3}\n<b>pointerPress</b>: {4}\n<b>lastPointerPress</b>: {5}\n"
                          u"<b>pointerDrag</b>: {6}\n<b>Use Drag Threshold</b>: {7}\n"
                          u"<b>Current Raycast:</b>\n{8}\n<b>Press Raycast:</b>\n{9}"_s,
                          position.ToString(), delta.ToString(), eligibleForClick, pointerEnter, m_PointerPress,
                          lastPress, pointerDrag, useDragThreshold, pointerCurrentRaycast.ToString(),
                          pointerPressRaycast.ToString());
}
} // namespace OrvexEngine::EventSystems
