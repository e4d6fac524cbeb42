#pragma once

// One row of the company screen: a company with its icon, level, the price
// of its next purchase or upgrade and, while it is locked, the items it
// requires. A tap buys or upgrades it; once owned, every full income period
// since the last collection is paid on the next tick, and the row shows the
// time to the next payment. The income clock lives in the player data, so
// income accrues while the game is closed.

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Platform/Moxtar/Delegate.h"

namespace Game
{
class ControlCompany : public OrvexEngine::MoxtarBehaviour
{
public:
    class CompanyEvent : public Moxtar::TypedDelegate<CompanyEvent, void(ControlCompany*)>
    {
    public:
        static Moxtar::Class* BuildClass();
    };

    // Child names of the row (content).
    static constexpr const char16_t* kBuyButton = u"BuyButton";
    static constexpr const char16_t* kSelectButton = u"SelectButton";
    static constexpr const char16_t* kIconImage = u"Icon";
    static constexpr const char16_t* kLevelText = u"Level";
    static constexpr const char16_t* kCostText = u"Cost";
    static constexpr const char16_t* kTimerText = u"Timer";
    static constexpr const char16_t* kProgressImage = u"Progress";
    static constexpr const char16_t* kRequirement1Icon = u"Requirement1Icon";
    static constexpr const char16_t* kRequirement1Count = u"Requirement1Count";
    static constexpr const char16_t* kRequirement2Icon = u"Requirement2Icon";
    static constexpr const char16_t* kRequirement2Count = u"Requirement2Count";
    // Formats (content): hours, minutes and seconds to the next payment and
    // its amount; the locked caption with the company's name; what precedes a
    // required count; the prices of an upgrade and of the first purchase.
    static constexpr const char16_t* kIncomeTimerFormat = u"{0:D2}:{1:D2}:{2:D2}  +{3}";
    static constexpr const char16_t* kLockedFormat = u"{0} is locked";
    static constexpr const char16_t* kRequirementLevelPrefix = u"x";
    static constexpr const char16_t* kUpgradeCostFormat = u"Upgrade {0}";
    static constexpr const char16_t* kBuyCostFormat = u"Buy {0}";

    // The first two callbacks are kept and never raised; `selected` is
    // raised by the select button.
    static ControlCompany* Attach(OrvexEngine::GameObject* row, CompanyEvent* spareA, CompanyEvent* spareB,
                                  CompanyEvent* selected);
    void SetCompany(CompanyRow* row);
    void Refresh();
    // Once a frame from the company screen: the income step.
    void Tick();
    void OnBuy();
    void OnSelect();
    void DestroySelf();
    // The accessors of the three events.
    void add_SpareEventA(CompanyEvent* value) { Moxtar::AddHandler(SpareEventA, value); }
    void remove_SpareEventA(CompanyEvent* value) { Moxtar::RemoveHandler(SpareEventA, value); }
    void add_SpareEventB(CompanyEvent* value) { Moxtar::AddHandler(SpareEventB, value); }
    void remove_SpareEventB(CompanyEvent* value) { Moxtar::RemoveHandler(SpareEventB, value); }
    void add_Selected(CompanyEvent* value) { Moxtar::AddHandler(Selected, value); }
    void remove_Selected(CompanyEvent* value) { Moxtar::RemoveHandler(Selected, value); }
    // Seconds of one income period at the company's level: halved by each of
    // three company upgrades once active, for every company alike.
    float IncomePeriod();

    CompanyRow* record;
    CompanyEntry* entry;
    CompanyEvent* SpareEventA;
    CompanyEvent* SpareEventB;
    CompanyEvent* Selected;
    OrvexEngine::UI::Button* buyButton;
    OrvexEngine::UI::Button* selectButton;
    OrvexEngine::UI::Image* iconImage;
    OrvexEngine::UI::Text* levelText;
    OrvexEngine::UI::Text* costText;
    OrvexEngine::UI::Text* timerText;
    OrvexEngine::UI::Image* progressImage;
    OrvexEngine::UI::Image* requirement1Icon;
    OrvexEngine::UI::Text* requirement1Count;
    OrvexEngine::UI::Image* requirement2Icon;
    OrvexEngine::UI::Text* requirement2Count;
};
} // namespace Game
