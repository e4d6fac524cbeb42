/*
 * Attaches callbacks to buttons and touch areas that have no wiring of their own yet. Both methods
 * check first and return without a change or a report when they find some.
 */
#include "Managed/Game/Windows/UIHelper.h"

#include "Managed/Game/Data/GameRecords.h"

namespace Game
{
using OrvexEngine::EventSystems::EventTrigger;

void UIHelper::BindButtonClickIfUnbound(OrvexEngine::UI::Button* button, ClickCallback* callback)
{
    OrvexEngine::UI::Button::ButtonClickedEvent* onClick = Moxtar::NotNull(button)->get_onClick();
    if (Moxtar::NotNull(onClick)->GetPersistentEventCount() == 0)
        onClick->AddListener(callback);
}

void UIHelper::AddClickTriggerIfMissing(OrvexEngine::GameObject* target,
                                        OrvexEngine::EventSystems::EventTriggerType eventId, EventCallback* callback)
{
    // Any existing trigger counts, whatever events it handles, so a second call with another
    // eventId adds nothing.
    if (OrvexEngine::Object::op_Inequality(Moxtar::NotNull(target)->GetComponent<EventTrigger>(), nullptr))
        return;
    auto* entry = Moxtar::New<EventTrigger::Entry>();
    entry->eventID = eventId;
    entry->callback->AddListener(callback);
    target->AddComponent<EventTrigger>()->get_triggers()->Add(entry);
}

namespace
{
const auto s_UIHelper = Moxtar::ClassBuilder<UIHelper>(kGameAssemblyName, "", "UIHelper");
} // namespace
} // namespace Game
