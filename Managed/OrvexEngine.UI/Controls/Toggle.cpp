/*
 * Keeps an on/off state in step with a check-mark graphic, an optional group and a change event.
 * Accepted clicks, submits and property writes go through Set, which stores the value, lets the
 * group override it, updates the graphic and then raises the event. Membership follows activity:
 * enabling registers the toggle with m_Group, while disabling unregisters it but leaves m_Group
 * stored. A group answers a switched-on toggle by calling set_isOn(false) on the others, so Set on
 * one toggle can run Set on another.
 */
#include "Managed/OrvexEngine.UI/Controls/Toggle.h"

#include "Managed/OrvexEngine.UI/Controls/ToggleGroup.h"
#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"
#include "Managed/OrvexEngine.UI/Utility/FieldTooltip.h"
#include "Managed/OrvexEngine.UI/Utility/FormerName.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/Values/Mathf.h"

namespace OrvexEngine::UI
{
namespace
{
// How long the check mark fades in or out.
constexpr float kCheckMarkFadeTime = 0.1f;

const auto s_ToggleTransition =
    Moxtar::ClassBuilder<Toggle::ToggleTransition>(kUIAssemblyName, kUINamespace, "ToggleTransition")
        .DeclaredIn<Toggle>();
const auto s_ToggleEvent = Moxtar::ClassBuilder<Toggle::ToggleEvent>(kUIAssemblyName, kUINamespace, "ToggleEvent")
                               .Parent<Events::ListenerEvent<bool>>()
                               .Flags(Moxtar::kClassSerializable)
                               .DeclaredIn<Toggle>();
// Set is overloaded, so each static_cast picks the signature to register; a bare &Toggle::Set
// would be ambiguous.
const auto s_Toggle = Moxtar::ClassBuilder<Toggle>(kUIAssemblyName, kUINamespace, "Toggle")
                          .Parent<Selectable>()
                          .Implements<EventSystems::IPointerClickHandler>()
                          .Implements<EventSystems::ISubmitHandler>()
                          .Implements<ICanvasElement>()
                          .Attribute<ComponentMenuAttribute>([]() -> System::Object* {
                              return Moxtar::New<ComponentMenuAttribute>(u"UI/Toggle"_s, 31);
                          })
                          .Field("toggleTransition", &Toggle::toggleTransition)
                          .Field("graphic", &Toggle::graphic)
                          .Field("m_Group", &Toggle::m_Group, Moxtar::kFieldPrivate)
                          .FieldAttribute<SerializeField>()
                          .Field("onValueChanged", &Toggle::onValueChanged)
                          .Field("m_IsOn", &Toggle::m_IsOn, Moxtar::kFieldPrivate)
                          .FieldAttribute<SerializeField>()
                          .FieldAttribute<FieldTooltipAttribute>(&NewFieldTooltip<"Is the toggle currently on or off?">)
                          .Constructor<&Toggle::_ctor>()
                          .Method<&Toggle::get_isOn>("get_isOn")
                          .Method<&Toggle::set_isOn>("set_isOn")
                          .Method<static_cast<void (Toggle::*)(bool)>(&Toggle::Set)>("Set")
                          .Method<static_cast<void (Toggle::*)(bool, bool)>(&Toggle::Set)>("Set")
                          .Method<&Toggle::get_group>("get_group")
                          .Method<&Toggle::set_group>("set_group");
const bool s_ToggleFormerNames = AddFormerName<"m_IsActive">(s_Toggle.Get(), "m_IsOn");
} // namespace

void Toggle::_ctor()
{
    toggleTransition = ToggleTransition::Fade;
    onValueChanged = Moxtar::New<ToggleEvent>();
    Selectable::_ctor();
}

void Toggle::Set(bool value, bool sendCallback)
{
    // An unchanged value causes no effect and no event. This also ends the round trip through the
    // group, whose set_isOn(false) reaches members that are already off.
    if (m_IsOn == value)
        return;
    m_IsOn = value;
    // An inactive toggle is out of its group's reach.
    if (OrvexEngine::Object::op_Inequality(m_Group, nullptr) && IsActive() &&
        (m_IsOn || (!m_Group->AnyTogglesOn() && !m_Group->get_allowSwitchOff())))
    {
        // Changes the value only when the last toggle that is on was switched off and the group
        // forbids that: Set(false, true) then raises the event with true. It must precede
        // NotifyToggleOn, because the other members stay off only if they find a toggle that is
        // on.
        m_IsOn = true;
        m_Group->NotifyToggleOn(this);
    }
    PlayEffect(toggleTransition == ToggleTransition::None);
    if (sendCallback)
        Moxtar::NotNull(onValueChanged)->Invoke(m_IsOn);
}

void Toggle::set_group(ToggleGroup* value)
{
    SetToggleGroup(value, true);
    PlayEffect(true);
}

// With setMemberValue false the stored group stays: OnDisable passes null to leave the group
// without forgetting it, and OnEnable passes m_Group to join it again.
void Toggle::SetToggleGroup(ToggleGroup* newGroup, bool setMemberValue)
{
    ToggleGroup* oldGroup = m_Group;
    if (OrvexEngine::Object::op_Inequality(m_Group, nullptr))
        m_Group->UnregisterToggle(this);
    if (setMemberValue)
        m_Group = newGroup;
    if (OrvexEngine::Object::op_Inequality(m_Group, nullptr) && IsActive())
        m_Group->RegisterToggle(this);
    // Registration has to come first, as NotifyToggleOn throws for a toggle that is not a member.
    // OnEnable passes the group already stored, so enabling does not switch the other members off
    // here.
    if (OrvexEngine::Object::op_Inequality(newGroup, nullptr) &&
        OrvexEngine::Object::op_Inequality(newGroup, oldGroup) && m_IsOn && IsActive())
        Moxtar::NotNull(m_Group)->NotifyToggleOn(this);
}

void Toggle::PlayEffect(bool instant)
{
    if (OrvexEngine::Object::op_Equality(graphic, nullptr))
        return;
    graphic->CrossFadeAlpha(m_IsOn ? 1.0f : 0.0f, instant ? 0.0f : kCheckMarkFadeTime, true);
}

void Toggle::InternalToggle()
{
    // Guards clicks and submits only; set_isOn and Set also change a toggle that is inactive or
    // not interactable.
    if (!IsActive() || !IsInteractable())
        return;
    Set(!m_IsOn, true);
}

void Toggle::OnPointerClick(PointerEventData* eventData)
{
    if (eventData->button != PointerEventData::InputButton::Left)
        return;
    InternalToggle();
}

void Toggle::OnSubmit(BaseEventData*)
{
    InternalToggle();
}

void Toggle::OnEnable()
{
    Selectable::OnEnable();
    SetToggleGroup(m_Group, false);
    PlayEffect(true);
}

void Toggle::OnDisable()
{
    SetToggleGroup(nullptr, false);
    Selectable::OnDisable();
}

void Toggle::OnDidApplyAnimationProperties()
{
    if (OrvexEngine::Object::op_Inequality(graphic, nullptr))
    {
        const bool shown = !Mathf::Approximately(graphic->get_canvasRenderer()->GetColor().a, 0.0f);
        if (m_IsOn != shown)
        {
            // Here m_IsOn has changed while the graphic's alpha still shows the earlier state.
            // With alpha 0 and m_IsOn true, shown is false: the field goes back to false, and
            // Set(true, true) sees a real change. Without this step back Set would return early,
            // with no group check, fade or event.
            m_IsOn = shown;
            Set(!shown, true);
        }
    }
    Selectable::OnDidApplyAnimationProperties();
}
} // namespace OrvexEngine::UI
