#pragma once

// A component that hears every kind of event the event system delivers to
// its object and passes each to the listeners of its entries for that kind,
// so scenes and code can react to events without a handler class.

#include "Managed/OrvexEngine.UI/EventSystem/ExecuteEvents.h"
#include "Managed/OrvexEngine/Events/ListenerEvent.h"

namespace OrvexEngine::EventSystems
{
// Stored with the entries: the values are those of saved scenes.
enum class EventTriggerType : int32_t
{
    PointerEnter = 0,
    PointerExit = 1,
    PointerDown = 2,
    PointerUp = 3,
    PointerClick = 4,
    Drag = 5,
    Drop = 6,
    Scroll = 7,
    UpdateSelected = 8,
    Select = 9,
    Deselect = 10,
    Move = 11,
    InitializePotentialDrag = 12,
    BeginDrag = 13,
    EndDrag = 14,
    Submit = 15,
    Cancel = 16,
};

class EventTrigger : public MoxtarBehaviour,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IInitializePotentialDragHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler,
                     public IDropHandler,
                     public IScrollHandler,
                     public IUpdateSelectedHandler,
                     public ISelectHandler,
                     public IDeselectHandler,
                     public IMoveHandler,
                     public ISubmitHandler,
                     public ICancelHandler
{
public:
    class TriggerEvent : public Events::ListenerEvent<BaseEventData*>
    {
    };

    class Entry : public System::Object
    {
    public:
        // A click entry without listeners.
        void _ctor();

        EventTriggerType eventID;
        TriggerEvent* callback;
    };

    using EntryList = System::Collections::Generic::List<Entry*>;

    // Made empty when first asked for.
    EntryList* get_triggers();
    void set_triggers(EntryList* value) { m_Delegates = value; }

    void OnPointerEnter(PointerEventData* eventData) override;
    void OnPointerExit(PointerEventData* eventData) override;
    void OnPointerDown(PointerEventData* eventData) override;
    void OnPointerUp(PointerEventData* eventData) override;
    void OnPointerClick(PointerEventData* eventData) override;
    void OnInitializePotentialDrag(PointerEventData* eventData) override;
    void OnBeginDrag(PointerEventData* eventData) override;
    void OnDrag(PointerEventData* eventData) override;
    void OnEndDrag(PointerEventData* eventData) override;
    void OnDrop(PointerEventData* eventData) override;
    void OnScroll(PointerEventData* eventData) override;
    void OnUpdateSelected(BaseEventData* eventData) override;
    void OnSelect(BaseEventData* eventData) override;
    void OnDeselect(BaseEventData* eventData) override;
    void OnMove(AxisEventData* eventData) override;
    void OnSubmit(BaseEventData* eventData) override;
    void OnCancel(BaseEventData* eventData) override;

    // Runs the entries of the kind in list order. Entries added by a
    // listener wait for the next event; entries a listener removes shorten
    // the pass.
    void Execute(EventTriggerType id, BaseEventData* eventData);

    EntryList* m_Delegates;
};
} // namespace OrvexEngine::EventSystems
