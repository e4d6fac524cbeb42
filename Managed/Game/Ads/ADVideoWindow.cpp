/*
 * Builds and runs the single window that offers a reward for watching an ad. get_Instance creates
 * the object and loads its UI once, Show picks the picture, title and text for an offer, and
 * OnWatchClick passes the stored reward kind to AdManager. The manager pays the reward and calls
 * Close itself; the window's own callback just takes down the waiting popup. Close clears the
 * instance, so the next get_Instance builds a new window.
 */
#include "Managed/Game/Ads/ADVideoWindow.h"

#include "Managed/Game/Ads/AdManager.h"
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/UI/GridListControl.h"
#include "Managed/Game/Windows/GameWindows.h"
#include "Managed/Game/Windows/WndMessage.h"
#include "Managed/OrvexEngine/Values/Input.h"
#include "Platform/Moxtar/Format.h"

#include <algorithm>

namespace Game
{
using OrvexEngine::Object;
using OrvexEngine::UI::Button;
using OrvexEngine::UI::Graphic;
using OrvexEngine::UI::Text;

namespace
{
System::String* MoneyDescription()
{
    // The amount is read when the text is built: a reward of 500 gives "Watch a short video and
    // get 500 money."
    return Moxtar::Format(Moxtar::NewString(ADVideoWindow::kMoneyFormat), RuntimeData::GetMoneyReward());
}

System::String* StaminaDescription()
{
    return Moxtar::Format(Moxtar::NewString(ADVideoWindow::kStaminaFormat), RuntimeData::GetStaminaReward());
}
} // namespace

ADVideoWindow* ADVideoWindow::get_Instance()
{
    if (Object::op_Equality(s_Instance, nullptr))
    {
        s_Instance =
            Moxtar::New<OrvexEngine::GameObject>(Moxtar::NewString(kObjectName))->AddComponent<ADVideoWindow>();
        // Runs once per window, before any caller sees it; a window that stays open is reused
        // without loading the prefab again.
        s_Instance->Init();
    }
    return s_Instance;
}

void ADVideoWindow::Init()
{
    root = UILoader::CreateUI(Moxtar::NewString(kPrefabPath));
    // Without its prefab the window keeps the offers it is shown for, unseen.
    if (root == nullptr)
        return;
    descriptionText = GameWindows::Child<Text>(root, u"descriptionText");
    titleText = GameWindows::Child<Text>(root, u"titleText");
    watchButton = GameWindows::Child<Button>(root, u"watchButton");
    closeButton = GameWindows::Child<Button>(root, u"closeButton");
    offerImageDefault = GameWindows::Child<Graphic>(root, u"offerImageDefault");
    offerImageMoney = GameWindows::Child<Graphic>(root, u"offerImageMoney");
    offerImageStamina = GameWindows::Child<Graphic>(root, u"offerImageStamina");
    // The two offers that say what they pay may be stored hidden.
    Moxtar::NotNull(offerImageMoney)->get_gameObject()->SetActive(true);
    Moxtar::NotNull(offerImageStamina)->get_gameObject()->SetActive(true);
    GridListControl::BindButtonClickIfUnbound(watchButton, ButtonCallback::Create<&ADVideoWindow::OnWatchClick>(this));
    GridListControl::BindButtonClickIfUnbound(closeButton, ButtonCallback::Create<&ADVideoWindow::Close>(this));
}

void ADVideoWindow::Show(int32_t kind, int32_t type)
{
    // OnWatchClick sends this kind later. A free offer replaces it below with the kind it draws.
    rewardKind = kind;
    offerType = type;
    if (root == nullptr)
        return;
    // The window can be shown again while open, so the picture of the previous offer has to go off
    // before ShowOffer turns one on.
    for (Graphic* picture : {offerImageDefault, offerImageMoney, offerImageStamina})
        Moxtar::NotNull(picture)->set_enabled(false);
    switch (type)
    {
    case kPlainOffer: ShowOffer(offerImageDefault, kPlainTitle, Moxtar::NewString(kPlainDescription)); break;
    case kMoneyOffer: ShowOffer(offerImageMoney, kMoneyTitle, MoneyDescription()); break;
    case kStaminaOffer: ShowOffer(offerImageStamina, kStaminaTitle, StaminaDescription()); break;
    case kFreeOffer:
    {
        // A draw of 1 itself counts as the last case.
        const int32_t draw =
            std::min(TruncateToInt(OrvexEngine::Random::get_value() * kFreeOfferCases), kFreeOfferCases - 1);
        // With five cases, a random value of 0.5 gives 2.5, so draw 2 and money; 0.7 gives 3.5, so
        // draw 3 and stamina; 1.0 gives 5, capped to 4. Draws 0, 2 and 4 pay money, three cases
        // out of five. The same draw picks the title, so kFreeOfferTitles must keep money titles
        // at even positions.
        const bool money = draw % 2 == 0;
        // Overrides the caller's kind, so that the reward paid is the one the description
        // promises.
        rewardKind = money ? AdManager::kMoneyReward : AdManager::kStaminaReward;
        ShowOffer(offerImageDefault, kFreeOfferTitles[draw], money ? MoneyDescription() : StaminaDescription());
        break;
    }
    default: break;
    }
}

// Expects Show to have turned all three pictures off and checked them for null, which is why
// `picture` is used here without a check.
void ADVideoWindow::ShowOffer(Graphic* picture, const char16_t* title, System::String* description)
{
    picture->set_enabled(true);
    Moxtar::NotNull(titleText)->set_text(Moxtar::NewString(title));
    Moxtar::NotNull(descriptionText)->set_text(description);
}

void ADVideoWindow::OnWatchClick()
{
    // Must come before the request: with no network RequestVideo finishes at once and calls
    // OnVideoResult, and a popup shown after that would stay up.
    WndMessage::Show();
    Moxtar::NotNull(AdManager::get_Instance())
        ->RequestVideo(AdManager::ResultCallback::Create<&ADVideoWindow::OnVideoResult>(this), rewardKind);
}

// The result is ignored because AdManager shows the outcome box. When a money or stamina reward is
// paid, Close has already run by this point, so nothing here may rely on the window's fields.
// After a failure the window stays open and the player can try again.
void ADVideoWindow::OnVideoResult(int32_t)
{
    WndMessage::Hide();
}

void ADVideoWindow::Close()
{
    // The UI is an object of its own and is destroyed separately from the window's; it is null
    // when the prefab did not load.
    if (Object::op_Inequality(root, nullptr))
        Object::Destroy(root);
    Object::Destroy(get_gameObject());
    s_Instance = nullptr;
}

namespace
{
// Registers the class, its fields and the methods to be found by name. Init and ShowOffer are left
// out, as C++ code here calls them directly. The fields are public in C++ but registered as
// private.
const auto s_ADVideoWindow = Moxtar::ClassBuilder<ADVideoWindow>(kGameAssemblyName, "", "ADVideoWindow")
                                 .Parent<OrvexEngine::MoxtarBehaviour>()
                                 .Field("rewardKind", &ADVideoWindow::rewardKind, Moxtar::kFieldPrivate)
                                 .Field("offerType", &ADVideoWindow::offerType, Moxtar::kFieldPrivate)
                                 .Field("root", &ADVideoWindow::root, Moxtar::kFieldPrivate)
                                 .Field("descriptionText", &ADVideoWindow::descriptionText, Moxtar::kFieldPrivate)
                                 .Field("titleText", &ADVideoWindow::titleText, Moxtar::kFieldPrivate)
                                 .Field("watchButton", &ADVideoWindow::watchButton, Moxtar::kFieldPrivate)
                                 .Field("closeButton", &ADVideoWindow::closeButton, Moxtar::kFieldPrivate)
                                 .Field("offerImageDefault", &ADVideoWindow::offerImageDefault, Moxtar::kFieldPrivate)
                                 .Field("offerImageMoney", &ADVideoWindow::offerImageMoney, Moxtar::kFieldPrivate)
                                 .Field("offerImageStamina", &ADVideoWindow::offerImageStamina, Moxtar::kFieldPrivate)
                                 .Method<&ADVideoWindow::Show>("Show")
                                 .Method<&ADVideoWindow::OnWatchClick>("OnWatchClick")
                                 .Method<&ADVideoWindow::OnVideoResult>("OnVideoResult")
                                 .Method<&ADVideoWindow::Close>("Close");
} // namespace
} // namespace Game
