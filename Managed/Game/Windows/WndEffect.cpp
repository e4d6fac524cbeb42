/*
 * Shows one company at a time in a single window that is kept and refilled. ShowItem makes the
 * instance if needed, stores the company, has OnEnter fill the texts, requirement lines and icons,
 * and only then makes the window visible. The prefab is loaded and its children bound on the first
 * fill alone. Each requirement line compares a level the upgrade asks for with the level in the
 * player's own entries.
 */
#include "Managed/Game/Windows/WndEffect.h"

#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Misc/ResManager.h"
#include "Managed/Game/Misc/UILoader.h"
#include "Managed/Game/Screens/ScreenSupport.h"
#include "Managed/Game/Windows/WndTrick.h"
#include "Platform/Moxtar/Format.h"

namespace Game
{
using OrvexEngine::GameObject;
using OrvexEngine::Object;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Text;

// The arrays must exist before BuildContent, which binds children straight into their slots.
void WndEffect::_ctor()
{
    requirementTexts = Moxtar::Array<Text*>::New(kRequirementCount);
    icons = Moxtar::Array<Image*>::New(kIconCount);
}

void WndEffect::ShowItem(CompanyRow* company)
{
    if (Object::op_Equality(s_Instance, nullptr))
        s_Instance = Moxtar::New<GameObject>(Moxtar::NewString(kObjectName))->AddComponent<WndEffect>();
    // Stored before OnEnter, which reads the item to fill the window; showing comes last so the
    // old company's texts are not seen.
    s_Instance->item = Moxtar::NotNull(company);
    s_Instance->OnEnter();
    s_Instance->Show(true);
}

// Needs an instance, so ShowItem must have run before; Hide is the counterpart the close button
// calls.
void WndEffect::HideInstance()
{
    Moxtar::NotNull(s_Instance)->Show(false);
}

void WndEffect::Hide()
{
    Show(false);
}

void WndEffect::BuildContent()
{
    // Guards the whole build: a second pass would add another copy of the prefab and another click
    // listener.
    contentBuilt = true;
    root = GenericHelper::InstantiateUnder(
        get_transform(), Moxtar::NotNull(UILoader::LoadPrefab(Moxtar::NewString(kPrefabPath))), false);
    // Each child goes to the first name that matches. The returns leave only the lambda for that
    // child, and the walk carries on with the next.
    ForEachChild(root, [this](GameObject* child) {
        if (BindChild(child, kNameTextName, nameText) || BindChild(child, kDescriptionTextName, descriptionText) ||
            BindChild(child, kCloseButtonName, closeButton))
            return;
        for (int32_t k = 0; k < kRequirementCount; ++k)
            if (BindChild(child, kRequirementTextNames[k], (*requirementTexts)[k]))
                return;
        for (int32_t k = 0; k < kIconCount; ++k)
            if (BindChild(child, kIconNames[k], (*icons)[k]))
                return;
    });
    rootAnimator = root->GetComponentInChildren<OrvexEngine::Animator>();
    Moxtar::NotNull(closeButton)
        ->get_onClick()
        ->AddListener(OrvexEngine::Events::ListenerAction<>::Create<&WndEffect::Hide>(this));
}

void WndEffect::OnEnter()
{
    if (!contentBuilt)
        BuildContent();
    Moxtar::NotNull(nameText)->set_text(item->name);
    Moxtar::NotNull(descriptionText)->set_text(item->description);
    for (int32_t k = 0; k < kRequirementCount; ++k)
        ShowRequirement(k);
    // Loaded once and shared by all four images.
    OrvexEngine::Sprite* icon = ResManager::LoadSprite(item->iconPath);
    for (Image* image : *icons)
        Moxtar::NotNull(image)->set_sprite(icon);
    // The content is reused, so the animator is reset after each fill rather than carrying on from
    // the last showing.
    Moxtar::NotNull(rootAnimator)->Rebind();
}

void WndEffect::ShowRequirement(int32_t k)
{
    Text* line = Moxtar::NotNull((*requirementTexts)[k]);
    // A company with fewer upgrades, or an upgrade the tables lack, leaves its line empty.
    List<int32_t>* ids = item->upgradeIds;
    // The count is tested before indexing: with two upgrade ids, k = 2 gives no upgrade and an
    // empty line.
    CompanyUpgradeRow* upgrade =
        ids != nullptr && k < ids->get_Count() ? FindById(Tables()->companyUpgrades, (*ids)[k]) : nullptr;
    if (upgrade == nullptr)
    {
        line->set_text(u""_s);
        return;
    }
    // The first pair of the requirement holds a company id and then the level needed. That company
    // may differ from the one on show.
    Moxtar::Array<int32_t>* requirement = GenericHelper::FirstPair(upgrade->requirement);
    const int32_t companyId = (*requirement)[0];
    const int32_t requiredLevel = (*requirement)[1];
    // A company the player has no entry of is not bought: level 0.
    CompanyEntry* entry = FindById(CurrentPlayer()->companies, companyId);
    CompanyRow* company = FindById(Tables()->companies, companyId);
    // Without an entry, a required level of 1 is not met (0 < 1), while a required level of 0 is.
    // Only the unmet text names the company, and it falls back to an empty name if the tables lack
    // it.
    if ((entry != nullptr ? entry->level : 0) < requiredLevel)
        line->set_text(Moxtar::Format(Moxtar::NewString(WndTrick::kNotMetFormat), upgrade->name, upgrade->description,
                                      company != nullptr ? company->name : u""_s, requiredLevel));
    else
        line->set_text(Moxtar::Format(Moxtar::NewString(WndTrick::kMetFormat), upgrade->name, upgrade->description));
}

namespace
{
// Makes the class known under its text names, including the constructor that allocates the arrays.
const auto s_WndEffect = Moxtar::ClassBuilder<WndEffect>(kGameAssemblyName, "", "WndEffect")
                             .Parent<SceneState>()
                             .Field("item", &WndEffect::item, Moxtar::kFieldPrivate)
                             .Field("contentBuilt", &WndEffect::contentBuilt, Moxtar::kFieldPrivate)
                             .Field("nameText", &WndEffect::nameText, Moxtar::kFieldPrivate)
                             .Field("descriptionText", &WndEffect::descriptionText, Moxtar::kFieldPrivate)
                             .Field("requirementTexts", &WndEffect::requirementTexts, Moxtar::kFieldPrivate)
                             .Field("icons", &WndEffect::icons, Moxtar::kFieldPrivate)
                             .Field("closeButton", &WndEffect::closeButton, Moxtar::kFieldPrivate)
                             .Constructor<&WndEffect::_ctor>()
                             .Method<&WndEffect::ShowItem>("ShowItem")
                             .Method<&WndEffect::HideInstance>("HideInstance")
                             .Method<&WndEffect::Hide>("Hide");
} // namespace
} // namespace Game
