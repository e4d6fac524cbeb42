/*
 * Runs a job row: a timed run that starts on a tap and finishes by itself. Create binds the
 * widgets, Setup ties the row to a job record and the player's entry, and Refresh draws
 * requirements, income and either the idle or the running state. OnClick passes a tap through the
 * stamina and job-limit checks before starting the run. Tick then calls ShowProgress, which closes
 * the run when its time is up, raises JobFinished and redraws. All rows work on the player's
 * shared job list, from which the limit is counted.
 */
#include "Managed/Game/Controls/ControlJob.h"

#include "Managed/Game/Controls/ControlSupport.h"
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Misc/ResManager.h"
#include "Managed/Game/Screens/SceneWorks.h"
#include "Managed/Game/UI/GridListControl.h"
#include "Managed/Game/Windows/TextMessageBox.h"
#include "Managed/Game/Windows/WndHandbillEvent.h"

namespace Game
{
namespace
{
// The perks that each shorten a run by a fifth.
constexpr int32_t kFirstShorterRuns = 4;
constexpr int32_t kSecondShorterRuns = 5;
// One factor per enabled perk; GetDuration truncates after each of them.
constexpr float kShorterRun = 0.8f;

// Counts over the whole job list, not just the rows on screen. An entry must be both ready and
// running to take up a place.
int32_t RunningJobs()
{
    int32_t running = 0;
    for (JobEntry* job : *Moxtar::NotNull(CurrentPlayer()->jobs))
        running += job->ready && job->state == ControlJob::kRunning ? 1 : 0;
    return running;
}
} // namespace

Moxtar::Class* ControlJob::JobEvent::BuildClass()
{
    return BuildRowEventClass<JobEvent, ControlJob>("JobEvent");
}

// Leaves the row without a job: record and entry are set by Setup, which also binds the click.
ControlJob* ControlJob::Create(OrvexEngine::GameObject* row, JobEvent* started, JobEvent* finished)
{
    static constexpr ChildWidget<ControlJob> kWidgets[] = {
        Widget<&ControlJob::nameText>(kNameText),
        Widget<&ControlJob::iconImage>(kIconImage),
        Widget<&ControlJob::button>(kButton),
        Widget<&ControlJob::incomeText>(kIncomeText),
        Widget<&ControlJob::levelText>(kLevelText),
        Widget<&ControlJob::statusText>(kStatusText),
        Widget<&ControlJob::timeText>(kTimeText),
        Widget<&ControlJob::progressImage>(kProgressImage),
        Widget<&ControlJob::requirementCaption>(kRequirementCaption),
        Widget<&ControlJob::requirement1Box>(kRequirement1Box),
        Widget<&ControlJob::requirement1Icon>(kRequirement1Icon),
        Widget<&ControlJob::requirement1Count>(kRequirement1Count),
        Widget<&ControlJob::requirement2Box>(kRequirement2Box),
        Widget<&ControlJob::requirement2Icon>(kRequirement2Icon),
        Widget<&ControlJob::requirement2Count>(kRequirement2Count),
    };
    ControlJob* control = Moxtar::NotNull(row)->AddComponent<ControlJob>();
    control->JobStarted = started;
    control->JobFinished = finished;
    BindChildWidgets(control, row, kWidgets);
    return control;
}

// Can be called again to show another job, because record and entry are replaced together and
// everything drawn is taken from them.
void ControlJob::Setup(JobRow* row)
{
    record = Moxtar::NotNull(row);
    entry = FindById(CurrentPlayer()->jobs, row->id);
    Moxtar::NotNull(nameText)->set_text(row->name);
    nameText->set_enabled(true);
    Moxtar::NotNull(iconImage)->set_sprite(ResManager::LoadSprite(row->iconPath));
    // Binds only if nothing is bound yet, as a repeated Setup would otherwise let one tap run
    // OnClick twice.
    GridListControl::BindButtonClickIfUnbound(button, ButtonCallback::Create<&ControlJob::OnClick>(this));
    Refresh();
}

// Static, so the income of a job can be asked for any level without a row. The fraction is cut
// off, not rounded.
int32_t ControlJob::GetIncome(JobRow* row, int32_t level)
{
    return TruncateToInt(GenericHelper::GrowthValue(level, float(Moxtar::NotNull(row)->incomeBase), row->incomeGrowth));
}

// Each perk's result is cut to whole numbers before the next is applied: 8 becomes 6.4, so 6, then
// 4.8, so 4, where a single cut at the end would give 5. The value is worked out anew on each
// call, so enabling a perk also shortens a run in progress.
int64_t ControlJob::GetDuration()
{
    int64_t duration = TruncateToLong(
        GenericHelper::GrowthValue(Moxtar::NotNull(entry)->level, float(record->durationBase), record->durationGrowth));
    for (PerkEntry* perk : *Moxtar::NotNull(CurrentPlayer()->perks))
        if ((perk->id == kFirstShorterRuns || perk->id == kSecondShorterRuns) && perk->enabled)
            duration = TruncateToLong(float(duration) * kShorterRun);
    return duration;
}

// A count below 1 stands for no requirement: the box is hidden, the text emptied and the icon left
// untouched. A pair of 12 and 3 shows the box with the icon of item 12 and the count 3. The result
// tells the caller which case applied.
bool ControlJob::ShowRequirement(IntMap* requirement, OrvexEngine::GameObject* box, OrvexEngine::UI::Image* icon,
                                 OrvexEngine::UI::Text* count)
{
    Moxtar::Array<int32_t>* pair = GenericHelper::FirstPair(requirement);
    const bool needed = (*pair)[1] >= 1;
    Moxtar::NotNull(box)->SetActive(needed);
    Moxtar::NotNull(count)->set_text(needed ? FormatText(ControlTexts::kCountFormat, (*pair)[1]) : u""_s);
    if (needed)
        Moxtar::NotNull(icon)->set_sprite(ItemIcon((*pair)[0]));
    return needed;
}

void ControlJob::Refresh()
{
    Moxtar::NotNull(entry);
    Moxtar::NotNull(incomeText)->set_text(FormatText(kIncomeFormat, GetIncome(record, entry->level)));
    // The caption follows the first requirement alone; the result for the second is not used. A
    // job that needs a single item must therefore list it first for the caption to fit.
    const bool needsItems =
        ShowRequirement(record->itemRequirement1, requirement1Box, requirement1Icon, requirement1Count);
    Moxtar::NotNull(requirementCaption)
        ->set_text(needsItems ? GameText::JobRequirementCaption() : GameText::JobNoRequirementCaption());
    ShowRequirement(record->itemRequirement2, requirement2Box, requirement2Icon, requirement2Count);
    Moxtar::NotNull(levelText)->set_text(FormatText(ControlTexts::kCountFormat, entry->level));
    // A run whose time is already over, for instance after the game was closed, is finished from
    // here, since ShowProgress tests the time at once.
    if (entry->state == kRunning)
    {
        Moxtar::NotNull(statusText)->set_text(Moxtar::Format(GameText::BusyWithName(), record->name));
        ShowProgress();
    }
    else if (entry->state == kIdle)
    {
        Moxtar::NotNull(progressImage)->set_fillAmount(0.0f);
        Moxtar::NotNull(statusText)
            ->set_text(entry->ready ? FormatText(kStaminaFormat, record->staminaCost) : GameText::IdleNotReady());
        Moxtar::NotNull(timeText)->set_text(GenericHelper::FormatDuration(GetDuration(), true));
    }
}

void ControlJob::ShowProgress()
{
    // True while the run is still going, with bar and time just updated, so nothing more is due in
    // this frame.
    if (ShowTaskProgress(entry->startTime, GetDuration(), progressImage, timeText))
        return;
    // Set to idle before anything else happens: the Refresh below would otherwise enter
    // ShowProgress again, and a handler that ticks this row could finish the same run twice.
    entry->state = kIdle;
    RuntimeData::FinishJob(record->id);
    // Handlers run after the model has finished the job but before this row is redrawn.
    Moxtar::NotNull(JobFinished)->Invoke(this);
    Refresh();
    // Runs also end while another screen is open; the sound then stays off.
    if (HubShows<SceneWorks>())
        PlayGameSound(GameAssets::SoundTaskDone);
}

void ControlJob::Tick()
{
    // An idle row costs only this test per frame.
    if (entry != nullptr && entry->state == kRunning)
        ShowProgress();
}

// The refusals come first and each returns before the job's state is touched. Only a tap that
// passes them all counts towards the handbill event and starts the run.
void ControlJob::OnClick()
{
    if (entry == nullptr || entry->state != kIdle || !entry->ready)
        return;
    EventRecord* events = Moxtar::NotNull(CurrentPlayer()->events);
    // Stamina equal to the cost is enough. Otherwise the player is offered a stamina reward and
    // the tap ends here.
    if (Status()->stamina < record->staminaCost)
    {
        OfferReward(events->staminaAdTime, AdManager::kStaminaReward, ADVideoWindow::kStaminaOffer, kRefusedTitle,
                    kNoStaminaText);
        return;
    }
    // Read once, so the number in the message is the one that was tested.
    const int32_t maxJobs = RuntimeData::GetMaxJobs();
    // This job is idle at this point, so the count covers only other jobs. With a limit of 2, a
    // third start is refused while two are running.
    if (RunningJobs() >= maxJobs)
    {
        TextMessageBox::Show(Moxtar::NewString(kRefusedTitle), FormatText(kLimitFormat, maxJobs), true, nullptr);
        return;
    }
    // The event is counted before its window opens, and the window does not hold the job back: the
    // run starts below either way.
    if (events->JobEventTick())
    {
        events->CountEvent();
        WndHandbillEvent::Show();
    }
    RuntimeData::StartJob(record->id);
    // Draws the running state first, so JobStarted handlers find the row up to date.
    Refresh();
    Moxtar::NotNull(JobStarted)->Invoke(this);
}

namespace
{
// Performs the registration as a side effect of its initialisation. The strings are the names the
// runtime knows, independent of the C++ identifiers beside them.
const auto s_ControlJob = Moxtar::ClassBuilder<ControlJob>(kGameAssemblyName, "", "ControlJob")
                              .Parent<OrvexEngine::MoxtarBehaviour>()
                              .Field("record", &ControlJob::record, Moxtar::kFieldPrivate)
                              .Field("entry", &ControlJob::entry, Moxtar::kFieldPrivate)
                              .Field("JobStarted", &ControlJob::JobStarted, Moxtar::kFieldPrivate)
                              .Field("JobFinished", &ControlJob::JobFinished, Moxtar::kFieldPrivate)
                              .Field("nameText", &ControlJob::nameText, Moxtar::kFieldPrivate)
                              .Field("iconImage", &ControlJob::iconImage, Moxtar::kFieldPrivate)
                              .Field("button", &ControlJob::button, Moxtar::kFieldPrivate)
                              .Field("incomeText", &ControlJob::incomeText, Moxtar::kFieldPrivate)
                              .Field("levelText", &ControlJob::levelText, Moxtar::kFieldPrivate)
                              .Field("statusText", &ControlJob::statusText, Moxtar::kFieldPrivate)
                              .Field("timeText", &ControlJob::timeText, Moxtar::kFieldPrivate)
                              .Field("progressImage", &ControlJob::progressImage, Moxtar::kFieldPrivate)
                              .Field("requirementCaption", &ControlJob::requirementCaption, Moxtar::kFieldPrivate)
                              .Field("requirement1Box", &ControlJob::requirement1Box, Moxtar::kFieldPrivate)
                              .Field("requirement1Icon", &ControlJob::requirement1Icon, Moxtar::kFieldPrivate)
                              .Field("requirement1Count", &ControlJob::requirement1Count, Moxtar::kFieldPrivate)
                              .Field("requirement2Box", &ControlJob::requirement2Box, Moxtar::kFieldPrivate)
                              .Field("requirement2Icon", &ControlJob::requirement2Icon, Moxtar::kFieldPrivate)
                              .Field("requirement2Count", &ControlJob::requirement2Count, Moxtar::kFieldPrivate)
                              .Method<&ControlJob::Create>("Create")
                              .Method<&ControlJob::Setup>("Setup")
                              .Method<&ControlJob::Refresh>("Refresh")
                              .Method<&ControlJob::Tick>("Tick")
                              .Method<&ControlJob::OnClick>("OnClick")
                              .Method<&ControlJob::GetDuration>("GetDuration")
                              .Method<&ControlJob::GetIncome>("GetIncome");
} // namespace
} // namespace Game
