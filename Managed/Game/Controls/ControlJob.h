#pragma once

// One row of the works screen: a job with its income, level, the two items
// it requires, its stamina cost and duration. A tap starts it; while it runs
// the row shows its progress and remaining time and ends it once its
// duration has passed. Starting and ending go through the model's job
// rules; the running job lives in the player data.

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Platform/Moxtar/Delegate.h"

namespace Game
{
class ControlJob : public OrvexEngine::MoxtarBehaviour
{
public:
    class JobEvent : public Moxtar::TypedDelegate<JobEvent, void(ControlJob*)>
    {
    public:
        static Moxtar::Class* BuildClass();
    };

    enum RunState : int32_t
    {
        kIdle = 1,
        kRunning = 2,
    };
    // Child names of the row (content).
    static constexpr const char16_t* kNameText = u"Name";
    static constexpr const char16_t* kIconImage = u"Icon";
    static constexpr const char16_t* kButton = u"BuyButton";
    static constexpr const char16_t* kIncomeText = u"Income";
    static constexpr const char16_t* kLevelText = u"Level";
    static constexpr const char16_t* kStatusText = u"Status";
    static constexpr const char16_t* kTimeText = u"Time";
    static constexpr const char16_t* kProgressImage = u"Progress";
    static constexpr const char16_t* kRequirementCaption = u"RequirementCaption";
    static constexpr const char16_t* kRequirement1Box = u"Requirement1";
    static constexpr const char16_t* kRequirement1Icon = u"Requirement1Icon";
    static constexpr const char16_t* kRequirement1Count = u"Requirement1Count";
    static constexpr const char16_t* kRequirement2Box = u"Requirement2";
    static constexpr const char16_t* kRequirement2Icon = u"Requirement2Icon";
    static constexpr const char16_t* kRequirement2Count = u"Requirement2Count";
    // Formats (content): the income of one run, and the stamina a run costs.
    static constexpr const char16_t* kIncomeFormat = u"+{0}";
    static constexpr const char16_t* kStaminaFormat = u"Stamina {0}";
    // The message box of a tap that cannot start the job.
    static constexpr const char16_t* kRefusedTitle = u"Cannot start";
    static constexpr const char16_t* kNoStaminaText = u"Not enough stamina. Come back tomorrow for another free offer.";
    static constexpr const char16_t* kLimitFormat = u"At most {0} jobs can run at once.";

    static ControlJob* Create(OrvexEngine::GameObject* row, JobEvent* started, JobEvent* finished);
    void Setup(JobRow* row);
    void Refresh();
    // Once a frame from the works screen: progress, and the end of a run.
    void Tick();
    void OnClick();
    int64_t GetDuration();
    static int32_t GetIncome(JobRow* row, int32_t level);

    JobRow* record;
    JobEntry* entry;
    JobEvent* JobStarted;
    JobEvent* JobFinished;
    OrvexEngine::UI::Text* nameText;
    OrvexEngine::UI::Image* iconImage;
    OrvexEngine::UI::Button* button;
    OrvexEngine::UI::Text* incomeText;
    OrvexEngine::UI::Text* levelText;
    OrvexEngine::UI::Text* statusText;
    OrvexEngine::UI::Text* timeText;
    OrvexEngine::UI::Image* progressImage;
    OrvexEngine::UI::Text* requirementCaption;
    OrvexEngine::GameObject* requirement1Box;
    OrvexEngine::UI::Image* requirement1Icon;
    OrvexEngine::UI::Text* requirement1Count;
    OrvexEngine::GameObject* requirement2Box;
    OrvexEngine::UI::Image* requirement2Icon;
    OrvexEngine::UI::Text* requirement2Count;

private:
    void ShowProgress();
    // Shows a requirement's box, icon and count; false when it needs nothing.
    static bool ShowRequirement(IntMap* requirement, OrvexEngine::GameObject* box, OrvexEngine::UI::Image* icon,
                                OrvexEngine::UI::Text* count);
};
} // namespace Game
