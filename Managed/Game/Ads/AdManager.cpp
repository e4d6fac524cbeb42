/*
 * Runs rewarded ads, the banner and sharing for the game. RequestVideo mutes the music and asks
 * the channels in turn; the bridges answer through the On... methods, which try the next channel
 * or end the request in Finish. Finish pays the reward or shows why there is none, tells the
 * requester and restores the music. One set of fields holds the current request, so the manager
 * handles one at a time. Awake must run first, since it stores the instance that the channels read
 * their settings from.
 */
#include "Managed/Game/Ads/AdManager.h"

#include "Managed/Game/Ads/ADVideoWindow.h"
#include "Managed/Game/Ads/AdPlugins.h"
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/Game/Screens/SceneHandbill.h"
#include "Managed/Game/Sound/SoundPlayer.h"
#include "Managed/Game/Windows/TextMessageBox.h"
#include "Managed/Game/Windows/WndMessage.h"
#include "Managed/Game/Windows/WndShare.h"
#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Values/Input.h"
#include "Platform/Moxtar/Format.h"

namespace Game
{
using OrvexEngine::Object;

namespace
{
// What the interstitial channel pays of a money reward.
constexpr float kInterstitialMoneyShare = 0.5f;
// The stock tip's duration is held in seconds and shown in hours.
constexpr int64_t kSecondsPerHour = 3600;

SoundSettings* PlayerSoundSwitches()
{
    return Moxtar::NotNull(CurrentPlayer()->settings);
}

EventRecord* PlayerEvents()
{
    return Moxtar::NotNull(CurrentPlayer()->events);
}

bool IsBridgeAnswer(System::String* answer, const char16_t* expected)
{
    return System::String::Equals(answer, Moxtar::NewString(expected));
}

void ShowOutcomeBox(const char16_t* title, System::String* text)
{
    TextMessageBox::Show(Moxtar::NewString(title), text, true, nullptr);
}

void ShowOutcomeBox(const char16_t* title, const char16_t* text)
{
    ShowOutcomeBox(title, Moxtar::NewString(text));
}
} // namespace

bool AdManager::IsNetworkReachable()
{
    // Just 1 and 2 count as connected; any other value, such as 0, is treated as offline.
    const int32_t reachability = OrvexEngine::Application::get_internetReachability();
    return reachability == 1 || reachability == 2;
}

void AdManager::_ctor()
{
    channels = List<AdChannel*>::New();
    requestKind = kMoneyReward;
    // Position 0 holds the placeholder, so requests start at 1.
    nextChannelIndex = 1;
    savedMusicOn = true;
    // Zero or less means that no wait is running; Update counts down positive values alone.
    requestTimer = -1.0f;
    // Starting as shown keeps Update from retrying the banner until OnBanner reports that it is
    // missing.
    bannerShown = true;
}

void AdManager::Awake()
{
    // Bridges address their answers to an object by name, so this name has to match the one they
    // send to.
    get_gameObject()->set_name(Moxtar::NewString(kObjectName));
    s_Instance = this;
    Object::DontDestroyOnLoad(this);
    // Has to follow the assignment of s_Instance: the channels started in Init fetch their keys
    // through get_Instance.
    Init();
    SharePlugin::InitLib(shareAppKey, u""_s, chatAppId, chatAppSecret);
    AnalyticsPlugin::Start(analyticsAppKey, analyticsChannel);
}

void AdManager::Init()
{
    // The order of adding is the order of asking: placeholder at 0, video at 1, interstitial at 2.
    // A channel added at the end is asked last.
    channels = List<AdChannel*>::New();
    channels->Add(Moxtar::New<PlaceholderAdChannel>());
    channels->Add(Moxtar::New<VideoAdChannel>());
    channels->Add(Moxtar::New<InterstitialAdChannel>());
    for (AdChannel* channel : *channels)
        channel->Init();
}

void AdManager::Update()
{
    const float deltaTime = OrvexEngine::Time::get_deltaTime();
    // Counts down for RequestVideo; ShowInterstitial does not start the timer.
    if (currentChannel != nullptr && requestTimer > 0.0f)
    {
        requestTimer -= deltaTime;
        // The request stays open for a late answer: the player gets the game
        // back, and the sound stays off until the request finishes.
        if (requestTimer <= 0.0f)
            WndMessage::Hide();
    }
    // The banner is not retried before the guide is finished. The clock also runs while the banner
    // is up, so after the banner goes missing the first retry comes within one interval, not after
    // a full one.
    if (Moxtar::NotNull(CurrentPlayer()->guide)->IsFinished())
    {
        bannerRetryTime += deltaTime;
        if (bannerRetryTime > kBannerRetrySeconds)
        {
            bannerRetryTime = 0.0f;
            if (!bannerShown && IsNetworkReachable())
                BannerAdPlugin::ShowBannerTry();
        }
    }
}

void AdManager::OnApplicationPause(bool paused)
{
    // A share leaves the application: coming back from it invites nothing.
    if (paused || pendingShare != nullptr)
        return;
    // On return to the application, a player who has finished the guide and reached
    // kShareInviteLevel is invited to share. An existing window is reopened; otherwise one is
    // made.
    PlayerData* player = CurrentPlayer();
    if (!Moxtar::NotNull(player->guide)->IsFinished() || player->level < kShareInviteLevel)
        return;
    if (WndShare* window = WndShare::get_Instance(); Object::op_Inequality(window, nullptr))
        window->Open();
    else
        WndShare::GetOrCreate();
}

void AdManager::ShowBanner()
{
    // Assumed shown until OnBanner says otherwise, which keeps Update from asking again in the
    // meantime.
    bannerShown = true;
    BannerAdPlugin::ShowBanner();
}

void AdManager::RequestVideo(ResultCallback* callback, int32_t kind)
{
    SoundSettings* switches = PlayerSoundSwitches();
    // The player's setting must be saved before the next line switches it off; RestoreMusic puts
    // it back from here.
    savedMusicOn = switches->musicOn;
    switches->musicOn = false;
    SoundPlayer2D::get_Instance()->StopMusic();
    requestTimer = kRequestSeconds;
    nextChannelIndex = 1;
    onResult = callback;
    requestKind = kind;
    if (!IsNetworkReachable())
    {
        // Ends the request at once: the requester's callback runs before RequestVideo returns, and
        // Finish undoes the muting done above.
        Finish(kNoInternet, kind);
        return;
    }
    OrvexEngine::Debug::Log(Moxtar::Format(u"Rewarded request of kind {0}"_s, kind));
    TryNextChannel();
}

// Asks the interstitial channel directly, with no network check, no timer and no fallback to
// another channel. The musicOn switch is saved but left as it is; the music itself is stopped.
void AdManager::ShowInterstitial(ResultCallback* callback, int32_t kind)
{
    savedMusicOn = PlayerSoundSwitches()->musicOn;
    SoundPlayer2D::get_Instance()->StopMusic();
    onResult = callback;
    requestKind = kind;
    // Cleared first, so that a list without an interstitial channel is caught by NotNull below
    // instead of asking the channel of an earlier request.
    currentChannel = nullptr;
    for (AdChannel* channel : *channels)
        if (channel->type == AdChannel::kInterstitial)
        {
            currentChannel = channel;
            break;
        }
    Moxtar::NotNull(currentChannel)->Check();
}

void AdManager::Share(ShareCallback* onDone)
{
    // Offline, the requester hears false at once and pendingShare stays as it was. A null callback
    // is allowed.
    if (!IsNetworkReachable())
    {
        if (onDone != nullptr)
            onDone->Invoke(false);
        return;
    }
    // Set before the bridge is called, so that OnShare finds the requester whenever the answer
    // comes.
    pendingShare = onDone;
    SharePlugin::Share(u""_s, Moxtar::NewString(kShareText), Moxtar::NewString(kShareLink), u""_s);
}

void AdManager::TryNextChannel()
{
    // With three channels, the first call asks position 1, a "novideo" answer leads to position 2,
    // and another finds position 3 past the end and finishes with kNoAd.
    if (nextChannelIndex >= channels->get_Count())
    {
        Finish(kNoAd, requestKind);
        return;
    }
    currentChannel = (*channels)[nextChannelIndex];
    // Moves on before asking, so that an answer arriving during Check leads to the next channel
    // and not to the same one again.
    ++nextChannelIndex;
    currentChannel->Check();
    OrvexEngine::Debug::Log(Moxtar::Format(u"Ad channel of type {0} asked"_s, currentChannel->type));
}

// The single end of a request, and its order matters: the reward is paid before the hub refreshes
// and before the requester is called, so both see the player's new state. A result outside the
// four cases shows no box and pays nothing, but still refreshes, calls back and restores the
// music.
void AdManager::Finish(int32_t result, int32_t kind)
{
    switch (result)
    {
    case kNoInternet: ShowOutcomeBox(kNoInternetTitle, kNoInternetText); break;
    case kNoAd: ShowOutcomeBox(kNoAdTitle, kNoAdText); break;
    case kAdFailed: ShowOutcomeBox(kAdFailedTitle, kAdFailedText); break;
    case kWatched: PayReward(kind); break;
    default: break;
    }
    if (SceneMain* hub = SceneMain::get_Instance(); Object::op_Inequality(hub, nullptr))
        hub->Refresh();
    if (onResult != nullptr)
        onResult->Invoke(result);
    RestoreMusic();
    // Stops the countdown, so that Update does not hide a popup opened after this request.
    requestTimer = -1.0f;
}

void AdManager::PayReward(int32_t kind)
{
    switch (kind)
    {
    case kMoneyReward:
    {
        // A video pays the full amount and an interstitial half, cut to a whole number: 501
        // becomes 250.5 and pays 250. The box shows the amount actually paid.
        int32_t amount = RuntimeData::GetMoneyReward();
        if (currentChannel != nullptr && currentChannel->type == AdChannel::kInterstitial)
            amount = TruncateToInt(static_cast<float>(amount) * kInterstitialMoneyShare);
        // Only moves the next daily money offer on.
        PlayerEvents()->TryMoneyOffer();
        RuntimeData::AddMoney(amount);
        ShowOutcomeBox(kRewardTitle, Moxtar::Format(Moxtar::NewString(kMoneyRewardFormat), amount));
        ADVideoWindow::get_Instance()->Close();
        break;
    }
    case kStaminaReward:
    {
        const int32_t amount = RuntimeData::GetStaminaReward();
        // Only moves the next daily stamina offer on.
        PlayerEvents()->TryStaminaAd();
        RuntimeData::AddStamina(amount);
        ShowOutcomeBox(kRewardTitle, Moxtar::Format(Moxtar::NewString(kStaminaRewardFormat), amount));
        ADVideoWindow::get_Instance()->Close();
        break;
    }
    case kHandbillRefill:
    {
        RuntimeData::RefillHandbills();
        ShowOutcomeBox(kRewardTitle, kHandbillRewardText);
        ADVideoWindow::get_Instance()->Close();
        // The refill can be paid while the handbill screen is not there. If it is, its flyer
        // display is updated and its video button, when present, is hidden.
        if (SceneHandbill* street = SceneHandbill::get_Instance(); Object::op_Inequality(street, nullptr))
        {
            street->UpdateFlyerDisplay();
            if (Object::op_Inequality(street->flyerVideoButton, nullptr))
                street->flyerVideoButton->get_gameObject()->SetActive(false);
        }
        break;
    }
    case kStockTip:
    {
        // Every second video gives a tip; the first only counts.
        const int32_t videos = PlayerEvents()->AdvanceTipCounter();
        // At 1 the player data is saved, so the count is kept for the second video, and no box is
        // shown.
        if (videos == 2)
        {
            StockHolding* holding = RuntimeData::DrawStockTip();
            // The holding carries just the stock's id; the name comes from the table, which must
            // have a row for it.
            StockRow* row = Moxtar::NotNull(FindById(Tables()->stocks, holding->id));
            // Whole hours, rounded down: 5400 seconds show as 1.
            const int64_t hours = Template()->tipDuration / kSecondsPerHour;
            ShowOutcomeBox(kStockTipTitle, Moxtar::Format(Moxtar::NewString(kStockTipFormat), row->name, hours));
        }
        else if (videos == 1)
            RuntimeData::SavePlayerData();
        break;
    }
    default: break;
    }
}

void AdManager::RestoreMusic()
{
    // The switch goes back before the music resumes, so ResumeMusic runs under the player's own
    // setting.
    PlayerSoundSwitches()->musicOn = savedMusicOn;
    SoundPlayer2D::get_Instance()->ResumeMusic();
}

void AdManager::OnBanner(System::String* answer)
{
    // Any answer but "ok" marks the banner as missing, and Update then retries it.
    bannerShown = IsBridgeAnswer(answer, u"ok");
}

void AdManager::OnShare(System::String* answer)
{
    ShareCallback* requester = pendingShare;
    if (requester == nullptr)
        return;
    // Cleared before the call, so that the requester may start another share from its callback
    // without losing it. A repeated answer finds null and is dropped.
    pendingShare = nullptr;
    requester->Invoke(IsBridgeAnswer(answer, u"ok"));
}

void AdManager::OnCheckVideo(System::String* answer)
{
    // Only a missing video means anything: a ready one plays by itself.
    if (IsBridgeAnswer(answer, u"novideo"))
        TryNextChannel();
}

void AdManager::OnPlayVideo(System::String*)
{
    // The ad has started, so the waiting popup goes; the request itself stays open until
    // OnADFinish.
    WndMessage::Hide();
}

void AdManager::OnADFinish(System::String* answer)
{
    // "fail" alone counts as a failure; any other answer pays the kind kept from the request.
    Finish(IsBridgeAnswer(answer, u"fail") ? kAdFailed : kWatched, requestKind);
}

namespace
{
// The bridges' answers and the engine's events reach the manager through these method names, so a
// string such as "OnADFinish" has to stay equal to what VideoAdBridge sends. RequestVideo,
// ShowInterstitial and Share are called from C++ and are not registered. The keys and ids are
// registered without the private flag that the request state carries.
const auto s_AdManager = Moxtar::ClassBuilder<AdManager>(kGameAssemblyName, "", "AdManager")
                             .Parent<OrvexEngine::MoxtarBehaviour>()
                             .Field("channels", &AdManager::channels, Moxtar::kFieldPrivate)
                             .Field("currentChannel", &AdManager::currentChannel, Moxtar::kFieldPrivate)
                             .Field("requestKind", &AdManager::requestKind, Moxtar::kFieldPrivate)
                             .Field("onResult", &AdManager::onResult, Moxtar::kFieldPrivate)
                             .Field("nextChannelIndex", &AdManager::nextChannelIndex, Moxtar::kFieldPrivate)
                             .Field("savedMusicOn", &AdManager::savedMusicOn, Moxtar::kFieldPrivate)
                             .Field("requestTimer", &AdManager::requestTimer, Moxtar::kFieldPrivate)
                             .Field("bannerShown", &AdManager::bannerShown, Moxtar::kFieldPrivate)
                             .Field("bannerRetryTime", &AdManager::bannerRetryTime, Moxtar::kFieldPrivate)
                             .Field("pendingShare", &AdManager::pendingShare, Moxtar::kFieldPrivate)
                             .Field("videoAppId", &AdManager::videoAppId)
                             .Field("videoSecret", &AdManager::videoSecret)
                             .Field("videoChannel", &AdManager::videoChannel)
                             .Field("videoUserId", &AdManager::videoUserId)
                             .Field("adAppKey", &AdManager::adAppKey)
                             .Field("bannerPlacementId", &AdManager::bannerPlacementId)
                             .Field("interstitialPlacementId", &AdManager::interstitialPlacementId)
                             .Field("shareAppKey", &AdManager::shareAppKey)
                             .Field("chatAppId", &AdManager::chatAppId)
                             .Field("chatAppSecret", &AdManager::chatAppSecret)
                             .Field("analyticsAppKey", &AdManager::analyticsAppKey)
                             .Field("analyticsChannel", &AdManager::analyticsChannel)
                             .Constructor<&AdManager::_ctor>()
                             .Method<&AdManager::Awake>("Awake")
                             .Method<&AdManager::Update>("Update")
                             .Method<&AdManager::OnApplicationPause>("OnApplicationPause")
                             .Method<&AdManager::OnBanner>("OnBanner")
                             .Method<&AdManager::OnShare>("OnShare")
                             .Method<&AdManager::OnCheckVideo>("OnCheckVideo")
                             .Method<&AdManager::OnPlayVideo>("OnPlayVideo")
                             .Method<&AdManager::OnADFinish>("OnADFinish");
} // namespace
} // namespace Game
