#pragma once

// The hub of the UI's input: each frame the current event system ticks the
// input modules on its game object and lets the active one process the
// frame's input; it owns the selection; and it answers what lies under a
// pointer from the raycasters of the registry, best hit first.

#include "Managed/OrvexEngine.UI/EventSystem/EventData.h"

namespace OrvexEngine::EventSystems
{
class EventSystem : public UIBehaviour
{
public:
    using ResultList = System::Collections::Generic::List<RaycastResult>;

    void _ctor();

    static EventSystem* get_current() { return s_Current; }
    static void set_current(EventSystem* value) { s_Current = value; }
    bool get_sendNavigationEvents() { return m_SendNavigationEvents; }
    void set_sendNavigationEvents(bool value) { m_SendNavigationEvents = value; }
    int32_t get_pixelDragThreshold() { return m_DragThreshold; }
    void set_pixelDragThreshold(int32_t value) { m_DragThreshold = value; }
    GameObject* get_firstSelectedGameObject() { return m_FirstSelected; }
    void set_firstSelectedGameObject(GameObject* value) { m_FirstSelected = value; }
    BaseInputModule* get_currentInputModule() { return m_CurrentInputModule; }
    GameObject* get_currentSelectedGameObject() { return m_CurrentSelected; }
    bool get_alreadySelecting() { return m_SelectionGuard; }
    // Always null.
    [[deprecated("lastSelectedGameObject is no longer supported")]] GameObject* get_lastSelectedGameObject()
    {
        return nullptr;
    }

    // Every active input module on this game object, in component order.
    void UpdateModules();
    // Refused with an error while a selection change is under way.
    void SetSelectedGameObject(GameObject* selected, BaseEventData* pointer);
    void SetSelectedGameObject(GameObject* selected);
    // Fills results from every active raycaster and sorts them, the hit the
    // pointer acts on first.
    void RaycastAll(PointerEventData* eventData, ResultList* raycastResults);
    bool IsPointerOverGameObject(int32_t pointerId = -1);
    System::String* ToString() override;

    void OnEnable() override;
    void OnDisable() override;
    void Update();

    // The raycast ordering: negative when lhs comes first.
    static int32_t RaycastComparer(const RaycastResult& lhs, const RaycastResult& rhs);

    static EventSystem* s_Current;

    System::Collections::Generic::List<BaseInputModule*>* m_SystemInputModules;
    BaseInputModule* m_CurrentInputModule;
    GameObject* m_FirstSelected;
    bool m_SendNavigationEvents;
    int32_t m_DragThreshold;
    GameObject* m_CurrentSelected;
    bool m_SelectionGuard;
    BaseEventData* m_DummyData;

private:
    BaseEventData* get_baseEventDataCache();
    void ChangeEventModule(BaseInputModule* module);
    void TickModules();
};

// The enabled raycasters, in the order they were enabled.
class RaycasterManager : public System::Object
{
public:
    using RaycasterList = System::Collections::Generic::List<BaseRaycaster*>;

    static void AddRaycaster(BaseRaycaster* baseRaycaster);
    // The list itself, not a copy.
    static RaycasterList* GetRaycasters();
    static void RemoveRaycasters(BaseRaycaster* baseRaycaster);

    static RaycasterList* s_Raycasters;
};
} // namespace OrvexEngine::EventSystems
