/*
 * Turns UI events into calls on a configurable list of entries, each pairing an event type with a
 * callback. Every handler method passes its own type and the event data to Execute, which walks
 * the list and invokes the matching callbacks. The registration declares the handler interfaces to
 * the runtime, so an event type needs its interface there, its method here and its
 * EventTriggerType value to agree.
 */
#include "Managed/OrvexEngine.UI/EventSystem/EventTrigger.h"

#include "Managed/OrvexEngine.UI/Utility/FormerName.h"
#include "Managed/OrvexEngine/Attributes.h"

#include <algorithm>

namespace OrvexEngine::EventSystems
{
namespace
{
const auto s_EventTriggerType =
    Moxtar::ClassBuilder<EventTriggerType>(UI::kUIAssemblyName, kEventSystemsNamespace, "EventTriggerType");
// Typed on BaseEventData, so one callback type serves pointer, axis and plain events alike.
const auto s_TriggerEvent =
    Moxtar::ClassBuilder<EventTrigger::TriggerEvent>(UI::kUIAssemblyName, kEventSystemsNamespace, "TriggerEvent")
        .Parent<Events::ListenerEvent<BaseEventData*>>()
        .Flags(Moxtar::kClassSerializable)
        .DeclaredIn<EventTrigger>();
const auto s_EventTriggerEntry =
    Moxtar::ClassBuilder<EventTrigger::Entry>(UI::kUIAssemblyName, kEventSystemsNamespace, "Entry")
        .Flags(Moxtar::kClassSerializable)
        .DeclaredIn<EventTrigger>()
        .Field("eventID", &EventTrigger::Entry::eventID)
        .Field("callback", &EventTrigger::Entry::callback)
        .Constructor<&EventTrigger::Entry::_ctor>();
// The interfaces are declared whatever the list contains, so the component counts as a handler for
// all seventeen events even when no entry uses them.
const auto s_EventTrigger =
    Moxtar::ClassBuilder<EventTrigger>(UI::kUIAssemblyName, kEventSystemsNamespace, "EventTrigger")
        .Parent<MoxtarBehaviour>()
        .Implements<IPointerEnterHandler>()
        .Implements<IPointerExitHandler>()
        .Implements<IPointerDownHandler>()
        .Implements<IPointerUpHandler>()
        .Implements<IPointerClickHandler>()
        .Implements<IInitializePotentialDragHandler>()
        .Implements<IBeginDragHandler>()
        .Implements<IDragHandler>()
        .Implements<IEndDragHandler>()
        .Implements<IDropHandler>()
        .Implements<IScrollHandler>()
        .Implements<IUpdateSelectedHandler>()
        .Implements<ISelectHandler>()
        .Implements<IDeselectHandler>()
        .Implements<IMoveHandler>()
        .Implements<ISubmitHandler>()
        .Implements<ICancelHandler>()
        .Attribute<ComponentMenuAttribute>(
            []() -> System::Object* { return Moxtar::New<ComponentMenuAttribute>(u"Event/Event Trigger"_s); })
        .Field("m_Delegates", &EventTrigger::m_Delegates, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Method<&EventTrigger::get_triggers>("get_triggers")
        .Method<&EventTrigger::set_triggers>("set_triggers")
        .Method<&EventTrigger::Execute>("Execute");
// Data stored under the name delegates loads into m_Delegates. It has to follow s_EventTrigger,
// which it reads.
const bool s_EventTriggerFormerNames = UI::AddFormerName<"delegates">(s_EventTrigger.Get(), "m_Delegates");
} // namespace

void EventTrigger::Entry::_ctor()
{
    eventID = EventTriggerType::PointerClick;
    // Gives a new entry an event to add listeners to at once; Execute still copes with a callback
    // set to null later.
    callback = Moxtar::New<TriggerEvent>();
}

EventTrigger::EntryList* EventTrigger::get_triggers()
{
    // Replaces a null list by an empty one, so Execute and outside callers can use the result
    // directly. The list returned is the live one, and edits to it affect later events.
    if (m_Delegates == nullptr)
        m_Delegates = EntryList::New();
    return m_Delegates;
}

void EventTrigger::Execute(EventTriggerType id, BaseEventData* eventData)
{
    EntryList* triggers = get_triggers();
    const int32_t count = triggers->get_Count();
    // The bound is the smaller of the starting count and the present one. If a callback grows
    // three entries to four, the new one waits for the next event; if it shrinks them to two, the
    // loop stops at two instead of reading past the end.
    for (int32_t i = 0; i < std::min(count, triggers->get_Count()); ++i)
    {
        Entry* entry = Moxtar::NotNull((*triggers)[i]);
        // The loop does not stop at a match, so several entries for the same type all run, in list
        // order.
        if (entry->eventID == id && entry->callback != nullptr)
            entry->callback->Invoke(eventData);
    }
}

void EventTrigger::OnPointerEnter(PointerEventData* eventData)
{
    // The pointer data travels as its base type, here and in the other pointer handlers; a
    // listener that needs the position has to cast it back.
    Execute(EventTriggerType::PointerEnter, eventData);
}

void EventTrigger::OnPointerExit(PointerEventData* eventData)
{
    Execute(EventTriggerType::PointerExit, eventData);
}

void EventTrigger::OnPointerDown(PointerEventData* eventData)
{
    Execute(EventTriggerType::PointerDown, eventData);
}

void EventTrigger::OnPointerUp(PointerEventData* eventData)
{
    Execute(EventTriggerType::PointerUp, eventData);
}

void EventTrigger::OnPointerClick(PointerEventData* eventData)
{
    Execute(EventTriggerType::PointerClick, eventData);
}

void EventTrigger::OnInitializePotentialDrag(PointerEventData* eventData)
{
    Execute(EventTriggerType::InitializePotentialDrag, eventData);
}

void EventTrigger::OnBeginDrag(PointerEventData* eventData)
{
    Execute(EventTriggerType::BeginDrag, eventData);
}

void EventTrigger::OnDrag(PointerEventData* eventData)
{
    Execute(EventTriggerType::Drag, eventData);
}

void EventTrigger::OnEndDrag(PointerEventData* eventData)
{
    Execute(EventTriggerType::EndDrag, eventData);
}

void EventTrigger::OnDrop(PointerEventData* eventData)
{
    Execute(EventTriggerType::Drop, eventData);
}

void EventTrigger::OnScroll(PointerEventData* eventData)
{
    Execute(EventTriggerType::Scroll, eventData);
}

void EventTrigger::OnUpdateSelected(BaseEventData* eventData)
{
    Execute(EventTriggerType::UpdateSelected, eventData);
}

void EventTrigger::OnSelect(BaseEventData* eventData)
{
    // SetSelectedGameObject sends select with its guard raised, so a listener that changes the
    // selection from here is refused with an error.
    Execute(EventTriggerType::Select, eventData);
}

void EventTrigger::OnDeselect(BaseEventData* eventData)
{
    // During a selection change the event system still reports the old object at this point, and
    // the guard applies here too.
    Execute(EventTriggerType::Deselect, eventData);
}

void EventTrigger::OnMove(AxisEventData* eventData)
{
    // The move vector and direction are reachable only after casting back to AxisEventData.
    Execute(EventTriggerType::Move, eventData);
}

void EventTrigger::OnSubmit(BaseEventData* eventData)
{
    Execute(EventTriggerType::Submit, eventData);
}

void EventTrigger::OnCancel(BaseEventData* eventData)
{
    Execute(EventTriggerType::Cancel, eventData);
}
} // namespace OrvexEngine::EventSystems
