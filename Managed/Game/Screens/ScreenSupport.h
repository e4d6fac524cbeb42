#pragma once

// What the screens share for their interface. They find their children by
// object name, over the root and every object below it, inactive ones
// included, in the engine's order: a screen offers each object to its fields
// in a fixed order of name literals, the first literal that matches taking
// it, so a later object of the same name replaces an earlier one. They hear
// pointer events through event-trigger entries of their own.

#include "Managed/OrvexEngine.UI/EventSystem/EventTrigger.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Transform.h"

#include <string_view>
#include <type_traits>

namespace Game
{
// Stores the object, or its component of the field's type, in `field` when
// the object is named `name`; true when the name matched.
template<class T>
bool BindChild(OrvexEngine::GameObject* object, const char16_t* name, T*& field)
{
    if (Moxtar::NotNull(object->get_name())->View() != std::u16string_view(name))
        return false;
    if constexpr (std::is_same_v<T, OrvexEngine::GameObject>)
        field = object;
    else
        field = object->GetComponent<T>();
    return true;
}

// Calls `offer` with the root and with every object below it.
template<class Offer>
void ForEachChild(OrvexEngine::GameObject* root, Offer&& offer)
{
    auto* transforms = System::Collections::Generic::List<OrvexEngine::Transform*>::New();
    Moxtar::NotNull(root)->GetComponentsInChildren<OrvexEngine::Transform>(true, transforms);
    for (OrvexEngine::Transform* transform : *transforms)
        offer(transform->get_gameObject());
}

// An event-trigger entry that passes events of `eventId` to `listener`.
inline OrvexEngine::EventSystems::EventTrigger::Entry*
NewTriggerEntry(OrvexEngine::EventSystems::EventTriggerType eventId,
                OrvexEngine::Events::ListenerAction<OrvexEngine::EventSystems::BaseEventData*>* listener)
{
    auto* entry = Moxtar::New<OrvexEngine::EventSystems::EventTrigger::Entry>();
    entry->eventID = eventId;
    entry->callback->AddListener(listener);
    return entry;
}
} // namespace Game
