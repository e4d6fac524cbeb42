#pragma once

// One row of the dorm screen: a furniture item with its level, the value it
// yields, what it still requires, and its upgrade, which costs nothing but
// time. Starting and finishing go through the model's dorm rules; the
// running upgrade lives in the player data.

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Platform/Moxtar/Delegate.h"

namespace Game
{
class ControlDorm : public OrvexEngine::MoxtarBehaviour
{
public:
    class DormEvent : public Moxtar::TypedDelegate<DormEvent, void(ControlDorm*)>
    {
    public:
        static Moxtar::Class* BuildClass();
    };

    enum UpgradeState : int32_t
    {
        kIdle = 1,
        kUpgrading = 2,
    };
    // The item whose value has a format of its own.
    static constexpr int32_t kStreetItem = 1;
    // Child names of the row (content); level, button, icon and progress are
    // named as on the company row.
    static constexpr const char16_t* kNameText = u"Name";
    static constexpr const char16_t* kIconImage = u"Icon";
    static constexpr const char16_t* kDescriptionText = u"Description";
    static constexpr const char16_t* kLevelText = u"Level";
    static constexpr const char16_t* kValueText = u"Value";
    static constexpr const char16_t* kStatusText = u"Status";
    static constexpr const char16_t* kTimeText = u"Time";
    static constexpr const char16_t* kProgressImage = u"Progress";
    static constexpr const char16_t* kButton = u"BuyButton";

    // Both callbacks must be given.
    static ControlDorm* Attach(OrvexEngine::GameObject* row, DormEvent* started, DormEvent* finished);
    void SetDorm(DormRow* row);
    void Refresh();
    // Once a frame from the dorm screen: progress, and the end of a running upgrade.
    void Tick();
    void OnClick();
    int64_t GetDuration();
    // Whether the item's requirement is met, with the item and level it names
    // and that item's entry (0, 0 and null for an item without a requirement).
    bool CheckRequirement(int32_t& requiredId, int32_t& requiredLevel, DormEntry*& requiredEntry);
    static int32_t GetValue(DormRow* row, int32_t level);
    void DestroySelf();

    OrvexEngine::GameObject* rowObject;
    DormRow* record;
    DormEntry* entry;
    DormEvent* Started;
    DormEvent* Finished;
    OrvexEngine::UI::Text* nameText;
    OrvexEngine::UI::Image* iconImage;
    OrvexEngine::UI::Text* descriptionText;
    OrvexEngine::UI::Text* levelText;
    OrvexEngine::UI::Text* valueText;
    OrvexEngine::UI::Text* statusText;
    OrvexEngine::UI::Text* timeText;
    OrvexEngine::UI::Image* progressImage;
    OrvexEngine::UI::Button* button;

private:
    void ShowProgress();
};
} // namespace Game
