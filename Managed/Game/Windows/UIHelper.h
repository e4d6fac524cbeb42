#pragma once

// Wiring of code onto the prefabs' buttons and touch areas, left alone where
// the prefab wired them itself.

#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/EventSystem/EventTrigger.h"

namespace Game
{
// Stand-in: the button binding and click trigger of the shared game UI, as
// far as the windows use them.
class UIHelper : public System::Object
{
public:
    using ClickCallback = OrvexEngine::Events::ListenerAction<>;
    using EventCallback = OrvexEngine::Events::ListenerAction<OrvexEngine::EventSystems::BaseEventData*>;

    // Adds the callback to the click event unless the prefab gave the event
    // a listener of its own.
    static void BindButtonClickIfUnbound(OrvexEngine::UI::Button* button, ClickCallback* callback);
    // Unless the target carries an event trigger already, gives it one whose
    // one entry passes events of `eventId` to the callback.
    static void AddClickTriggerIfMissing(OrvexEngine::GameObject* target,
                                         OrvexEngine::EventSystems::EventTriggerType eventId, EventCallback* callback);
};
} // namespace Game
