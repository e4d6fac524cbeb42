#pragma once

// Links toggles so that at most one is on and, unless switching off is
// allowed, one stays on.

#include "Managed/OrvexEngine.UI/EventSystem/UIBehaviour.h"
#include "Platform/Moxtar/Collections.h"

namespace OrvexEngine::UI
{
class Toggle;

class ToggleGroup : public EventSystems::UIBehaviour
{
public:
    void _ctor();

    bool get_allowSwitchOff() { return m_AllowSwitchOff; }
    void set_allowSwitchOff(bool value) { m_AllowSwitchOff = value; }

    // Switches every other member off; raises ArgumentException for a toggle
    // that is not a member.
    void NotifyToggleOn(Toggle* toggle);
    void UnregisterToggle(Toggle* toggle);
    void RegisterToggle(Toggle* toggle);
    bool AnyTogglesOn();
    // The members that are on, found as the sequence is walked.
    System::Collections::IEnumerator* ActiveToggles();
    // Every member off, whatever the switch-off setting, which is kept.
    void SetAllTogglesOff();

    bool m_AllowSwitchOff;
    System::Collections::Generic::List<Toggle*>* m_Toggles;
};
} // namespace OrvexEngine::UI
