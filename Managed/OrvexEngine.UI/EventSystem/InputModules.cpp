/*
 * Turns mouse and touch input into pointer events on game objects and registers the module classes
 * with the Moxtar type system. A frame goes through TouchInputModule::Process, which fetches or
 * makes the pointer's data, raycasts from its position, then handles press or release before hover
 * and drag. The per-pointer data in m_PointerData lives from one frame to the next and carries the
 * pressed object, the drag candidate and the hovered chain between these steps. The raycast list
 * and the axis and base event data are shared scratch objects, overwritten on later use. OnEnable
 * must have run first, because it finds the event system that the raycasts and selection calls go
 * through.
 */
#include "Managed/OrvexEngine.UI/EventSystem/InputModules.h"

#include "Managed/OrvexEngine.UI/EventSystem/ExecuteEvents.h"
#include "Managed/OrvexEngine.UI/Utility/FormerName.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/GameObject.h"

#include <cmath>

namespace OrvexEngine::EventSystems
{
namespace
{
using System::Collections::Generic::List;
using InputButton = PointerEventData::InputButton;

constexpr float kDefaultMoveDeadZone = 0.6f;
// Presses on the same object closer together than this count as one series.
constexpr float kClickSeriesSeconds = 0.3f;

const auto s_BaseInputModule =
    Moxtar::ClassBuilder<BaseInputModule>(UI::kUIAssemblyName, kEventSystemsNamespace, "BaseInputModule")
        .Parent<UIBehaviour>()
        .Attribute<RequiresComponentAttribute>([]() -> System::Object* {
            // OnEnable looks for the EventSystem with GetComponent on its own object, so the two
            // have to sit together.
            return Moxtar::New<RequiresComponentAttribute>(OrvexEngine::TypeOf<EventSystem>());
        })
        .Field("m_RaycastResultCache", &BaseInputModule::m_RaycastResultCache, Moxtar::kFieldPrivate)
        .Field("m_AxisEventData", &BaseInputModule::m_AxisEventData, Moxtar::kFieldPrivate)
        .Field("m_EventSystem", &BaseInputModule::m_EventSystem, Moxtar::kFieldPrivate)
        .Field("m_BaseEventData", &BaseInputModule::m_BaseEventData, Moxtar::kFieldPrivate)
        .Constructor<&BaseInputModule::_ctor>()
        .Method<&BaseInputModule::Process>("Process");
const auto s_FramePressState = Moxtar::ClassBuilder<PointerInputModule::FramePressState>(
                                   UI::kUIAssemblyName, kEventSystemsNamespace, "FramePressState")
                                   .DeclaredIn<PointerInputModule>();
const auto s_MouseButtonEventData = Moxtar::ClassBuilder<PointerInputModule::MouseButtonEventData>(
                                        UI::kUIAssemblyName, kEventSystemsNamespace, "MouseButtonEventData")
                                        .DeclaredIn<PointerInputModule>()
                                        .Field("buttonState", &PointerInputModule::MouseButtonEventData::buttonState)
                                        .Field("buttonData", &PointerInputModule::MouseButtonEventData::buttonData);
const auto s_ButtonState =
    Moxtar::ClassBuilder<PointerInputModule::ButtonState>(UI::kUIAssemblyName, kEventSystemsNamespace, "ButtonState")
        .DeclaredIn<PointerInputModule>()
        .Field("m_Button", &PointerInputModule::ButtonState::m_Button, Moxtar::kFieldPrivate)
        .Field("m_EventData", &PointerInputModule::ButtonState::m_EventData, Moxtar::kFieldPrivate);
const auto s_MouseState =
    Moxtar::ClassBuilder<PointerInputModule::MouseState>(UI::kUIAssemblyName, kEventSystemsNamespace, "MouseState")
        .DeclaredIn<PointerInputModule>()
        .Field("m_TrackedButtons", &PointerInputModule::MouseState::m_TrackedButtons, Moxtar::kFieldPrivate)
        .Constructor<&PointerInputModule::MouseState::_ctor>();
const auto s_PointerInputModule =
    Moxtar::ClassBuilder<PointerInputModule>(UI::kUIAssemblyName, kEventSystemsNamespace, "PointerInputModule")
        .Parent<BaseInputModule>()
        .Field("m_PointerData", &PointerInputModule::m_PointerData, Moxtar::kFieldPrivate)
        .Field("m_MouseState", &PointerInputModule::m_MouseState, Moxtar::kFieldPrivate)
        .Constructor<&PointerInputModule::_ctor>();
const auto s_TouchInputModule =
    Moxtar::ClassBuilder<TouchInputModule>(UI::kUIAssemblyName, kEventSystemsNamespace, "TouchInputModule")
        .Parent<PointerInputModule>()
        .Attribute<ComponentMenuAttribute>(
            []() -> System::Object* { return Moxtar::New<ComponentMenuAttribute>(u"Event/Touch Input Module"_s); })
        .Field("m_LastMousePosition", &TouchInputModule::m_LastMousePosition, Moxtar::kFieldPrivate)
        .Field("m_MousePosition", &TouchInputModule::m_MousePosition, Moxtar::kFieldPrivate)
        .Field("m_ForceModuleActive", &TouchInputModule::m_ForceModuleActive, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Constructor<&TouchInputModule::_ctor>();
// Reads s_TouchInputModule, so it must stay below that definition: statics in one source file are
// initialized in the order they are written.
const bool s_TouchInputModuleFormerNames =
    UI::AddFormerName<"m_AllowActivationOnStandalone">(s_TouchInputModule.Get(), "m_ForceModuleActive");

Vector2 MousePosition()
{
    return Vector2::op_Implicit(Input::get_mousePosition());
}

// Ended and Canceled touches do not count as down, so a finger that is just lifting cannot make
// ShouldActivateModule answer true.
bool IsTouchDown(const Touch& touch)
{
    const auto phase = TouchPhase(touch.phase);
    return phase == TouchPhase::Began || phase == TouchPhase::Moved || phase == TouchPhase::Stationary;
}
} // namespace

// The base module.

void BaseInputModule::_ctor()
{
    // One list serves every raycast of the module. Each user fills it, takes the first hit and
    // clears it again, so no results carry over to the next pointer.
    m_RaycastResultCache = EventSystem::ResultList::New();
}

RaycastResult BaseInputModule::FindFirstRaycast(EventSystem::ResultList* candidates)
{
    for (int32_t i = 0; i < candidates->get_Count(); ++i)
    {
        if (OrvexEngine::Object::op_Equality((*candidates)[i].m_GameObject, nullptr))
            continue;
        // The order of the list decides which hit wins, so the candidates must arrive sorted front
        // first. The result is returned by value and stays usable after the caller clears the
        // list.
        return (*candidates)[i];
    }
    return RaycastResult{};
}

MoveDirection BaseInputModule::DetermineMoveDirection(float x, float y)
{
    return DetermineMoveDirection(x, y, kDefaultMoveDeadZone);
}

MoveDirection BaseInputModule::DetermineMoveDirection(float x, float y, float deadZone)
{
    // Squares are compared, which avoids a square root. With the default dead zone of 0.6 the
    // limit is 0.36: (0.5, 0.3) gives 0.34 and no move, while (0.6, 0.1) gives 0.37 and goes on to
    // be a move to the right.
    if (Vector2::New(x, y).get_sqrMagnitude() < deadZone * deadZone)
        return MoveDirection::None;
    // The longer axis wins and a tie goes to the vertical one, so (0.7, 0.7) is Up.
    if (std::fabs(x) > std::fabs(y))
        return x > 0 ? MoveDirection::Right : MoveDirection::Left;
    return y > 0 ? MoveDirection::Up : MoveDirection::Down;
}

GameObject* BaseInputModule::FindCommonRoot(GameObject* g1, GameObject* g2)
{
    if (OrvexEngine::Object::op_Equality(g1, nullptr) || OrvexEngine::Object::op_Equality(g2, nullptr))
        return nullptr;
    // For each step up from g1, starting at g1 itself, the whole parent chain of g2 is searched.
    // The first match is therefore the lowest shared transform, and when g1 is an ancestor of g2
    // the answer is g1. The cost grows with the product of the two depths.
    for (Transform* t1 = g1->get_transform(); OrvexEngine::Object::op_Inequality(t1, nullptr); t1 = t1->get_parent())
        for (Transform* t2 = g2->get_transform(); OrvexEngine::Object::op_Inequality(t2, nullptr);
             t2 = t2->get_parent())
            if (OrvexEngine::Object::op_Equality(t1, t2))
                return t1->get_gameObject();
    return nullptr;
}

// The hovered list records the objects that were sent enter, normally pointerEnter and its
// ancestors. Moving from Canvas/Panel/A to Canvas/Panel/B sends exit to A and enter to B; the list
// goes from A, Panel, Canvas to Panel, Canvas, B. Moving from A up to Panel sends one exit and no
// enter, since Panel is then the common root.
void BaseInputModule::HandlePointerExitAndEnter(PointerEventData* currentPointerData, GameObject* newEnterTarget)
{
    List<GameObject*>* hovered = currentPointerData->hovered;
    // Without an old or a new target there is no common root to stop at, so everything recorded as
    // hovered gets its exit. The list is used rather than the parent chain because pointerEnter
    // may be null while objects are still recorded.
    if (OrvexEngine::Object::op_Equality(newEnterTarget, nullptr) ||
        OrvexEngine::Object::op_Equality(currentPointerData->pointerEnter, nullptr))
    {
        for (int32_t i = 0; i < hovered->get_Count(); ++i)
            ExecuteEvents::Execute((*hovered)[i], currentPointerData, ExecuteEvents::get_pointerExitHandler());
        hovered->Clear();
        if (OrvexEngine::Object::op_Equality(newEnterTarget, nullptr))
        {
            currentPointerData->pointerEnter = nullptr;
            return;
        }
    }
    // ProcessMove calls this repeatedly while a pointer is active, so an unchanged target must
    // send nothing.
    if (OrvexEngine::Object::op_Equality(currentPointerData->pointerEnter, newEnterTarget))
        return;
    GameObject* commonRoot = FindCommonRoot(currentPointerData->pointerEnter, newEnterTarget);
    if (OrvexEngine::Object::op_Inequality(currentPointerData->pointerEnter, nullptr))
    {
        // Exits run from the old target upwards and stop before the common root, which stays
        // hovered. With no common root the walk goes to the top of the hierarchy.
        for (Transform* t = currentPointerData->pointerEnter->get_transform();
             OrvexEngine::Object::op_Inequality(t, nullptr); t = t->get_parent())
        {
            if (OrvexEngine::Object::op_Inequality(commonRoot, nullptr) &&
                OrvexEngine::Object::op_Equality(commonRoot->get_transform(), t))
                break;
            ExecuteEvents::Execute(t->get_gameObject(), currentPointerData, ExecuteEvents::get_pointerExitHandler());
            hovered->Remove(t->get_gameObject());
        }
    }
    // Set between the two walks: exit handlers still see the old target in the event data, enter
    // handlers already see the new one.
    currentPointerData->pointerEnter = newEnterTarget;
    // Enters also run from the target upwards and stop below the common root. When commonRoot is
    // null the loop ends at the top of the hierarchy, so all ancestors are entered too.
    for (Transform* t = newEnterTarget->get_transform();
         OrvexEngine::Object::op_Inequality(t, nullptr) &&
         OrvexEngine::Object::op_Inequality(t->get_gameObject(), commonRoot);
         t = t->get_parent())
    {
        ExecuteEvents::Execute(t->get_gameObject(), currentPointerData, ExecuteEvents::get_pointerEnterHandler());
        hovered->Add(t->get_gameObject());
    }
}

bool BaseInputModule::ShouldActivateModule()
{
    return get_enabled() && get_gameObject()->get_activeInHierarchy();
}

AxisEventData* BaseInputModule::GetAxisEventData(float x, float y, float moveDeadZone)
{
    // Made on first use, when OnEnable has already set m_EventSystem. The same object is returned
    // and overwritten on each call, so a caller must not keep it for later.
    if (m_AxisEventData == nullptr)
        m_AxisEventData = AxisEventData::New(m_EventSystem);
    m_AxisEventData->Reset();
    m_AxisEventData->moveVector = Vector2::New(x, y);
    m_AxisEventData->moveDir = DetermineMoveDirection(x, y, moveDeadZone);
    return m_AxisEventData;
}

// Hands out one shared object, reset on each call; data from an earlier call is the same object
// and loses its state.
BaseEventData* BaseInputModule::GetBaseEventData()
{
    if (m_BaseEventData == nullptr)
        m_BaseEventData = BaseEventData::New(m_EventSystem);
    m_BaseEventData->Reset();
    return m_BaseEventData;
}

void BaseInputModule::OnEnable()
{
    UIBehaviour::OnEnable();
    // The lookup has to come before UpdateModules. The other methods read m_EventSystem without
    // looking it up again.
    m_EventSystem = GetComponent<EventSystem>();
    Moxtar::NotNull(m_EventSystem)->UpdateModules();
}

void BaseInputModule::OnDisable()
{
    Moxtar::NotNull(m_EventSystem)->UpdateModules();
    UIBehaviour::OnDisable();
}

// The pointer module's nested types.

bool PointerInputModule::MouseButtonEventData::PressedThisFrame()
{
    // A button that went down and up within one frame counts as pressed here and as released in
    // ReleasedThisFrame, so a quick click runs both halves.
    return buttonState == FramePressState::Pressed || buttonState == FramePressState::PressedAndReleased;
}

bool PointerInputModule::MouseButtonEventData::ReleasedThisFrame()
{
    return buttonState == FramePressState::Released || buttonState == FramePressState::PressedAndReleased;
}

void PointerInputModule::MouseState::_ctor()
{
    m_TrackedButtons = List<ButtonState*>::New();
}

bool PointerInputModule::MouseState::AnyPressesThisFrame()
{
    for (int32_t i = 0; i < m_TrackedButtons->get_Count(); ++i)
        if ((*m_TrackedButtons)[i]->m_EventData->PressedThisFrame())
            return true;
    return false;
}

bool PointerInputModule::MouseState::AnyReleasesThisFrame()
{
    for (int32_t i = 0; i < m_TrackedButtons->get_Count(); ++i)
        if ((*m_TrackedButtons)[i]->m_EventData->ReleasedThisFrame())
            return true;
    return false;
}

PointerInputModule::ButtonState* PointerInputModule::MouseState::GetButtonState(InputButton button)
{
    // The list holds at most one entry per button, because a new one is added only after this
    // search fails. It stays short, so a linear search is enough.
    for (int32_t i = 0; i < m_TrackedButtons->get_Count(); ++i)
        if ((*m_TrackedButtons)[i]->m_Button == button)
            return (*m_TrackedButtons)[i];
    auto* tracked = Moxtar::New<ButtonState>();
    tracked->m_Button = button;
    tracked->m_EventData = Moxtar::New<MouseButtonEventData>();
    m_TrackedButtons->Add(tracked);
    return tracked;
}

void PointerInputModule::MouseState::SetButtonState(InputButton button, FramePressState stateForMouseButton,
                                                    PointerEventData* data)
{
    // The tracked entry is changed in place, so a MouseButtonEventData fetched earlier shows the
    // new frame's values after this call.
    ButtonState* toModify = GetButtonState(button);
    toModify->m_EventData->buttonState = stateForMouseButton;
    toModify->m_EventData->buttonData = data;
}

// The pointer module.

void PointerInputModule::_ctor()
{
    // The base constructor makes the raycast list that both the mouse and the touch path fill.
    BaseInputModule::_ctor();
    m_PointerData = PointerTable::New();
    m_MouseState = Moxtar::New<MouseState>();
}

bool PointerInputModule::GetPointerData(int32_t id, PointerEventData*& data, bool create)
{
    // The result tells whether data was made, not whether it was found: false covers an existing
    // pointer as well as a missing one with create unset. A caller that does not create must look
    // at data itself.
    if (!m_PointerData->TryGetValue(id, data) && create)
    {
        data = PointerEventData::New(m_EventSystem);
        // RemovePointerData uses this id as its key, so it has to match the key the data is stored
        // under.
        data->pointerId = id;
        m_PointerData->Add(id, data);
        return true;
    }
    return false;
}

void PointerInputModule::RemovePointerData(PointerEventData* data)
{
    m_PointerData->Remove(data->pointerId);
}

PointerEventData* PointerInputModule::GetTouchPointerEventData(Touch input, bool& pressed, bool& released)
{
    PointerEventData* pointerData = nullptr;
    const bool created = GetPointerData(input.fingerId, pointerData, true);
    pointerData->Reset();
    const auto phase = TouchPhase(input.phase);
    // A finger without stored data counts as pressed whatever its phase. One first seen as Moved,
    // for instance because this module took over while it was already down, still gets its press.
    pressed = created || phase == TouchPhase::Began;
    released = phase == TouchPhase::Canceled || phase == TouchPhase::Ended;
    if (created)
        pointerData->position = input.position;
    // Must run before the position is overwritten, as it needs the previous one. From (100, 50) to
    // (104, 53) the delta is (4, 3); on a press it is zero.
    pointerData->delta = pressed ? Vector2::get_zero() : input.position - pointerData->position;
    pointerData->position = input.position;
    pointerData->button = InputButton::Left;
    // The data carries the new position by now, which the raycast needs. The result is copied out
    // before the shared list is cleared.
    m_EventSystem->RaycastAll(pointerData, m_RaycastResultCache);
    pointerData->pointerCurrentRaycast = FindFirstRaycast(m_RaycastResultCache);
    m_RaycastResultCache->Clear();
    return pointerData;
}

PointerEventData* PointerInputModule::GetLastPointerEventData(int32_t id)
{
    // GetPointerData leaves the existing pointer data untouched here and makes none, so an unknown
    // id yields null.
    PointerEventData* data = nullptr;
    GetPointerData(id, data, false);
    return data;
}

// Copies where the pointer is and what it hovers. The press, click and drag state and the pointer
// id are left out, since each mouse button keeps its own.
void PointerInputModule::CopyFromTo(PointerEventData* from, PointerEventData* to)
{
    to->position = from->position;
    to->delta = from->delta;
    to->scrollDelta = from->scrollDelta;
    to->pointerCurrentRaycast = from->pointerCurrentRaycast;
    to->pointerEnter = from->pointerEnter;
}

PointerInputModule::FramePressState PointerInputModule::StateForMouseButton(int32_t buttonId)
{
    const bool pressed = Input::GetMouseButtonDown(buttonId);
    const bool released = Input::GetMouseButtonUp(buttonId);
    // Tested first, because either single test below would also match and lose the other half of
    // the click.
    if (pressed && released)
        return FramePressState::PressedAndReleased;
    if (pressed)
        return FramePressState::Pressed;
    if (released)
        return FramePressState::Released;
    return FramePressState::NotChanged;
}

// The id is ignored. The left pointer is worked out in full with the single raycast, and the right
// and middle pointers take over its result. The returned MouseState is the same object on each
// call.
PointerInputModule::MouseState* PointerInputModule::GetMousePointerEventData(int32_t)
{
    PointerEventData* leftData = nullptr;
    const bool created = GetPointerData(kMouseLeftId, leftData, true);
    leftData->Reset();
    const Vector2 position = MousePosition();
    // On the first read there is no earlier position, so the current one stands in and the delta
    // comes out as zero.
    if (created)
        leftData->position = position;
    leftData->delta = position - leftData->position;
    leftData->position = position;
    leftData->scrollDelta = Input::get_mouseScrollDelta();
    leftData->button = InputButton::Left;
    m_EventSystem->RaycastAll(leftData, m_RaycastResultCache);
    leftData->pointerCurrentRaycast = FindFirstRaycast(m_RaycastResultCache);
    m_RaycastResultCache->Clear();

    PointerEventData* rightData = nullptr;
    GetPointerData(kMouseRightId, rightData, true);
    // Has to follow the left pointer's raycast, or the copy would hold the hit of the previous
    // frame. The button is not copied and is set for each pointer afterwards.
    CopyFromTo(leftData, rightData);
    rightData->button = InputButton::Right;
    PointerEventData* middleData = nullptr;
    GetPointerData(kMouseMiddleId, middleData, true);
    CopyFromTo(leftData, middleData);
    middleData->button = InputButton::Middle;

    m_MouseState->SetButtonState(InputButton::Left, StateForMouseButton(0), leftData);
    m_MouseState->SetButtonState(InputButton::Right, StateForMouseButton(1), rightData);
    m_MouseState->SetButtonState(InputButton::Middle, StateForMouseButton(2), middleData);
    return m_MouseState;
}

bool PointerInputModule::ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold)
{
    if (!useDragThreshold)
        return true;
    // Squared distances again, with the limit itself included: at a threshold of 5 a move by (3,
    // 4) gives 25 against 25 and starts the drag.
    return (pressPos - currentPos).get_sqrMagnitude() >= threshold * threshold;
}

void PointerInputModule::ProcessMove(PointerEventData* pointerEvent)
{
    // Uses the hit stored by the latest raycast. When nothing was hit the target is null and the
    // pointer leaves everything it hovers.
    HandlePointerExitAndEnter(pointerEvent, pointerEvent->pointerCurrentRaycast.m_GameObject);
}

void PointerInputModule::ProcessDrag(PointerEventData* pointerEvent)
{
    if (!pointerEvent->IsPointerMoving())
        return;
    // The distance is taken from where the press began, not from the last frame, so slow movement
    // adds up until it passes the threshold.
    if (OrvexEngine::Object::op_Inequality(pointerEvent->pointerDrag, nullptr) && !pointerEvent->dragging &&
        ShouldStartDrag(pointerEvent->pressPosition, pointerEvent->position,
                        float(m_EventSystem->get_pixelDragThreshold()), pointerEvent->useDragThreshold))
    {
        // The begin handler still sees dragging as false. It is sent once per drag, because the
        // flag set next keeps this branch from running again until a press or release resets it.
        ExecuteEvents::Execute(pointerEvent->pointerDrag, pointerEvent, ExecuteEvents::get_beginDragHandler());
        pointerEvent->dragging = true;
    }
    // pointerDrag is tested again because a begin handler has had the event data in its hands and
    // may have changed it. The first drag event follows in the same call as the begin.
    if (pointerEvent->dragging && OrvexEngine::Object::op_Inequality(pointerEvent->pointerDrag, nullptr))
    {
        // The drag takes the pointer from the pressed object: it gets its
        // release now and no click later.
        if (OrvexEngine::Object::op_Inequality(pointerEvent->get_pointerPress(), pointerEvent->pointerDrag))
        {
            ExecuteEvents::Execute(pointerEvent->get_pointerPress(), pointerEvent,
                                   ExecuteEvents::get_pointerUpHandler());
            pointerEvent->eligibleForClick = false;
            pointerEvent->set_pointerPress(nullptr);
            pointerEvent->rawPointerPress = nullptr;
        }
        ExecuteEvents::Execute(pointerEvent->pointerDrag, pointerEvent, ExecuteEvents::get_dragHandler());
    }
}

bool PointerInputModule::IsPointerOverGameObject(int32_t pointerId)
{
    PointerEventData* lastPointer = GetLastPointerEventData(pointerId);
    // Answers from the hover state last stored, without a new raycast. After a lifted touch has
    // been removed, its id gives false.
    return lastPointer != nullptr && OrvexEngine::Object::op_Inequality(lastPointer->pointerEnter, nullptr);
}

void PointerInputModule::ClearSelection()
{
    BaseEventData* baseEventData = GetBaseEventData();
    // Must run before the table is cleared, since the hovered lists are stored in the pointer
    // data. A null target takes the branch that sends exit to all recorded objects.
    m_PointerData->ForEach([this](int32_t, PointerEventData* pointer) { HandlePointerExitAndEnter(pointer, nullptr); });
    m_PointerData->Clear();
    Moxtar::NotNull(m_EventSystem)->SetSelectedGameObject(nullptr, baseEventData);
}

void PointerInputModule::DeselectIfSelectionChanged(GameObject* currentOverGo, BaseEventData* pointerEvent)
{
    // The select handler found for the object is compared, not the object itself, so pressing a
    // part whose handler is the selected object keeps the selection. Nothing new is selected here.
    GameObject* selectHandlerGO = ExecuteEvents::GetEventHandler<ISelectHandler>(currentOverGo);
    if (OrvexEngine::Object::op_Inequality(selectHandlerGO, m_EventSystem->get_currentSelectedGameObject()))
        m_EventSystem->SetSelectedGameObject(nullptr, pointerEvent);
}

System::String* PointerInputModule::ToString()
{
    System::String* text =
        System::String::Concat(u"<b>Pointer Input Module of type: </b>"_s, GetType()->get_Name(), u"\n\n"_s);
    m_PointerData->ForEach([&text](int32_t id, PointerEventData* pointer) {
        if (pointer == nullptr)
            return;
        text = System::String::Concat(text, Moxtar::Format(u"<b>Pointer:</b> {0}\n"_s, id), pointer->ToString());
        text = System::String::Concat(text, u"\n"_s);
    });
    return text;
}

void PointerInputModule::PressPointer(PointerEventData* pointerEvent, GameObject* currentOverGo, bool enterPressed)
{
    pointerEvent->eligibleForClick = true;
    pointerEvent->delta = Vector2::get_zero();
    pointerEvent->dragging = false;
    // Set anew on each press, before the potential-drag handlers run at the end of this method.
    // They can turn it off for this one press, and ProcessDrag reads it later.
    pointerEvent->useDragThreshold = true;
    pointerEvent->pressPosition = pointerEvent->position;
    pointerEvent->pointerPressRaycast = pointerEvent->pointerCurrentRaycast;
    // Comes before the pointer-down event, so a handler that selects its own object during the
    // press is not deselected again.
    DeselectIfSelectionChanged(currentOverGo, pointerEvent);
    // Entering here means a touched object gets enter before its pointer-down event; ProcessMove
    // runs only after the press.
    if (enterPressed && OrvexEngine::Object::op_Inequality(pointerEvent->pointerEnter, currentOverGo))
    {
        HandlePointerExitAndEnter(pointerEvent, currentOverGo);
        pointerEvent->pointerEnter = currentOverGo;
    }
    // An object that handles clicks but not presses still becomes the
    // pressed object.
    GameObject* newPressed =
        ExecuteEvents::ExecuteHierarchy(currentOverGo, pointerEvent, ExecuteEvents::get_pointerDownHandler());
    if (OrvexEngine::Object::op_Equality(newPressed, nullptr))
        newPressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(currentOverGo);
    const float time = Time::get_unscaledTime();
    // The gap is measured from the previous press, not from the first of the series. Presses on
    // one object at 10.0, 10.2 and 10.6 seconds count 1, 2 and 1, as the gaps are 0.2 and 0.4
    // against the limit of 0.3. Unscaled time keeps this independent of the game's time scale.
    if (OrvexEngine::Object::op_Equality(newPressed, pointerEvent->lastPress))
    {
        const float diffTime = time - pointerEvent->clickTime;
        pointerEvent->clickCount = diffTime < kClickSeriesSeconds ? pointerEvent->clickCount + 1 : 1;
        pointerEvent->clickTime = time;
    }
    else
        pointerEvent->clickCount = 1;
    pointerEvent->set_pointerPress(newPressed);
    pointerEvent->rawPointerPress = currentOverGo;
    pointerEvent->clickTime = time;
    // The drag candidate is looked up apart from the pressed object and may differ from it, as
    // with a button inside a scrolling list. ProcessDrag then decides which of the two keeps the
    // pointer.
    pointerEvent->pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(currentOverGo);
    if (OrvexEngine::Object::op_Inequality(pointerEvent->pointerDrag, nullptr))
        ExecuteEvents::Execute(pointerEvent->pointerDrag, pointerEvent,
                               ExecuteEvents::get_initializePotentialDragHandler());
}

void PointerInputModule::ReleasePointer(PointerEventData* pointerEvent, GameObject* currentOverGo)
{
    // Goes to the object that was pressed, even if the pointer is over something else by now.
    ExecuteEvents::Execute(pointerEvent->get_pointerPress(), pointerEvent, ExecuteEvents::get_pointerUpHandler());
    GameObject* pointerUpHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(currentOverGo);
    // A click needs the click handler under the pointer to be the pressed object, so a release
    // elsewhere gives none. Click and drop exclude each other: an object that is both pressed and
    // dragged stays eligible, and releasing over it clicks instead of dropping.
    if (OrvexEngine::Object::op_Equality(pointerEvent->get_pointerPress(), pointerUpHandler) &&
        pointerEvent->eligibleForClick)
        ExecuteEvents::Execute(pointerEvent->get_pointerPress(), pointerEvent,
                               ExecuteEvents::get_pointerClickHandler());
    else if (OrvexEngine::Object::op_Inequality(pointerEvent->pointerDrag, nullptr) && pointerEvent->dragging)
        ExecuteEvents::ExecuteHierarchy(currentOverGo, pointerEvent, ExecuteEvents::get_dropHandler());
    pointerEvent->eligibleForClick = false;
    pointerEvent->set_pointerPress(nullptr);
    pointerEvent->rawPointerPress = nullptr;
    // The end of the drag comes after the drop, so the receiver acts first. Both dragging and
    // pointerDrag are still set while the end handler runs.
    if (OrvexEngine::Object::op_Inequality(pointerEvent->pointerDrag, nullptr) && pointerEvent->dragging)
        ExecuteEvents::Execute(pointerEvent->pointerDrag, pointerEvent, ExecuteEvents::get_endDragHandler());
    pointerEvent->dragging = false;
    pointerEvent->pointerDrag = nullptr;
}

// The touch module.

void TouchInputModule::UpdateModule()
{
    // Keeps two successive positions so that ShouldActivateModule can tell whether the mouse
    // moved. It must run before that check, or the difference is stale.
    m_LastMousePosition = m_MousePosition;
    m_MousePosition = MousePosition();
}

bool TouchInputModule::IsModuleSupported()
{
    return m_ForceModuleActive || Input::get_touchSupported();
}

bool TouchInputModule::ShouldActivateModule()
{
    if (!PointerInputModule::ShouldActivateModule())
        return false;
    if (m_ForceModuleActive)
        return true;
    // With the mouse standing in for touch, a left press or the slightest movement since the last
    // update is enough to activate.
    if (UseFakeInput())
        return Input::GetMouseButtonDown(0) || (m_MousePosition - m_LastMousePosition).get_sqrMagnitude() > 0.0f;
    for (int32_t i = 0; i < Input::get_touchCount(); ++i)
        if (IsTouchDown(Input::GetTouch(i)))
            return true;
    return false;
}

bool TouchInputModule::UseFakeInput()
{
    return !Input::get_touchSupported();
}

void TouchInputModule::Process()
{
    if (UseFakeInput())
        FakeTouches();
    else
        ProcessTouchEvents();
}

void TouchInputModule::FakeTouches()
{
    MouseButtonEventData* leftPressData = GetMousePointerEventData(0)->GetButtonState(InputButton::Left)->m_EventData;
    // A finger that has just landed has not moved, so the mouse's travel up to the press is
    // dropped, as GetTouchPointerEventData does for real touches.
    if (leftPressData->PressedThisFrame())
        leftPressData->buttonData->delta = Vector2::get_zero();
    ProcessTouchPress(leftPressData->buttonData, leftPressData->PressedThisFrame(), leftPressData->ReleasedThisFrame());
    // A finger exists only while it is down, so hover and drag follow the mouse only while the
    // button is held.
    if (Input::GetMouseButton(0))
    {
        ProcessMove(leftPressData->buttonData);
        ProcessDrag(leftPressData->buttonData);
    }
}

void TouchInputModule::ProcessTouchEvents()
{
    for (int32_t i = 0; i < Input::get_touchCount(); ++i)
    {
        bool pressed = false;
        bool released = false;
        PointerEventData* pointer = GetTouchPointerEventData(Input::GetTouch(i), pressed, released);
        // The press has to come before ProcessDrag, which relies on the drag candidate and press
        // position it stores.
        ProcessTouchPress(pointer, pressed, released);
        // A lifted finger's data is removed at once. If the id is used again, the new touch finds
        // no data and starts as a fresh press.
        if (!released)
        {
            ProcessMove(pointer);
            ProcessDrag(pointer);
        }
        else
            RemovePointerData(pointer);
    }
}

void TouchInputModule::ProcessTouchPress(PointerEventData* pointerEvent, bool pressed, bool released)
{
    GameObject* currentOverGo = pointerEvent->pointerCurrentRaycast.m_GameObject;
    // Two separate tests rather than a choice: a tap that begins and ends in one frame runs the
    // press and then the release.
    if (pressed)
        PressPointer(pointerEvent, currentOverGo, true);
    if (released)
    {
        ReleasePointer(pointerEvent, currentOverGo);
        // A lifted finger leaves only the nearest object that handles exit.
        ExecuteEvents::ExecuteHierarchy(pointerEvent->pointerEnter, pointerEvent,
                                        ExecuteEvents::get_pointerExitHandler());
        pointerEvent->pointerEnter = nullptr;
    }
}

void TouchInputModule::DeactivateModule()
{
    PointerInputModule::DeactivateModule();
    // Exits and deselects when the module stops, so that no object stays hovered by a pointer this
    // module no longer updates.
    ClearSelection();
}

System::String* TouchInputModule::ToString()
{
    System::String* text = UseFakeInput() ? u"Input: Faked\n"_s : u"Input: Touch\n"_s;
    if (UseFakeInput())
    {
        // Null until the mouse has been read once, or after ClearSelection has emptied the table;
        // then just the heading is returned.
        PointerEventData* pointerData = GetLastPointerEventData(kMouseLeftId);
        if (pointerData != nullptr)
            text = System::String::Concat(text, pointerData->ToString());
        return text;
    }
    m_PointerData->ForEach([&text](int32_t id, PointerEventData* pointer) {
        // The data's text ends without a line break; the next entry's id
        // starts a line of its own.
        text = System::String::Concat(text, Moxtar::Format(u"{0}\n"_s, id),
                                      System::String::Concat(pointer->ToString(), u"\n"_s));
    });
    return text;
}
} // namespace OrvexEngine::EventSystems
