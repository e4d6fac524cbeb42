#pragma once

// The push button: raises its click event when tapped or clicked with the
// primary pointer button, or submitted from the keyboard or pad, which also
// flashes the pressed look for the fade time.

#include "Managed/OrvexEngine.UI/Controls/Selectable.h"
#include "Managed/OrvexEngine/Events/ListenerEvent.h"

namespace OrvexEngine::UI
{
class Button : public Selectable, public EventSystems::IPointerClickHandler, public EventSystems::ISubmitHandler
{
public:
    class ButtonClickedEvent : public Events::ListenerEvent<>
    {
    };

    void _ctor();

    ButtonClickedEvent* get_onClick() { return m_OnClick; }
    void set_onClick(ButtonClickedEvent* value) { m_OnClick = value; }

    void OnPointerClick(PointerEventData* eventData) override;
    void OnSubmit(BaseEventData* eventData) override;
    // Shows the stored state again once the fade time has passed on
    // unscaled time.
    System::Collections::IEnumerator* OnFinishSubmit();

    ButtonClickedEvent* m_OnClick;

private:
    // Raises the click event while the button is active and usable.
    void Press();
};
} // namespace OrvexEngine::UI
