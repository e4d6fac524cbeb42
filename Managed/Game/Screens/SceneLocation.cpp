/*
 * Runs the screen that lists the street's locations and stores the player's choice. OnEnter
 * collects the buttons and finds the row of the stored location, then hooks up the handlers, so
 * BindChildren has to run before anything else touches the bound fields. A tap takes its id from
 * the button's name, writes it to the status, looks up the row in currentRow and lets ShowPicture
 * draw it. OnExit works on the same button list to take the handlers off again, which keeps each
 * enter and exit a matched pair.
 */
#include "Managed/Game/Screens/SceneLocation.h"

#include "Managed/Game/Data/GameConstants.h"
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Misc/ResManager.h"
#include "Managed/Game/Screens/ScreenSupport.h"

#include <algorithm>

namespace Game
{
using OrvexEngine::GameObject;
using OrvexEngine::Object;
using OrvexEngine::EventSystems::BaseEventData;
using OrvexEngine::EventSystems::EventTrigger;
using OrvexEngine::UI::Button;

void SceneLocation::_ctor()
{
    // Made once for the object's life; BindChildren only clears and refills it.
    locationButtons = List<Button*>::New();
}

void SceneLocation::BindChildren()
{
    // Binding runs on every enter. Without the clear, a second enter would list each button twice,
    // and the loop in OnEnter would then give each one two triggers.
    locationButtons->Clear();
    System::String* prefix = Moxtar::NewString(kLocationButtonPrefix);
    ForEachChild(root, [this, prefix](GameObject* child) {
        if (child->get_name()->StartsWith(prefix))
        {
            if (Button* button = child->GetComponent<Button>())
                locationButtons->Add(button);
            // A child with the prefix is finished with here even when it has no Button component,
            // so it is never tried against the fixed names below.
            return;
        }
        // The chain stops at the first call that returns true, so one child fills at most one of
        // these fields.
        BindChild(child, kBackButtonName, backButton) || BindChild(child, kCloseButtonName, closeButton) ||
            BindChild(child, kCaptionLabelName, captionLabel) ||
            BindChild(child, kLocationPictureName, locationPicture);
    });
    // By whole name: a name ending in 10 comes before the same name ending in 2.
    std::stable_sort(locationButtons->begin(), locationButtons->end(), [](Button* a, Button* b) {
        return System::String::CompareOrdinal(a->get_name(), b->get_name()) < 0;
    });
}

void SceneLocation::OnEnter()
{
    Show(true);
    BindChildren();
    currentRow = FindById(Tables()->locations, Status()->currentLocation);
    // One entry serves every button: the selected button tells which was tapped.
    EventTrigger::Entry* click = NewTriggerEntry(
        OrvexEngine::EventSystems::EventTriggerType::PointerClick,
        OrvexEngine::Events::ListenerAction<BaseEventData*>::Create<&SceneLocation::OnLocationClicked>(this));
    for (Button* button : *locationButtons)
    {
        // Each trigger gets a list of its own around the shared entry, so clearing one button's
        // list in OnExit leaves the others as they are.
        auto* entries = EventTrigger::EntryList::New();
        entries->Add(click);
        button->get_gameObject()->AddComponent<EventTrigger>()->set_triggers(entries);
    }
    // Both buttons do the same thing, and both must exist in the prefab.
    for (Button* button : {backButton, closeButton})
        Moxtar::NotNull(button)->get_onClick()->AddListener(
            OrvexEngine::Events::ListenerAction<>::Create<&SceneLocation::OnBack>(this));
    captionLabel->set_text(GameText::LocationCaption());
    ShowPicture();
}

void SceneLocation::ShowPicture()
{
    // A location without a row (an older or altered save) keeps the picture shown.
    if (currentRow != nullptr)
        locationPicture->set_sprite(ResManager::Load<OrvexEngine::Sprite>(currentRow->imagePath));
}

int32_t SceneLocation::LocationIdOf(System::String* buttonName)
{
    // The id follows the last separator, so the name before it may hold
    // separators of its own; the helper parses what follows the first one.
    const size_t last = Moxtar::NotNull(buttonName)->View().rfind(kIdSeparator);
    // Cuts from the separator itself, not after it, because the helper looks for one. For
    // Location_12 the last separator is at index 8, the cut gives _12 and the result is 12. For
    // Location_Old_3 the cut is at index 12 and the result is 3. Bound buttons have a separator,
    // as the prefix ends in one.
    System::String* idPart = last == std::u16string_view::npos ? buttonName : buttonName->Substring(int32_t(last));
    return GenericHelper::ParseIntAfter(idPart, kIdSeparator);
}

void SceneLocation::OnLocationClicked(BaseEventData* eventData)
{
    GameObject* tapped = Moxtar::NotNull(eventData)->get_selectedObject();
    // The event can arrive with no selected object, and then the stored location stays as it was.
    if (tapped == nullptr)
        return;
    const int32_t id = LocationIdOf(tapped->get_name());
    // The id is stored before the row lookup and does not depend on it. If no row has the id,
    // currentRow becomes null and ShowPicture leaves the old picture up.
    Status()->currentLocation = id;
    currentRow = FindById(Tables()->locations, id);
    ShowPicture();
}

void SceneLocation::OnBack()
{
    Moxtar::NotNull(SceneMain::get_Instance())->OpenStreet();
}

void SceneLocation::OnExit()
{
    Show(false);
    for (Button* button : *locationButtons)
    {
        EventTrigger* trigger = Moxtar::NotNull(button->GetComponent<EventTrigger>());
        // Emptying the list first means the trigger has nothing left to call, even if the
        // destroyed component lives on for a moment.
        trigger->get_triggers()->Clear();
        Object::Destroy(trigger);
    }
    // Drops every listener added from code on these two buttons. Without this, the next enter
    // would add OnBack a second time and one tap would run it twice.
    backButton->get_onClick()->RemoveAllListeners();
    closeButton->get_onClick()->RemoveAllListeners();
}

namespace
{
// The constructor is listed because it allocates locationButtons, which BindChildren uses without
// a null check.
const auto s_SceneLocation = Moxtar::ClassBuilder<SceneLocation>(kGameAssemblyName, "", "SceneLocation")
                                 .Parent<SceneState>()
                                 .Field("locationButtons", &SceneLocation::locationButtons, Moxtar::kFieldPrivate)
                                 .Field("backButton", &SceneLocation::backButton, Moxtar::kFieldPrivate)
                                 .Field("closeButton", &SceneLocation::closeButton, Moxtar::kFieldPrivate)
                                 .Field("captionLabel", &SceneLocation::captionLabel, Moxtar::kFieldPrivate)
                                 .Field("locationPicture", &SceneLocation::locationPicture, Moxtar::kFieldPrivate)
                                 .Field("currentRow", &SceneLocation::currentRow, Moxtar::kFieldPrivate)
                                 .Constructor<&SceneLocation::_ctor>()
                                 .Method<&SceneLocation::OnLocationClicked>("OnLocationClicked")
                                 .Method<&SceneLocation::OnBack>("OnBack");
} // namespace
} // namespace Game
