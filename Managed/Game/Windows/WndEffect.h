#pragma once

// The effect window of the company screen: a company's name, description
// and icon, and its upgrades, each line saying whether the company's level
// the upgrade requires is reached. Made with its content on first use and
// reused for every company after that.

#include "Managed/Game/Data/GameConstants.h"
#include "Managed/Game/Flow/BaseState.h"
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"

namespace Game
{
class WndEffect : public SceneState
{
public:
    static constexpr const char16_t* kObjectName = u"WndEffect";
    static constexpr const char16_t* kPrefabPath = u"UI/WndEffect";
    static constexpr int32_t kRequirementCount = 3;
    // The header icon and one beside each requirement line, all the company's.
    static constexpr int32_t kIconCount = 4;
    static constexpr const char16_t* kNameTextName = u"nameText";
    static constexpr const char16_t* kDescriptionTextName = u"descriptionText";
    static constexpr const char16_t* kRequirementTextNames[kRequirementCount] = {u"requirement1", u"requirement2",
                                                                                 u"requirement3"};
    static constexpr const char16_t* kIconNames[kIconCount] = {u"iconImage", u"requirementIcon1", u"requirementIcon2",
                                                               u"requirementIcon3"};
    static constexpr const char16_t* kCloseButtonName = u"closeButton";

    static WndEffect* get_Instance() { return s_Instance; }
    // Shows the window for the company, made first when there is none.
    static void ShowItem(CompanyRow* company);
    static void HideInstance();
    void _ctor();
    // Builds the content once, then fills it for the company.
    void OnEnter() override;
    void OnExit() override {}
    void OnUpdate() override {}
    void Hide();

    CompanyRow* item;
    bool contentBuilt;
    OrvexEngine::UI::Text* nameText;
    OrvexEngine::UI::Text* descriptionText;
    Moxtar::Array<OrvexEngine::UI::Text*>* requirementTexts;
    Moxtar::Array<OrvexEngine::UI::Image*>* icons;
    OrvexEngine::UI::Button* closeButton;

private:
    void BuildContent();
    void ShowRequirement(int32_t k);

    static inline WndEffect* s_Instance = nullptr;
};
} // namespace Game
