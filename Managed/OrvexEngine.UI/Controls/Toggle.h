#pragma once

// An on/off control: a click or a submit flips it, its check-mark graphic
// fades in or out, and its event hears the new state. Toggles of one group
// are on one at a time.

#include "Managed/OrvexEngine.UI/Controls/PassiveCanvasElement.h"
#include "Managed/OrvexEngine.UI/Controls/Selectable.h"
#include "Managed/OrvexEngine/Events/ListenerEvent.h"

namespace OrvexEngine::UI
{
class ToggleGroup;

class Toggle : public Selectable,
               public EventSystems::IPointerClickHandler,
               public EventSystems::ISubmitHandler,
               public PassiveCanvasElement<Toggle>
{
public:
    enum class ToggleTransition : int32_t
    {
        None = 0,
        Fade = 1,
    };

    class ToggleEvent : public Events::ListenerEvent<bool>
    {
    };

    void _ctor();

    bool get_isOn() { return m_IsOn; }
    // Announces the new state.
    void set_isOn(bool value) { Set(value, true); }
    void Set(bool value) { Set(value, true); }
    // The group may keep the toggle on; the event hears the final state.
    void Set(bool value, bool sendCallback);
    ToggleGroup* get_group() { return m_Group; }
    // Moves the toggle to the group and shows its state at once.
    void set_group(ToggleGroup* value);
    void SetToggleGroup(ToggleGroup* newGroup, bool setMemberValue);
    // The check mark shown for the state, faded unless instant.
    void PlayEffect(bool instant);
    // Flips the state while the toggle can be used.
    void InternalToggle();

    void OnPointerClick(PointerEventData* eventData) override;
    void OnSubmit(BaseEventData* eventData) override;

    using Selectable::get_transform;
    using Selectable::IsDestroyed;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override { PlayEffect(true); }
    // An animation may have written the state: it goes through Set.
    void OnDidApplyAnimationProperties() override;

    ToggleTransition toggleTransition;
    Graphic* graphic;
    ToggleGroup* m_Group;
    ToggleEvent* onValueChanged;
    bool m_IsOn;
};
} // namespace OrvexEngine::UI
