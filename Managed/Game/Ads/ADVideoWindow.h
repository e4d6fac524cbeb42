#pragma once

// The offer window that game controls open when a reward could help the
// player: watching an ad pays it.

#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Managed/OrvexEngine/GameObject.h"

namespace Game
{
class ADVideoWindow : public OrvexEngine::MoxtarBehaviour
{
public:
    static constexpr const char16_t* kObjectName = u"ADVideoWindow";
    static constexpr const char16_t* kPrefabPath = u"UI/ADVideoWindow";

    // What the window offers.
    enum OfferType : int32_t
    {
        kPlainOffer = 0,
        kMoneyOffer = 1,
        kStaminaOffer = 2,
        // Money or stamina, drawn at random.
        kFreeOffer = 3,
    };
    // The free offer draws one of this many cases; the even ones pay money.
    static constexpr int32_t kFreeOfferCases = 5;

    static constexpr const char16_t* kPlainTitle = u"Free reward";
    static constexpr const char16_t* kPlainDescription = u"Watch a short video for a reward.";
    static constexpr const char16_t* kMoneyTitle = u"Short of money?";
    static constexpr const char16_t* kStaminaTitle = u"Out of stamina?";
    // {0}: the amount the video pays.
    static constexpr const char16_t* kMoneyFormat = u"Watch a short video and get {0} money.";
    static constexpr const char16_t* kStaminaFormat = u"Watch a short video and get {0} stamina.";
    static constexpr const char16_t* kFreeOfferTitles[kFreeOfferCases] = {
        u"Lucky day!", u"Take a break!", u"Pocket money!", u"Catch your breath!", u"A tip from the street!",
    };

    // The window, made with its prefab when there is none; without the
    // prefab it keeps the offer it is shown for and is not seen.
    static ADVideoWindow* get_Instance();
    // Loads the prefab, finds the children and binds the two buttons.
    void Init();
    // Fills the window for an offer of reward `kind`; an unknown offer type
    // leaves every offer picture off and the texts as they were.
    void Show(int32_t kind, int32_t type);
    // Shows the waiting popup and requests the video.
    void OnWatchClick();
    void OnVideoResult(int32_t result);
    // Destroys the window's UI and object and clears the instance.
    void Close();

    int32_t rewardKind;
    int32_t offerType;
    OrvexEngine::GameObject* root;
    OrvexEngine::UI::Text* descriptionText;
    OrvexEngine::UI::Text* titleText;
    OrvexEngine::UI::Button* watchButton;
    OrvexEngine::UI::Button* closeButton;
    OrvexEngine::UI::Graphic* offerImageDefault;
    OrvexEngine::UI::Graphic* offerImageMoney;
    OrvexEngine::UI::Graphic* offerImageStamina;

private:
    // Shows one offer picture with its title and description.
    void ShowOffer(OrvexEngine::UI::Graphic* picture, const char16_t* title, System::String* description);

    static inline ADVideoWindow* s_Instance = nullptr;
};
} // namespace Game
