/*
 * Shows one training course with its icon, title and the perks it brings, each perk marked as met
 * or not met at the player's level. Create builds the window from its prefab and Init binds the
 * children and leaves it hidden. Show then fills everything from the course row, the game tables
 * and the player's trainings before making the window visible. Close hides it and tells the caller
 * through the callback given to Show.
 */
#include "Managed/Game/Windows/WndTrick.h"

#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Misc/ResManager.h"
#include "Managed/Game/Windows/GameWindows.h"
#include "Platform/Moxtar/Format.h"

namespace Game
{
using OrvexEngine::UI::Button;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Text;

namespace
{
// Entry k here and entry k of the icon names belong to the same line of the window. If
// kRequirementCount grows, both lists need new names, as the entries left out would be null
// pointers.
constexpr const char16_t* kRequirementTextNames[WndTrick::kRequirementCount] = {u"requirement1", u"requirement2",
                                                                                u"requirement3"};
constexpr const char16_t* kRequirementIconNames[WndTrick::kRequirementCount] = {
    u"requirementIcon1", u"requirementIcon2", u"requirementIcon3"};

// The item the course gives: the row of its kind.
ItemRow* FindItemOfKind(int32_t kind)
{
    // The first row wins when several share a kind; null when there is none, which Show logs.
    for (ItemRow* row : *Moxtar::NotNull(Tables()->items))
        if (row->kind == kind)
            return row;
    return nullptr;
}
} // namespace

WndTrick* WndTrick::Create()
{
    OrvexEngine::GameObject* root = UILoader::CreateUI(Moxtar::NewString(kPrefabPath));
    // Init follows at once because Show and ShowRequirement use the children it binds.
    WndTrick* window = Moxtar::NotNull(root)->AddComponent<WndTrick>();
    window->Init();
    return window;
}

void WndTrick::Init()
{
    OrvexEngine::GameObject* root = get_gameObject();
    titleText = GameWindows::Child<Text>(root, u"titleText");
    iconImage = GameWindows::Child<Image>(root, u"iconImage");
    requirementTexts = Moxtar::Array<Text*>::New(kRequirementCount);
    requirementIcons = Moxtar::Array<Image*>::New(kRequirementCount);
    for (int32_t k = 0; k < kRequirementCount; ++k)
    {
        (*requirementTexts)[k] = GameWindows::Child<Text>(root, kRequirementTextNames[k]);
        (*requirementIcons)[k] = GameWindows::Child<Image>(root, kRequirementIconNames[k]);
    }
    closeButton = GameWindows::Child<Button>(root, u"closeButton");
    // The window's own close, whatever the prefab wired.
    Moxtar::NotNull(closeButton)
        ->get_onClick()
        ->AddListener(OrvexEngine::Events::ListenerAction<>::Create<&WndTrick::Close>(this));
    // Starts the window hidden. Init has set no callback, and onClosed must still be null here, or
    // it would be invoked before anything was shown.
    Close();
}

void WndTrick::Show(TrainingRow* item, VoidCallback* onClosedCallback)
{
    onClosed = onClosedCallback;
    ItemRow* given = FindItemOfKind(Moxtar::NotNull(item)->itemKind);
    // A missing item is only logged; the window still opens, with an empty item name in the lines
    // that use it.
    if (given == nullptr)
        OrvexEngine::Debug::LogError(Moxtar::Format(Moxtar::NewString(kMissingItemText), item->itemKind));
    Moxtar::NotNull(iconImage)->set_sprite(ResManager::LoadSprite(item->iconPath));
    Moxtar::NotNull(titleText)->set_text(Moxtar::Format(Moxtar::NewString(kTitleFormat), item->name, item->caption));
    TrainingEntry* entry = FindById(CurrentPlayer()->trainings, item->id);
    // A course the player has no entry for counts as level 1, so a perk that requires 1 shows as
    // met and one that requires 2 as not met.
    const int32_t level = entry != nullptr ? entry->level : 1;
    System::String* itemName = given != nullptr ? given->name : u""_s;
    for (int32_t k = 0; k < kRequirementCount; ++k)
        ShowRequirement(k, item, level, itemName);
    // Made visible last, so the window never appears with the previous course's texts.
    get_gameObject()->SetActive(true);
}

void WndTrick::ShowRequirement(int32_t k, TrainingRow* item, int32_t level, System::String* itemName)
{
    Text* line = Moxtar::NotNull((*requirementTexts)[k]);
    Image* icon = Moxtar::NotNull((*requirementIcons)[k]);
    // A course with fewer perks, or a perk the tables lack, leaves its line empty.
    PerkRow* perk = k < item->perkIds->get_Count() ? FindById(Tables()->perks, (*item->perkIds)[k]) : nullptr;
    // perkIds and perkLevels run in parallel, so a perk without a level at the same index is left
    // empty too; this test also guards the read of perkLevels below.
    if (perk == nullptr || k >= item->perkLevels->get_Count())
    {
        line->set_text(u""_s);
        icon->set_sprite(nullptr);
        return;
    }
    const int32_t required = (*item->perkLevels)[k];
    // Reaching the level is enough: with 3 required, level 2 gives the not-met text, which also
    // names the item and the 3, while level 3 gives the met text.
    line->set_text(level < required ? Moxtar::Format(Moxtar::NewString(kNotMetFormat), perk->name, perk->description,
                                                     itemName, required)
                                    : Moxtar::Format(Moxtar::NewString(kMetFormat), perk->name, perk->description));
    icon->set_sprite(ResManager::LoadSprite(perk->iconPath));
}

void WndTrick::Close()
{
    // Hidden before the callback runs, so a callback that shows this window again leaves it
    // visible; in the other order it would be hidden straight after.
    get_gameObject()->SetActive(false);
    if (onClosed != nullptr)
        onClosed->Invoke();
}

namespace
{
// The parent is the plain behaviour class, not SceneState as for the other windows here, which is
// why the methods above use the component's own game object.
const auto s_WndTrick = Moxtar::ClassBuilder<WndTrick>(kGameAssemblyName, "", "WndTrick")
                            .Parent<OrvexEngine::MoxtarBehaviour>()
                            .Field("onClosed", &WndTrick::onClosed, Moxtar::kFieldPrivate)
                            .Field("titleText", &WndTrick::titleText, Moxtar::kFieldPrivate)
                            .Field("iconImage", &WndTrick::iconImage, Moxtar::kFieldPrivate)
                            .Field("requirementTexts", &WndTrick::requirementTexts, Moxtar::kFieldPrivate)
                            .Field("requirementIcons", &WndTrick::requirementIcons, Moxtar::kFieldPrivate)
                            .Field("closeButton", &WndTrick::closeButton, Moxtar::kFieldPrivate)
                            .Method<&WndTrick::Show>("Show")
                            .Method<&WndTrick::Close>("Close");
} // namespace
} // namespace Game
