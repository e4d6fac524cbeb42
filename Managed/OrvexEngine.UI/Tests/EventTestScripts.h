#pragma once

// Script classes the event tests deliver to and raycast through: handlers
// that record what reaches them, a raycaster that reports the objects the
// test places in screen columns or the results the test lists, a module
// that records its activation, and the physics casts the raycasters call,
// answered from objects the test places along the ray.

#include "Managed/OrvexEngine.UI/EventSystem/ExecuteEvents.h"
#include "Managed/OrvexEngine.UI/EventSystem/InputModules.h"
#include "Managed/OrvexEngine.UI/EventSystem/Raycasters.h"

namespace UITests
{
namespace Events = OrvexEngine::EventSystems;
using Events::PointerEventData;

// Records "<object> enter", "exit", "down", "up" and "click <clickCount>".
class PressHandler : public OrvexEngine::MoxtarBehaviour,
                     public Events::IPointerEnterHandler,
                     public Events::IPointerExitHandler,
                     public Events::IPointerDownHandler,
                     public Events::IPointerUpHandler,
                     public Events::IPointerClickHandler
{
public:
    void OnPointerEnter(PointerEventData* eventData) override;
    void OnPointerExit(PointerEventData* eventData) override;
    void OnPointerDown(PointerEventData* eventData) override;
    void OnPointerUp(PointerEventData* eventData) override;
    void OnPointerClick(PointerEventData* eventData) override;
};

// Records "<object> <label>"; raises after recording when told to.
class ClickHandler : public OrvexEngine::MoxtarBehaviour, public Events::IPointerClickHandler
{
public:
    void OnPointerClick(PointerEventData* eventData) override;

    System::String* label;
    bool raises;
    // A walk of its own, started from inside the delivery: pointer up from
    // this object upward.
    OrvexEngine::GameObject* walkFrom;
};

// Records "<object> potential drag", "begin drag", "drag", "end drag".
class DragHandler : public OrvexEngine::MoxtarBehaviour,
                    public Events::IInitializePotentialDragHandler,
                    public Events::IBeginDragHandler,
                    public Events::IDragHandler,
                    public Events::IEndDragHandler
{
public:
    void OnInitializePotentialDrag(PointerEventData* eventData) override;
    void OnBeginDrag(PointerEventData* eventData) override;
    void OnDrag(PointerEventData* eventData) override;
    void OnEndDrag(PointerEventData* eventData) override;

    // Drags begin at any movement.
    bool withoutThreshold;
};

class DropHandler : public OrvexEngine::MoxtarBehaviour, public Events::IDropHandler
{
public:
    void OnDrop(PointerEventData* eventData) override;
};

// Records "<object> select" and "deselect"; selects `reselect` through the
// event data from its select handler when set.
class SelectHandler : public OrvexEngine::MoxtarBehaviour,
                      public Events::ISelectHandler,
                      public Events::IDeselectHandler
{
public:
    void OnSelect(Events::BaseEventData* eventData) override;
    void OnDeselect(Events::BaseEventData* eventData) override;

    OrvexEngine::GameObject* reselect;
};

// Hits the object placed in the pointer's 100-pixel column, or, when
// results are listed, appends those.
class ListedRaycaster : public Events::BaseRaycaster
{
public:
    void _ctor();
    void Raycast(PointerEventData* eventData, Events::EventSystem::ResultList* resultAppendList) override;
    OrvexEngine::Camera* get_eventCamera() override { return camera; }
    int32_t get_sortOrderPriority() override { return sortOrder; }
    int32_t get_renderOrderPriority() override { return renderOrder; }

    System::Collections::Generic::List<OrvexEngine::GameObject*>* columns;
    Events::EventSystem::ResultList* listed;
    OrvexEngine::Camera* camera;
    int32_t sortOrder;
    int32_t renderOrder;
};

// Records "<object> activate", "deactivate" and "process".
class RecordingModule : public Events::BaseInputModule
{
public:
    void Process() override;
    bool IsModuleSupported() override { return supported; }
    bool ShouldActivateModule() override { return wantsToActivate && BaseInputModule::ShouldActivateModule(); }
    void ActivateModule() override;
    void DeactivateModule() override;

    bool supported;
    bool wantsToActivate;
};

// What the faked physics casts meet: objects along the ray at the given
// distances, in the order placed, each hit only when its layer is in the
// cast's mask and it takes part in casts of that kind. The last cast's mask
// and length are kept.
class FakeCollisionWorld : public System::Object
{
public:
    enum Kinds : int32_t
    {
        kOnly3D = 1,
        kOnly2D = 2,
        kBothKinds = kOnly3D | kOnly2D,
    };

    static FakeCollisionWorld* Get();
    static void Clear();
    void Place(OrvexEngine::GameObject* object, float distance, Kinds kind = kBothKinds);

    System::Collections::Generic::List<OrvexEngine::GameObject*>* objects;
    System::Collections::Generic::List<float>* distances;
    System::Collections::Generic::List<int32_t>* kinds;
    int32_t lastMask;
    float lastDistance;
};

// The natives of the 3D and 2D ray casts, all hits or the first, answered
// from the world above.
void RegisterFakePhysicsCasts();
} // namespace UITests
