#pragma once

// The game's advertising and sharing, kept across scenes on the object
// "ADManager": it starts the native bridges, runs the banner, one rewarded
// request at a time through its ad channels (with a 30-second wait for the
// waiting popup) and one share at a time, and receives the bridges' answers
// as script messages. A finished request pays its reward, shows the outcome
// in a message box, redraws the hub, calls its requester back and gives the
// music back.

#include "Managed/Game/Ads/AdChannel.h"
#include "Managed/Game/Data/GameRecords.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Platform/Moxtar/Delegate.h"

namespace Game
{
class AdManager : public OrvexEngine::MoxtarBehaviour
{
public:
    // The object every bridge answers.
    static constexpr const char16_t* kObjectName = u"ADManager";
    // How long the waiting popup waits for a rewarded request's answer.
    static constexpr float kRequestSeconds = 30.0f;
    // How often, after the tutorial, a banner that failed is tried again.
    static constexpr float kBannerRetrySeconds = 10.0f;
    // Resuming the game from this level on invites the player to share.
    static constexpr int32_t kShareInviteLevel = 7;

    // What a successful request pays.
    enum RequestKind : int32_t
    {
        kMoneyReward = 3,
        kStaminaReward = 4,
        kHandbillRefill = 5,
        kStockTip = 6,
        // An interstitial shown for its own sake.
        kNoReward = 7,
    };
    // What the requester is called back with.
    enum Result : int32_t
    {
        kNoInternet = 0,
        kNoAd = 1,
        kAdFailed = 2,
        kWatched = 3,
    };

    // The message boxes of a finished request: a title and a text for each
    // failure, and the rewards' (formats take the amount, the tip the stock's
    // name and the hours).
    static constexpr const char16_t* kNoInternetTitle = u"No connection";
    static constexpr const char16_t* kNoInternetText = u"Connect to the internet to watch a video.";
    static constexpr const char16_t* kNoAdTitle = u"No video";
    static constexpr const char16_t* kNoAdText = u"There is no video to watch right now. Try again later.";
    static constexpr const char16_t* kAdFailedTitle = u"Video failed";
    static constexpr const char16_t* kAdFailedText = u"The video could not be shown. Try again later.";
    static constexpr const char16_t* kRewardTitle = u"Reward";
    static constexpr const char16_t* kMoneyRewardFormat = u"You got {0} money.";
    static constexpr const char16_t* kStaminaRewardFormat = u"You got {0} stamina.";
    static constexpr const char16_t* kHandbillRewardText = u"Your handbills are refilled.";
    static constexpr const char16_t* kStockTipTitle = u"Stock tip";
    static constexpr const char16_t* kStockTipFormat = u"{0} will rise within the next {1} hours.";
    // What a share posts.
    static constexpr const char16_t* kShareText = u"Come and make your fortune on the street with me!";
    static constexpr const char16_t* kShareLink = u"https://game.orvex.invalid/share";

    using ResultCallback = System::Action<int32_t>;
    using ShareCallback = System::Action<bool>;

    void _ctor();
    // Null before the manager's Awake.
    static AdManager* get_Instance() { return s_Instance; }
    // Carrier data or a local network.
    static bool IsNetworkReachable();
    void Awake();
    void Update();
    void OnApplicationPause(bool paused);
    // Makes the channels and starts their bridges.
    void Init();

    void ShowBanner();
    // A rewarded request through the channels, video first; the requester
    // hears the result once the request ends, at once without internet.
    void RequestVideo(ResultCallback* onResult, int32_t kind);
    // A request on the interstitial channel alone.
    void ShowInterstitial(ResultCallback* onResult, int32_t kind);
    // The requester hears whether the share succeeded; false at once without internet.
    void Share(ShareCallback* onDone);
    void TryNextChannel();
    void Finish(int32_t result, int32_t kind);

    // The bridges' answers.
    void OnBanner(System::String* answer);
    void OnShare(System::String* answer);
    void OnCheckVideo(System::String* answer);
    void OnPlayVideo(System::String* answer);
    void OnADFinish(System::String* answer);

    List<AdChannel*>* channels;
    AdChannel* currentChannel;
    int32_t requestKind;
    ResultCallback* onResult;
    int32_t nextChannelIndex;
    // The player's music switch before the request turned it off.
    bool savedMusicOn;
    // What the waiting popup has left to wait; below 0 when nothing waits.
    float requestTimer;
    // The banner answered "ok" since it was last shown.
    bool bannerShown;
    float bannerRetryTime;
    ShareCallback* pendingShare;

    // The bridges' keys, identifiers and secrets: settings of the game, set
    // with the manager's object and never logged.
    System::String* videoAppId;
    System::String* videoSecret;
    System::String* videoChannel;
    System::String* videoUserId;
    System::String* adAppKey;
    System::String* bannerPlacementId;
    System::String* interstitialPlacementId;
    System::String* shareAppKey;
    System::String* chatAppId;
    System::String* chatAppSecret;
    System::String* analyticsAppKey;
    System::String* analyticsChannel;

private:
    void PayReward(int32_t kind);
    void RestoreMusic();

    static inline AdManager* s_Instance = nullptr;
};
} // namespace Game
