#pragma once

// One row of the training screen: a course with its level, the cost of the
// next level, the three perks it switches on and the item it gives. The
// train button buys the next level through the model's training rule; a
// player short of money is offered the money video, or told why not.

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Platform/Moxtar/Delegate.h"

namespace Game
{
class ControlTraining : public OrvexEngine::MoxtarBehaviour
{
public:
    class TrainingEvent : public Moxtar::TypedDelegate<TrainingEvent, void(ControlTraining*)>
    {
    public:
        static Moxtar::Class* BuildClass();
    };

    static constexpr int32_t kPerkCount = 3;
    // Child names of the row (content); the row's own button is on the row.
    static constexpr const char16_t* kNameText = u"Name";
    static constexpr const char16_t* kDescriptionText = u"Description";
    static constexpr const char16_t* kIconImage = u"Icon";
    static constexpr const char16_t* kLevelText = u"Level";
    static constexpr const char16_t* kCostText = u"Cost";
    static constexpr const char16_t* kItemText = u"Item";
    static constexpr const char16_t* kPerkTexts[kPerkCount] = {u"Perk1", u"Perk2", u"Perk3"};
    static constexpr const char16_t* kTrainButton = u"TrainButton";
    static constexpr const char16_t* kSetupHiddenImage = u"NewBadge";
    // Texts (content): the item a level gives and its count; what the level
    // and the item show at the maximum level; the error of a row short of perks.
    static constexpr const char16_t* kItemFormat = u"{0} x{1}";
    static constexpr const char16_t* kMaxLevelText = u"MAX";
    static constexpr const char16_t* kMaxLevelItemText = u"Every item earned";
    static constexpr const char16_t* kTooFewPerksText = u"A training course needs three perks";

    // The first callback is kept and never raised.
    static ControlTraining* Create(OrvexEngine::GameObject* row, TrainingEvent* first, TrainingEvent* trained,
                                   TrainingEvent* selected);
    void Setup(TrainingRow* row);
    void Refresh();
    void OnTrain();
    void OnSelect();
    static int32_t GetCost(TrainingRow* row, int32_t level);

    TrainingRow* record;
    TrainingEntry* entry;
    TrainingEvent* FirstEvent;
    TrainingEvent* Trained;
    TrainingEvent* Selected;
    OrvexEngine::UI::Text* nameText;
    OrvexEngine::UI::Text* descriptionText;
    OrvexEngine::UI::Image* iconImage;
    OrvexEngine::UI::Text* levelText;
    OrvexEngine::UI::Text* costText;
    OrvexEngine::UI::Text* itemText;
    OrvexEngine::UI::Text* perkText1;
    OrvexEngine::UI::Text* perkText2;
    OrvexEngine::UI::Text* perkText3;
    OrvexEngine::UI::Button* trainButton;
    OrvexEngine::UI::Button* rowButton;
    OrvexEngine::UI::Image* setupHiddenImage;
};
} // namespace Game
