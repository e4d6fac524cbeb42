/*
 * Drives one training row from binding to purchase. Create attaches the component, connects its
 * widgets and listens to both buttons; Setup must then supply a table row before Refresh or a
 * train click can work. Refresh rebuilds the texts from record, the fixed table data, and entry,
 * the player's progress, so it has to run again whenever the level changes. A train click passes
 * through RuntimeData::Train, which changes that same entry, then tells the owner and redraws. A
 * click on the row itself just passes the control to the owner.
 */
#include "Managed/Game/Controls/ControlTraining.h"

#include "Managed/Game/Controls/ControlSupport.h"
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Windows/WndHandbillEvent.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Resources.h"

namespace Game
{
Moxtar::Class* ControlTraining::TrainingEvent::BuildClass()
{
    return BuildRowEventClass<TrainingEvent, ControlTraining>("TrainingEvent");
}

ControlTraining* ControlTraining::Create(OrvexEngine::GameObject* row, TrainingEvent* first, TrainingEvent* trained,
                                         TrainingEvent* selected)
{
    // Pairs each widget field with the name of the child it is found by, so a child renamed in the
    // prefab needs the same change in the header's constants. The row's own button is missing here
    // because it sits on the row object, not on a child.
    static constexpr ChildWidget<ControlTraining> kWidgets[] = {
        Widget<&ControlTraining::nameText>(kNameText),
        Widget<&ControlTraining::descriptionText>(kDescriptionText),
        Widget<&ControlTraining::iconImage>(kIconImage),
        Widget<&ControlTraining::levelText>(kLevelText),
        Widget<&ControlTraining::costText>(kCostText),
        Widget<&ControlTraining::itemText>(kItemText),
        Widget<&ControlTraining::perkText1>(kPerkTexts[0]),
        Widget<&ControlTraining::perkText2>(kPerkTexts[1]),
        Widget<&ControlTraining::perkText3>(kPerkTexts[2]),
        Widget<&ControlTraining::trainButton>(kTrainButton),
        Widget<&ControlTraining::setupHiddenImage>(kSetupHiddenImage),
    };
    ControlTraining* control = Moxtar::NotNull(row)->AddComponent<ControlTraining>();
    control->FirstEvent = first;
    control->Trained = trained;
    control->Selected = selected;
    BindChildWidgets(control, row, kWidgets);
    control->rowButton = row->GetComponent<OrvexEngine::UI::Button>();
    // Wired in code whatever the prefab wired.
    using OrvexEngine::Events::ListenerAction;
    // The listeners come after BindChildWidgets because trainButton is one of the fields it fills.
    // They are added here and not in Setup, so a row can be set up again for another course
    // without one click training twice.
    Moxtar::NotNull(control->trainButton)
        ->get_onClick()
        ->AddListener(ListenerAction<>::Create<&ControlTraining::OnTrain>(control));
    Moxtar::NotNull(control->rowButton)
        ->get_onClick()
        ->AddListener(ListenerAction<>::Create<&ControlTraining::OnSelect>(control));
    return control;
}

void ControlTraining::Setup(TrainingRow* row)
{
    record = Moxtar::NotNull(row);
    // The entry is looked up once and kept, so later level changes show up through the same
    // pointer. A player without an entry for this course leaves it null, which Refresh does not
    // accept.
    entry = FindById(CurrentPlayer()->trainings, row->id);
    Moxtar::NotNull(nameText)->set_text(row->name);
    Moxtar::NotNull(descriptionText)->set_text(row->description);
    Moxtar::NotNull(setupHiddenImage)->get_gameObject()->SetActive(false);
    Moxtar::NotNull(iconImage)->set_sprite(OrvexEngine::Resources::Load<OrvexEngine::Sprite>(row->iconPath));
    // Comes last because Refresh reads both record and entry.
    Refresh();
}

int32_t ControlTraining::GetCost(TrainingRow* row, int32_t level)
{
    // Needs no control, just a table row and a level. It yields 32 bits, while Refresh and
    // RuntimeData::Train put the same growth formula into 64 bits.
    return TruncateToInt(GenericHelper::GrowthValue(level, float(Moxtar::NotNull(row)->costBase), row->costGrowth));
}

void ControlTraining::Refresh()
{
    // The loop below reads perk positions 0 to 2, so a course listing two perks stops here with
    // its level, cost, item and perk texts unchanged. A course with more than three passes, and
    // the extra ones are not shown.
    if (Moxtar::NotNull(record->perkIds)->get_Count() < kPerkCount)
    {
        OrvexEngine::Debug::LogError(Moxtar::NewString(kTooFewPerksText));
        return;
    }
    const int32_t level = Moxtar::NotNull(entry)->level;
    // The same formula and inputs as in RuntimeData::Train, so the price on the row is the price
    // charged. Change both together.
    const int64_t cost = TruncateToLong(GenericHelper::GrowthValue(level, float(record->costBase), record->costGrowth));
    Moxtar::NotNull(costText)->set_text(FormatText(u"{0}", cost));
    Moxtar::NotNull(levelText)->set_text(FormatText(ControlTexts::kCountFormat, level));
    OrvexEngine::UI::Text* perkTexts[kPerkCount] = {perkText1, perkText2, perkText3};
    for (int32_t i = 0; i < kPerkCount; ++i)
        Moxtar::NotNull(perkTexts[i])
            ->set_text(Moxtar::NotNull(FindById(Tables()->perks, (*record->perkIds)[i]))->name);
    ItemRow* item = Moxtar::NotNull(FindById(Tables()->items, record->itemKind));
    Moxtar::NotNull(itemText)->set_text(FormatText(kItemFormat, item->name, 1));
    // Overwrites the texts set above instead of branching earlier, so the perk names still appear
    // on a finished course. The cost goes blank because no further level can be bought.
    if (level >= LevelCap())
    {
        levelText->set_text(FormatText(ControlTexts::kCountFormat, Moxtar::NewString(kMaxLevelText)));
        costText->set_text(u""_s);
        itemText->set_text(Moxtar::NewString(kMaxLevelItemText));
    }
}

void ControlTraining::OnTrain()
{
    // RuntimeData::Train charges without testing the cap first, so a finished course has to be
    // stopped here.
    if (Moxtar::NotNull(entry)->level >= LevelCap())
        return;
    EventRecord* events = Moxtar::NotNull(CurrentPlayer()->events);
    // Train refuses for one reason, too little money, and changes nothing when it does. That is
    // why a refusal leads straight to the money offer and skips the event count, the callback and
    // the redraw.
    if (!RuntimeData::Train(record->id))
    {
        PlayGameSound(GameAssets::SoundDenied);
        OfferReward(events->moneyOfferTime, AdManager::kMoneyReward, ADVideoWindow::kMoneyOffer,
                    ControlTexts::kNoMoneyTitle, ControlTexts::kNoMoneyText);
        return;
    }
    if (events->TrainingEventTick())
    {
        events->CountEvent();
        WndHandbillEvent::Show();
    }
    // The owner is told while the row still shows the old texts, but entry already holds the new
    // level. The redraw follows the callback, so it also picks up anything the callback changed in
    // that entry.
    Moxtar::NotNull(Trained)->Invoke(this);
    Refresh();
    PlayGameSound(GameAssets::SoundUpgrade);
}

void ControlTraining::OnSelect()
{
    // Passes the whole control, so the owner can read its record and entry. Selecting changes
    // nothing in the row.
    Moxtar::NotNull(Selected)->Invoke(this);
}

namespace
{
// Runs during static initialization. The fields are flagged private here although the C++ class
// declares them public, and the nested TrainingEvent is described by its own BuildClass instead.
const auto s_ControlTraining = Moxtar::ClassBuilder<ControlTraining>(kGameAssemblyName, "", "ControlTraining")
                                   .Parent<OrvexEngine::MoxtarBehaviour>()
                                   .Field("record", &ControlTraining::record, Moxtar::kFieldPrivate)
                                   .Field("entry", &ControlTraining::entry, Moxtar::kFieldPrivate)
                                   .Field("FirstEvent", &ControlTraining::FirstEvent, Moxtar::kFieldPrivate)
                                   .Field("Trained", &ControlTraining::Trained, Moxtar::kFieldPrivate)
                                   .Field("Selected", &ControlTraining::Selected, Moxtar::kFieldPrivate)
                                   .Field("nameText", &ControlTraining::nameText, Moxtar::kFieldPrivate)
                                   .Field("descriptionText", &ControlTraining::descriptionText, Moxtar::kFieldPrivate)
                                   .Field("iconImage", &ControlTraining::iconImage, Moxtar::kFieldPrivate)
                                   .Field("levelText", &ControlTraining::levelText, Moxtar::kFieldPrivate)
                                   .Field("costText", &ControlTraining::costText, Moxtar::kFieldPrivate)
                                   .Field("itemText", &ControlTraining::itemText, Moxtar::kFieldPrivate)
                                   .Field("perkText1", &ControlTraining::perkText1, Moxtar::kFieldPrivate)
                                   .Field("perkText2", &ControlTraining::perkText2, Moxtar::kFieldPrivate)
                                   .Field("perkText3", &ControlTraining::perkText3, Moxtar::kFieldPrivate)
                                   .Field("trainButton", &ControlTraining::trainButton, Moxtar::kFieldPrivate)
                                   .Field("rowButton", &ControlTraining::rowButton, Moxtar::kFieldPrivate)
                                   .Field("setupHiddenImage", &ControlTraining::setupHiddenImage, Moxtar::kFieldPrivate)
                                   .Method<&ControlTraining::Create>("Create")
                                   .Method<&ControlTraining::Setup>("Setup")
                                   .Method<&ControlTraining::Refresh>("Refresh")
                                   .Method<&ControlTraining::OnTrain>("OnTrain")
                                   .Method<&ControlTraining::OnSelect>("OnSelect")
                                   .Method<&ControlTraining::GetCost>("GetCost");
} // namespace
} // namespace Game
