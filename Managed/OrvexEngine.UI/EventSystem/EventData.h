#pragma once

// What every delivered event carries: the base data of selection, submit and
// cancel events, the axis data of move events, the pointer data of
// everything a pointer does, and the record of one raycast hit.

#include "Managed/OrvexEngine.UI/EventSystem/UIBehaviour.h"
#include "Managed/OrvexEngine/Values/Vector.h"
#include "Platform/Moxtar/Collections.h"

namespace OrvexEngine
{
class Camera;
class GameObject;
} // namespace OrvexEngine

namespace OrvexEngine::EventSystems
{
class BaseInputModule;
class BaseRaycaster;
class EventSystem;

enum class MoveDirection : int32_t
{
    Left = 0,
    Up = 1,
    Right = 2,
    Down = 3,
    None = 4,
};

// One object hit by a pointer ray. All zero by default: no object, no module.
struct RaycastResult
{
    GameObject* m_GameObject;
    BaseRaycaster* module;
    float distance;
    // The number of results already in the list when this one was appended.
    float index;
    int32_t depth;
    int32_t sortingLayer;
    int32_t sortingOrder;
    Vector3 worldPosition;
    Vector3 worldNormal;
    Vector2 screenPosition;

    GameObject* get_gameObject() const { return m_GameObject; }
    void set_gameObject(GameObject* value) { m_GameObject = value; }
    // A module and a game object, both alive.
    bool get_isValid() const;
    // Zero, except for an upward normal.
    void Clear();
    // Empty for a result that is not valid.
    System::String* ToString() const;
};

class BaseEventData : public System::Object
{
public:
    void _ctor(EventSystem* eventSystem) { m_EventSystem = eventSystem; }
    static BaseEventData* New(EventSystem* eventSystem) { return Moxtar::New<BaseEventData>(eventSystem); }

    void Reset() { m_Used = false; }
    void Use() { m_Used = true; }
    bool get_used() { return m_Used; }
    BaseInputModule* get_currentInputModule();
    GameObject* get_selectedObject();
    void set_selectedObject(GameObject* value);

    EventSystem* m_EventSystem;
    bool m_Used;
};

class AxisEventData : public BaseEventData
{
public:
    void _ctor(EventSystem* eventSystem);
    static AxisEventData* New(EventSystem* eventSystem) { return Moxtar::New<AxisEventData>(eventSystem); }

    Vector2 get_moveVector() { return moveVector; }
    void set_moveVector(Vector2 value) { moveVector = value; }
    MoveDirection get_moveDir() { return moveDir; }
    void set_moveDir(MoveDirection value) { moveDir = value; }

    Vector2 moveVector;
    MoveDirection moveDir;
};

// The class's own implicit members copy the deprecated fields; only their
// users outside it are warned.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
class PointerEventData : public BaseEventData
{
public:
    enum class InputButton : int32_t
    {
        Left = 0,
        Right = 1,
        Middle = 2,
    };

    void _ctor(EventSystem* eventSystem);
    static PointerEventData* New(EventSystem* eventSystem) { return Moxtar::New<PointerEventData>(eventSystem); }

    GameObject* get_pointerPress() { return m_PointerPress; }
    // Keeps the previous pressed object as lastPress when the value changes
    // under engine-object equality.
    void set_pointerPress(GameObject* value);
    bool IsPointerMoving() { return delta.get_sqrMagnitude() > 0.0f; }
    bool IsScrolling() { return scrollDelta.get_sqrMagnitude() > 0.0f; }
    Camera* get_enterEventCamera();
    Camera* get_pressEventCamera();
    System::String* ToString() override;

    GameObject* m_PointerPress;
    // Every object entered and not yet left, from the entered object up.
    System::Collections::Generic::List<GameObject*>* hovered;
    GameObject* pointerEnter;
    GameObject* lastPress;
    GameObject* rawPointerPress;
    GameObject* pointerDrag;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    bool eligibleForClick;
    // A touch's finger id, or -1, -2, -3 for the mouse's buttons.
    int32_t pointerId;
    Vector2 position;
    Vector2 delta;
    Vector2 pressPosition;
    // Never written by the library; the raycast results carry both.
    [[deprecated(
        "Use either pointerCurrentRaycast.worldPosition or pointerPressRaycast.worldPosition")]] Vector3 worldPosition;
    [[deprecated(
        "Use either pointerCurrentRaycast.worldNormal or pointerPressRaycast.worldNormal")]] Vector3 worldNormal;
    // Seconds of unscaled time.
    float clickTime;
    int32_t clickCount;
    Vector2 scrollDelta;
    bool useDragThreshold;
    bool dragging;
    InputButton button;
};
#pragma GCC diagnostic pop
} // namespace OrvexEngine::EventSystems
