/*
 * Runs a dorm row through its upgrade cycle. Attach binds widgets and the click, SetDorm ties the
 * row to a table record and the player's entry, and Refresh draws whichever state that entry is
 * in. OnClick starts an upgrade when the item is idle and its requirement is met; Tick then drives
 * ShowProgress, which finishes the upgrade once its time is up and draws the row again. State,
 * level and start time sit in the shared player entry, and durations are derived from it on each
 * call instead of being stored.
 */
#include "Managed/Game/Controls/ControlDorm.h"

#include "Managed/Game/Controls/ControlSupport.h"
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Screens/SceneDorm.h"
#include "Managed/OrvexEngine/Resources.h"
#include "Managed/OrvexEngine/Sprite.h"

#include <cmath>

namespace Game
{
namespace
{
// The perks that each shorten an upgrade by a fifth.
constexpr int32_t kFirstShorterUpgrades = 7;
constexpr int32_t kSecondShorterUpgrades = 8;
// Applied once per perk held, so both together leave 0.8 * 0.8 = 0.64 of the time.
constexpr float kShorterUpgrade = 0.8f;
} // namespace

Moxtar::Class* ControlDorm::DormEvent::BuildClass()
{
    return BuildRowEventClass<DormEvent, ControlDorm>("DormEvent");
}

// Adds the component, stores the callbacks and binds the children. The click is added here without
// a test for an earlier one, so a row should be attached once; a second listener would handle the
// same tap again.
ControlDorm* ControlDorm::Attach(OrvexEngine::GameObject* row, DormEvent* started, DormEvent* finished)
{
    static constexpr ChildWidget<ControlDorm> kWidgets[] = {
        Widget<&ControlDorm::nameText>(kNameText),
        Widget<&ControlDorm::iconImage>(kIconImage),
        Widget<&ControlDorm::descriptionText>(kDescriptionText),
        Widget<&ControlDorm::levelText>(kLevelText),
        Widget<&ControlDorm::valueText>(kValueText),
        Widget<&ControlDorm::statusText>(kStatusText),
        Widget<&ControlDorm::timeText>(kTimeText),
        Widget<&ControlDorm::progressImage>(kProgressImage),
        Widget<&ControlDorm::button>(kButton),
    };
    ControlDorm* control = Moxtar::NotNull(row)->AddComponent<ControlDorm>();
    control->Started = started;
    control->Finished = finished;
    control->rowObject = row;
    // Must precede the click wiring below, because this call fills in the button field.
    BindChildWidgets(control, row, kWidgets);
    // Wired in code whatever the prefab wired.
    Moxtar::NotNull(control->button)
        ->get_onClick()
        ->AddListener(OrvexEngine::Events::ListenerAction<>::Create<&ControlDorm::OnClick>(control));
    return control;
}

// Selects the item the row stands for and draws it. It may be called again with another record,
// since the click listener belongs to the row and reads the current one.
void ControlDorm::SetDorm(DormRow* row)
{
    record = Moxtar::NotNull(row);
    entry = FindById(CurrentPlayer()->dorm, row->id);
    Moxtar::NotNull(nameText)->set_text(row->name);
    Moxtar::NotNull(nameText)->set_enabled(true);
    Moxtar::NotNull(descriptionText)->set_text(row->description);
    Moxtar::NotNull(iconImage)->set_sprite(OrvexEngine::Resources::Load<OrvexEngine::Sprite>(row->iconPath));
    Refresh();
}

bool ControlDorm::CheckRequirement(int32_t& requiredId, int32_t& requiredLevel, DormEntry*& requiredEntry)
{
    // The outputs are set before anything can return, so a caller gets defined values for an item
    // without a requirement as well.
    requiredId = 0;
    requiredLevel = 0;
    requiredEntry = nullptr;
    // The empty map has to be handled before the first pair is read.
    if (Moxtar::NotNull(record->requirement)->get_Count() == 0)
        return true;
    Moxtar::Array<int32_t>* pair = GenericHelper::FirstPair(record->requirement);
    requiredId = (*pair)[0];
    requiredLevel = (*pair)[1];
    requiredEntry = Moxtar::NotNull(FindById(CurrentPlayer()->dorm, requiredId));
    // Reaching the level exactly is enough. For a requirement of item 4 at level 3, level 2 fails
    // and level 3 passes. The state is not looked at, so an item being upgraded counts with its
    // current level.
    return requiredEntry->level >= requiredLevel;
}

// Base 100, growth 1.5 and level 3 give 225; one perk makes it 180, both make it 144. As the value
// is not stored, a perk gained during an upgrade shortens the one already running.
int64_t ControlDorm::GetDuration()
{
    float duration =
        std::pow(record->durationGrowth, float(Moxtar::NotNull(entry)->level - 1)) * float(record->durationBase);
    if (RuntimeData::HasPerk(kFirstShorterUpgrades))
        duration *= kShorterUpgrade;
    if (RuntimeData::HasPerk(kSecondShorterUpgrades))
        duration *= kShorterUpgrade;
    // Truncated once, after both perks, so no fraction is lost between the two factors.
    return TruncateToLong(duration);
}

// Base 10 with growth 1.2 at level 3 gives 14.4, shown as 14. At level 0 the exponent is -1, so
// the base is divided by the growth.
int32_t ControlDorm::GetValue(DormRow* row, int32_t level)
{
    return TruncateToInt(std::pow(double(row->valueGrowth), double(level - 1)) * double(row->valueBase));
}

// The requirement decides what the value text says, the state decides the status, time and bar. A
// state other than the two handled leaves those three as they were.
void ControlDorm::Refresh()
{
    int32_t requiredId;
    int32_t requiredLevel;
    DormEntry* requiredEntry;
    const bool met = CheckRequirement(requiredId, requiredLevel, requiredEntry);
    Moxtar::NotNull(levelText)->set_text(FormatText(ControlTexts::kCountFormat, Moxtar::NotNull(entry)->level));
    if (met)
    {
        System::String* format = record->id == kStreetItem ? GameText::DormPriceKind1() : GameText::DormPriceOther();
        Moxtar::NotNull(valueText)->set_text(Moxtar::Format(format, GetValue(record, entry->level)));
    }
    else
    {
        // While the requirement is unmet, the value text names the required item and level in
        // place of the item's own value.
        DormRow* required = Moxtar::NotNull(FindById(Tables()->dorm, requiredId));
        Moxtar::NotNull(valueText)->set_text(
            Moxtar::Format(GameText::DormNameAndCount(), required->name, requiredLevel));
    }
    if (entry->state == kUpgrading)
    {
        Moxtar::NotNull(statusText)->set_text(Moxtar::Format(GameText::BusyWithName(), record->name));
        // Kept last in this branch: if the time is up, ShowProgress finishes the upgrade and calls
        // Refresh again, and nothing here may overwrite what that inner call wrote. The recursion
        // ends only because finishing takes the entry out of the upgrading state.
        ShowProgress();
    }
    else if (entry->state == kIdle)
    {
        Moxtar::NotNull(progressImage)->set_fillAmount(0.0f);
        Moxtar::NotNull(statusText)
            ->set_text(met ? Moxtar::Format(GameText::DormUnlockedWithText(), record->name) : GameText::IdleNotReady());
        // While idle, the time text shows the full duration of the next upgrade.
        Moxtar::NotNull(timeText)->set_text(GenericHelper::FormatDuration(GetDuration(), true));
    }
}

void ControlDorm::ShowProgress()
{
    // A true result means the upgrade is still running and the widgets are up to date; only false
    // leads on to the finish.
    if (ShowTaskProgress(entry->startTime, GetDuration(), progressImage, timeText))
        return;
    // The model is updated before anyone is told, so Finished handlers already see the finished
    // upgrade. The row's own texts follow after them.
    RuntimeData::FinishDormUpgrade(record->id);
    RefreshHub();
    Moxtar::NotNull(Finished)->Invoke(this);
    Refresh();
    // An upgrade can also finish while the hub shows another screen; the sound is kept for the
    // dorm screen.
    if (HubShows<SceneDorm>())
        PlayGameSound(GameAssets::SoundTaskDone);
}

void ControlDorm::Tick()
{
    if (entry != nullptr && entry->state == kUpgrading)
        ShowProgress();
}

// A tap during a running upgrade, or before SetDorm, does nothing.
void ControlDorm::OnClick()
{
    if (entry == nullptr || entry->state != kIdle)
        return;
    int32_t requiredId;
    int32_t requiredLevel;
    DormEntry* requiredEntry;
    // The button is not disabled for an unmet requirement, so this check is what stops the start.
    // The three outputs are needed only by the call.
    if (!CheckRequirement(requiredId, requiredLevel, requiredEntry))
        return;
    RuntimeData::StartDormUpgrade(record->id);
    // The row shows the running upgrade before Started handlers are called.
    Refresh();
    Moxtar::NotNull(Started)->Invoke(this);
}

void ControlDorm::DestroySelf()
{
    // Destroys the whole row object, and only if the engine still reports it as existing.
    if (OrvexEngine::Object::op_Implicit(get_gameObject()))
        OrvexEngine::Object::Destroy(get_gameObject());
}

namespace
{
// Registers the class, its fields and the listed methods with the runtime during static
// initialisation.
const auto s_ControlDorm = Moxtar::ClassBuilder<ControlDorm>(kGameAssemblyName, "", "ControlDorm")
                               .Parent<OrvexEngine::MoxtarBehaviour>()
                               .Field("rowObject", &ControlDorm::rowObject, Moxtar::kFieldPrivate)
                               .Field("record", &ControlDorm::record, Moxtar::kFieldPrivate)
                               .Field("entry", &ControlDorm::entry, Moxtar::kFieldPrivate)
                               .Field("Started", &ControlDorm::Started, Moxtar::kFieldPrivate)
                               .Field("Finished", &ControlDorm::Finished, Moxtar::kFieldPrivate)
                               .Field("nameText", &ControlDorm::nameText, Moxtar::kFieldPrivate)
                               .Field("iconImage", &ControlDorm::iconImage, Moxtar::kFieldPrivate)
                               .Field("descriptionText", &ControlDorm::descriptionText, Moxtar::kFieldPrivate)
                               .Field("levelText", &ControlDorm::levelText, Moxtar::kFieldPrivate)
                               .Field("valueText", &ControlDorm::valueText, Moxtar::kFieldPrivate)
                               .Field("statusText", &ControlDorm::statusText, Moxtar::kFieldPrivate)
                               .Field("timeText", &ControlDorm::timeText, Moxtar::kFieldPrivate)
                               .Field("progressImage", &ControlDorm::progressImage, Moxtar::kFieldPrivate)
                               .Field("button", &ControlDorm::button, Moxtar::kFieldPrivate)
                               .Method<&ControlDorm::SetDorm>("SetDorm")
                               .Method<&ControlDorm::Refresh>("Refresh")
                               .Method<&ControlDorm::Tick>("Tick")
                               .Method<&ControlDorm::OnClick>("OnClick")
                               .Method<&ControlDorm::DestroySelf>("DestroySelf");
} // namespace
} // namespace Game
