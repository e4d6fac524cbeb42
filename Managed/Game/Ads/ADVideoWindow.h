#pragma once

// The offer window that game controls open when a reward could help the
// player: watching an ad pays it.

#include "Managed/OrvexEngine/GameObject.h"

namespace Game
{
// Stand-in: the window's object and instance, made by the first get_Instance
// and gone with Close, and the offer it was shown for; its prefab, texts,
// offer graphics and buttons come with the UI library's text and button.
class ADVideoWindow : public OrvexEngine::MoxtarBehaviour
{
public:
    static constexpr const char16_t* kObjectName = u"ADVideoWindow";
    // What the window offers: its graphic and its texts.
    enum OfferType : int32_t
    {
        kDefaultOffer = 0,
        kMoneyOffer = 1,
        kStaminaOffer = 2,
        kRandomOffer = 3,
    };

    static ADVideoWindow* get_Instance();
    // Keeps the reward kind and the offer type (0 to 3) it shows.
    void Show(int32_t kind, int32_t type);
    // Destroys the window's object and clears the instance.
    void Close();

    int32_t rewardKind;
    int32_t offerType;

private:
    static inline ADVideoWindow* s_Instance = nullptr;
};
} // namespace Game
