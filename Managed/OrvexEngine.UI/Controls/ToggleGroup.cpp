/*
 * Holds the list of registered toggles and enforces exclusivity by calling back into them. A
 * toggle registers itself, and when it is switched on it calls NotifyToggleOn, which switches the
 * others off through their own setters. The rule that one stays on is applied in Toggle::Set,
 * which asks AnyTogglesOn and the switch-off setting.
 */
#include "Managed/OrvexEngine.UI/Controls/ToggleGroup.h"

#include "Managed/OrvexEngine.UI/Controls/Toggle.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Platform/Moxtar/Format.h"

namespace OrvexEngine::UI
{
namespace
{
const auto s_ToggleGroup = Moxtar::ClassBuilder<ToggleGroup>(kUIAssemblyName, kUINamespace, "ToggleGroup")
                               .Parent<EventSystems::UIBehaviour>()
                               .Attribute<ComponentMenuAttribute>([]() -> System::Object* {
                                   return Moxtar::New<ComponentMenuAttribute>(u"UI/Toggle Group"_s, 32);
                               })
                               .Field("m_AllowSwitchOff", &ToggleGroup::m_AllowSwitchOff, Moxtar::kFieldPrivate)
                               .FieldAttribute<SerializeField>()
                               .Field("m_Toggles", &ToggleGroup::m_Toggles, Moxtar::kFieldPrivate)
                               .Constructor<&ToggleGroup::_ctor>()
                               .Method<&ToggleGroup::SetAllTogglesOff>("SetAllTogglesOff")
                               .Method<&ToggleGroup::AnyTogglesOn>("AnyTogglesOn");
} // namespace

void ToggleGroup::_ctor()
{
    m_Toggles = System::Collections::Generic::List<Toggle*>::New();
    EventSystems::UIBehaviour::_ctor();
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle)
{
    if (toggle == nullptr || !m_Toggles->Contains(toggle))
        Moxtar::Throw<System::ArgumentException>(
            Moxtar::Format(u"Toggle {0} is not part of ToggleGroup {1}"_s, toggle, this));
    for (int32_t i = 0; i < m_Toggles->get_Count(); ++i)
    {
        Toggle* member = (*m_Toggles)[i];
        // The setter runs the member's own effect and event. The notifying toggle must already be
        // on, or a member being switched off could find none on and turn itself back on.
        if (member != toggle)
            member->set_isOn(false);
    }
}

void ToggleGroup::UnregisterToggle(Toggle* toggle)
{
    m_Toggles->Remove(toggle);
}

void ToggleGroup::RegisterToggle(Toggle* toggle)
{
    // The list itself accepts duplicates, and UnregisterToggle makes a single Remove call, so a
    // toggle must be entered once.
    if (!m_Toggles->Contains(toggle))
        m_Toggles->Add(toggle);
}

bool ToggleGroup::AnyTogglesOn()
{
    for (int32_t i = 0; i < m_Toggles->get_Count(); ++i)
        if ((*m_Toggles)[i]->get_isOn())
            return true;
    return false;
}

System::Collections::IEnumerator* ToggleGroup::ActiveToggles()
{
    for (int32_t i = 0; i < m_Toggles->get_Count(); ++i)
    {
        Toggle* toggle = (*m_Toggles)[i];
        // The state is read when the walk reaches the toggle, so one switched off between two
        // steps is not yielded.
        if (toggle->get_isOn())
            co_yield toggle;
    }
}

void ToggleGroup::SetAllTogglesOff()
{
    const bool oldAllowSwitchOff = m_AllowSwitchOff;
    // Without this, the last member that is on would find no other on and switching off forbidden,
    // and Toggle::Set would turn it back on.
    m_AllowSwitchOff = true;
    for (int32_t i = 0; i < m_Toggles->get_Count(); ++i)
        (*m_Toggles)[i]->set_isOn(false);
    m_AllowSwitchOff = oldAllowSwitchOff;
}
} // namespace OrvexEngine::UI
