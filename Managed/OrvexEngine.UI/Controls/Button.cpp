/*
 * Turns a left click or a submit into one click event, raised through Press. A submit also shows
 * the pressed look and starts a coroutine that goes back to the stored state after the fade time.
 */
#include "Managed/OrvexEngine.UI/Controls/Button.h"

#include "Managed/OrvexEngine.UI/Utility/FormerName.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/Values/Input.h"

namespace OrvexEngine::UI
{
namespace
{
const auto s_ButtonClickedEvent =
    Moxtar::ClassBuilder<Button::ButtonClickedEvent>(kUIAssemblyName, kUINamespace, "ButtonClickedEvent")
        .Parent<Events::ListenerEvent<>>()
        .Flags(Moxtar::kClassSerializable)
        .DeclaredIn<Button>();
const auto s_Button = Moxtar::ClassBuilder<Button>(kUIAssemblyName, kUINamespace, "Button")
                          .Parent<Selectable>()
                          .Implements<EventSystems::IPointerClickHandler>()
                          .Implements<EventSystems::ISubmitHandler>()
                          .Attribute<ComponentMenuAttribute>([]() -> System::Object* {
                              return Moxtar::New<ComponentMenuAttribute>(u"UI/Button"_s, 30);
                          })
                          .Field("m_OnClick", &Button::m_OnClick, Moxtar::kFieldPrivate)
                          .FieldAttribute<SerializeField>()
                          .Constructor<&Button::_ctor>()
                          .Method<&Button::get_onClick>("get_onClick")
                          .Method<&Button::set_onClick>("set_onClick")
                          .Method<&Button::OnPointerClick>("OnPointerClick")
                          .Method<&Button::OnSubmit>("OnSubmit")
                          .Method<&Button::OnFinishSubmit>("OnFinishSubmit");
const bool s_ButtonFormerNames = AddFormerName<"onClick">(s_Button.Get(), "m_OnClick");
} // namespace

void Button::_ctor()
{
    // Press invokes the event without a branch for null, so one has to exist from construction on.
    m_OnClick = Moxtar::New<ButtonClickedEvent>();
    Selectable::_ctor();
}

void Button::Press()
{
    if (!IsActive() || !IsInteractable())
        return;
    Moxtar::NotNull(m_OnClick)->Invoke();
}

void Button::OnPointerClick(PointerEventData* eventData)
{
    if (eventData->button != PointerEventData::InputButton::Left)
        return;
    Press();
}

void Button::OnSubmit(BaseEventData*)
{
    Press();
    // A listener may have switched the button off.
    if (!IsActive() || !IsInteractable())
        return;
    // Only the look changes here: the stored selection state is what OnFinishSubmit goes back to.
    DoStateTransition(SelectionState::Pressed, false);
    StartCoroutine(OnFinishSubmit());
}

// Reads the fade time once, so a later change of colours does not affect a running wait. With a
// fade of 0.1 and frames of 0.03 it yields four times, as 0.09 is still below 0.1; a fade of 0
// skips the loop.
System::Collections::IEnumerator* Button::OnFinishSubmit()
{
    const float fadeTime = m_Colors.get_fadeDuration();
    float elapsedTime = 0.0f;
    while (elapsedTime < fadeTime)
    {
        elapsedTime += Time::get_unscaledDeltaTime();
        co_yield nullptr;
    }
    // The state is read after the wait, so a selection change made meanwhile is the one shown.
    DoStateTransition(m_CurrentSelectionState, false);
}
} // namespace OrvexEngine::UI
