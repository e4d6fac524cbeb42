/*
 * Tests the ad manager from a request through to its reward, music switch, popup and callback,
 * with recording functions in place of the native bridges. A test makes a request, reads which
 * bridge was asked, then queues an answer with Answer; nothing reaches the manager until Deliver
 * runs the queue. The manager asks the video channel first and the interstitial channel when there
 * is no video. AdManagerTest records each callback with the music switch as it stood at that
 * moment, which lets the tests tell calling back before the music is restored from calling back
 * after it.
 */
#include "Managed/Game/Ads/ADVideoWindow.h"
#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/Game/Screens/SceneHandbill.h"
#include "Managed/Game/Tests/AdTestSupport.h"
#include "Managed/Game/Windows/WndMessage.h"
#include "Managed/Game/Windows/WndShare.h"

namespace GameTests
{
namespace
{
using namespace Game;
using Strings = std::vector<std::string>;

// The share callback is a lambda without captures and cannot reach a test's locals, so it writes
// its outcomes to this static. Whoever reads them takes them with std::exchange, as nothing in the
// fixture clears them.
std::vector<bool>& ShareOutcomes()
{
    static std::vector<bool> outcomes;
    return outcomes;
}

// A started manager, the music on, and the requester's calls recorded with
// the music switch as it was at each call.
class AdManagerTest : public AdTest
{
protected:
    // Starting the manager already calls the bridges, so those calls are taken here and a test
    // sees just the ones it causes. The music is switched on so that a request turning it off can
    // be seen.
    void SetUp() override
    {
        AdTest::SetUp();
        m_Manager = AddManager();
        TakeBridgeCalls();
        Player()->settings->musicOn = true;
    }

    // Without captures, the lambda finds the music switch through RuntimeData and stores into the
    // static Results. The switch is read inside the callback, since a test reading it afterwards
    // would see the restored value.
    AdManager::ResultCallback* Requester()
    {
        return AdManager::ResultCallback::New(nullptr, [](System::Object*, int32_t result) {
            Results().push_back({result, RuntimeData::get_PlayerData()->settings->musicOn});
        });
    }
    struct Call
    {
        int32_t result;
        bool musicOnAtCall;
        // Lets EXPECT_EQ compare whole vectors of calls, and so their number and order too.
        bool operator==(const Call&) const = default;
    };
    // Outlives the fixture object, hence the clearing in TearDown.
    static std::vector<Call>& Results()
    {
        static std::vector<Call> results;
        return results;
    }
    // Empties the list as it reads it, so a second check in the same test sees only later
    // callbacks.
    std::vector<Call> TakeResults() { return std::exchange(Results(), {}); }
    void TearDown() override
    {
        Results().clear();
        AdTest::TearDown();
    }

    // One frame of `seconds`.
    void FrameOf(float seconds)
    {
        // The native frame time and the seconds given to Frame must agree, because the tests below
        // count waiting limits in exact multiples of them.
        Natives().frameTime = seconds;
        Frame(seconds);
    }
    void AnswerAndDeliver(const char* method, const char* argument)
    {
        Answer(method, argument);
        Deliver();
    }
    // Returns the row of the live table, so writing to it changes the reward the manager pays. It
    // gives nullptr when no row has the player's level, and the reward test uses the result
    // without checking it.
    LevelRow* CurrentLevelRow()
    {
        for (LevelRow* row : *RuntimeData::get_Tables()->levels)
            if (row->level == Player()->level)
                return row;
        return nullptr;
    }
    PlayerStatus* Status() { return Player()->status; }

    AdManager* m_Manager = nullptr;
};

// Checks neighbours on both sides of the edges: 7 is a tablet and 8 is not, 28 is and 29 is not,
// 10002 is and 10001 is not.
TEST(AdChannels, TheTabletGenerationsAreThoseOfTheEnginesTable)
{
    for (int32_t generation : {7, 10, 12, 15, 16, 19, 20, 23, 24, 27, 28, 10002})
        EXPECT_TRUE(IsPadGeneration(generation)) << generation;
    for (int32_t generation : {0, 1, 8, 11, 29, 10001})
        EXPECT_FALSE(IsPadGeneration(generation)) << generation;
}

// Compares the whole list, so the order in which the bridges start is fixed as well as their
// arguments.
TEST_F(AdTest, StartingUpNamesTheObjectAndStartsEveryBridgeWithItsSettings)
{
    // One of the generations that IsPadGeneration accepts. It must be set before AddManager, which
    // runs the start-up.
    m_Network.generation = 19;
    AdManager* manager = AddManager();
    EXPECT_EQ(AdManager::get_Instance(), manager);
    EXPECT_EQ(Moxtar::ToUTF8(manager->get_gameObject()->get_name()), "ADManager");
    EXPECT_EQ(TakeBridgeCalls(), (Strings{
                                     "VideoAdBridgeInitLib video-app video-secret video-channel video-user",
                                     "BannerAdBridgeInitLib ad-key banner-place 1 640 1136",
                                     "InterstitialAdBridgeInitLib ad-key interstitial-place",
                                     "ShareBridgeInitLib share-key  chat-app chat-secret",
                                     "AnalyticsBridgeStart stats-key stats-channel",
                                 }));
    // The order of the channels counts here too, as the vectors are compared element by element.
    std::vector<int32_t> types;
    for (AdChannel* channel : *manager->channels)
        types.push_back(channel->type);
    EXPECT_EQ(types, (std::vector<int32_t>{AdChannel::kPlaceholder, AdChannel::kVideo, AdChannel::kInterstitial}));

    // The settings are never logged, however a request goes.
    manager->RequestVideo(nullptr, AdManager::kMoneyReward);
    // Both answers wait in the queue and are delivered in this order, which takes the request
    // through the interstitial channel and a paid reward before the log is searched.
    Answer("OnCheckVideo", "novideo");
    Answer("OnADFinish", "ok");
    Deliver();
    for (const char* secret : {"video-secret", "chat-secret", "ad-key", "share-key", "stats-key"})
        EXPECT_FALSE(m_Console.Contains(secret)) << secret;
}

// No frame and no delivery happens here, so everything checked must come from the RequestVideo
// call itself. The false in the recorded call shows the music still off during the callback; the
// next check shows it on again afterwards.
TEST_F(AdManagerTest, WithoutInternetARequestCallsBackAtOnceBeforeTheMusicComesBack)
{
    m_Network.reachability = 0;
    m_Manager->RequestVideo(Requester(), AdManager::kMoneyReward);
    EXPECT_EQ(TakeResults(), (std::vector<Call>{{AdManager::kNoInternet, false}}));
    EXPECT_TRUE(Player()->settings->musicOn);
    EXPECT_TRUE(TakeBridgeCalls().empty()) << "no channel is asked";
    EXPECT_EQ(TakeBoxTexts(), (Strings{"No connection|Connect to the internet to watch a video."}));
    EXPECT_EQ(m_Manager->requestTimer, -1.0f);
}

// Follows one request through both channels. The first "novideo" moves it from video to
// interstitial, and the second ends it with kNoAd, a box and the music back.
TEST_F(AdManagerTest, ARequestAsksTheVideoThenTheInterstitialAndEndsWithoutAnAdWhenNeitherHasOne)
{
    m_Manager->RequestVideo(Requester(), AdManager::kMoneyReward);
    EXPECT_FALSE(Player()->settings->musicOn) << "no music while an ad is asked for";
    EXPECT_EQ(TakeBridgeCalls(), (Strings{"VideoAdBridgeCheckAD"}));
    Answer("OnCheckVideo", "novideo");
    EXPECT_TRUE(TakeBridgeCalls().empty()) << "answers arrive with the queue's delivery";
    Deliver();
    EXPECT_EQ(TakeBridgeCalls(), (Strings{"InterstitialAdBridgeCheckAD"}));
    AnswerAndDeliver("OnCheckVideo", "ready");
    EXPECT_TRUE(TakeResults().empty()) << "only a missing video means anything";

    // The interstitial channel is current: a missing video ends the request.
    AnswerAndDeliver("OnCheckVideo", "novideo");
    EXPECT_EQ(TakeResults(), (std::vector<Call>{{AdManager::kNoAd, false}}));
    EXPECT_TRUE(Player()->settings->musicOn);
    EXPECT_EQ(TakeBoxTexts(), (Strings{"No video|There is no video to watch right now. Try again later."}));
    EXPECT_TRUE(TakeBridgeCalls().empty());
}

// Only the exact word "fail" is a failure: the empty answer and "failed" both give kWatched. Each
// answer ends its request, so the next pass can start a new one.
TEST_F(AdManagerTest, AnyFinishButFailCountsAsWatched)
{
    struct Case
    {
        const char* answer;
        int32_t result;
    };
    for (const Case& c : {Case{"fail", AdManager::kAdFailed}, Case{"ok", AdManager::kWatched},
                          Case{"", AdManager::kWatched}, Case{"failed", AdManager::kWatched}})
    {
        m_Manager->RequestVideo(Requester(), AdManager::kNoReward);
        AnswerAndDeliver("OnADFinish", c.answer);
        EXPECT_EQ(TakeResults(), (std::vector<Call>{{c.result, false}})) << c.answer;
    }
    // The boxes of all four passes are read together, so the single text expected is the one from
    // the "fail" pass.
    EXPECT_EQ(TakeBoxTexts(), (Strings{"Video failed|The video could not be shown. Try again later."}))
        << "a watched ad of kind 7 pays nothing and shows nothing";
}

// Each case runs a full request and compares gains, not totals, since money and stamina add up
// from case to case.
TEST_F(AdManagerTest, RewardsArePaidByKindAndTheInterstitialPaysHalfAMoneyReward)
{
    // An odd amount shows the rounding: through the interstitial 25 / 2 pays 12. The stamina
    // reward is 9 through either channel.
    CurrentLevelRow()->moneyReward = 25;
    CurrentLevelRow()->staminaReward = 9;
    struct Case
    {
        int32_t kind;
        bool throughInterstitial;
        int64_t money;
        int64_t stamina;
        const char* box;
    };
    const Case cases[] = {
        {AdManager::kMoneyReward, false, 25, 0, "Reward|You got 25 money."},
        {AdManager::kMoneyReward, true, 12, 0, "Reward|You got 12 money."},
        {AdManager::kStaminaReward, true, 0, 9, "Reward|You got 9 stamina."},
        {AdManager::kStaminaReward, false, 0, 9, "Reward|You got 9 stamina."},
    };
    for (const Case& c : cases)
    {
        const int64_t money = Status()->money;
        const int64_t stamina = Status()->stamina;
        // Creates the offer window, so that its closing after the reward can be observed.
        ADVideoWindow::get_Instance();
        m_Manager->RequestVideo(Requester(), c.kind);
        // Queued without a delivery. The next line delivers both answers in order, so the
        // interstitial channel is the current one when "ok" arrives.
        if (c.throughInterstitial)
            Answer("OnCheckVideo", "novideo");
        AnswerAndDeliver("OnADFinish", "ok");
        EXPECT_EQ(Status()->money - money, c.money) << c.box;
        EXPECT_EQ(Status()->stamina - stamina, c.stamina) << c.box;
        EXPECT_EQ(TakeBoxTexts(), (Strings{c.box}));
        EXPECT_EQ(TakeResults(), (std::vector<Call>{{AdManager::kWatched, false}}));
        // The window is counted after a frame, which gives its destruction the chance to take
        // effect.
        Frame();
        EXPECT_EQ(CountLive<ADVideoWindow>(), 0) << "the offer window closes";
    }
    // The offers the rewards answer move a day on.
    EXPECT_GT(Player()->events->moneyOfferTime, m_Clock.Seconds());
    // Checks only that both times now lie ahead of the test's clock, not by how much.
    EXPECT_GT(Player()->events->staminaAdTime, m_Clock.Seconds());
}

// Builds a street scene by hand with just the button, clock and text that the refill touches. The
// handbills start at 0 so that any refill is a gain, and the text "x20" proves the scene was
// refreshed as well as the player's data.
TEST_F(AdManagerTest, AHandbillRewardRefillsAndHidesTheStreetsOffer)
{
    SceneHandbill* street = NewGameObject(u"Street")->AddComponent<SceneHandbill>();
    street->flyerVideoButton = NewGameObject(u"FlyerVideoButton")->AddComponent<OrvexEngine::UI::Button>();
    street->refillClock = NewGameObject(u"RefillClock")->AddComponent<OrvexEngine::UI::Image>();
    street->flyerText = NewGameObject(u"FlyerText")->AddComponent<OrvexEngine::UI::Text>();
    Status()->handbills = 0;
    m_Manager->RequestVideo(Requester(), AdManager::kHandbillRefill);
    AnswerAndDeliver("OnADFinish", "ok");
    EXPECT_GT(Status()->handbills, 0);
    EXPECT_FALSE(street->flyerVideoButton->get_gameObject()->get_activeSelf());
    EXPECT_EQ(Moxtar::ToUTF8(street->flyerText->get_text()), "x20") << "the street shows the new count";
    EXPECT_EQ(TakeBoxTexts(), (Strings{"Reward|Your handbills are refilled."}));
    Frame();
    EXPECT_EQ(CountLive<ADVideoWindow>(), 0) << "made and closed";
}

// The tip lasts 7 * 3600 + 3599 = 28799 seconds, one second short of eight hours, and the box
// still says 7: only whole hours are named. The counter goes from 0 to 1 on the first video and
// back to 0 on the second, which gives the tip.
TEST_F(AdManagerTest, EverySecondTipVideoTipsAStockForTheTipsHours)
{
    (*RuntimeData::get_Tables()->statusTemplates)[0]->tipDuration = 7 * 3600 + 3599;
    m_Manager->RequestVideo(Requester(), AdManager::kStockTip);
    AnswerAndDeliver("OnADFinish", "ok");
    EXPECT_TRUE(TakeBoxTexts().empty()) << "the first video only counts";
    EXPECT_EQ(Player()->events->tipAdCounter, 1);

    m_Manager->RequestVideo(Requester(), AdManager::kStockTip);
    AnswerAndDeliver("OnADFinish", "ok");
    EXPECT_EQ(Player()->events->tipAdCounter, 0);
    // The tipped stock is not known beforehand, so it is recognised by a tip end time that lies in
    // the future.
    StockHolding* tipped = nullptr;
    for (StockHolding* holding : *Player()->stocks)
        if (holding->tipEndTime > m_Clock.Seconds())
            tipped = holding;
    ASSERT_NE(tipped, nullptr);
    // A holding carries only the stock's id; the name for the expected text comes from the table
    // row with the same id.
    System::String* name = nullptr;
    for (StockRow* row : *RuntimeData::get_Tables()->stocks)
        if (row->id == tipped->id)
            name = row->name;
    EXPECT_EQ(TakeBoxTexts(), (Strings{"Stock tip|" + Moxtar::ToUTF8(name) + " will rise within the next 7 hours."}));
    // The requester hears of both videos, including the first, which gave no tip.
    EXPECT_EQ(TakeResults().size(), 2u);
}

// 59 frames of 0.5 s make 29.5 s and the popup is still there; the 60th reaches 30 s and hides it.
// Reaching the limit is enough. The limit ends only the popup: the request still takes its answer
// later, calls back and restores the music.
TEST_F(AdManagerTest, TheWaitingLimitHidesThePopupAndLeavesTheMusicOffWhileTheRequestStaysOpen)
{
    WndMessage::Show();
    m_Manager->RequestVideo(Requester(), AdManager::kNoReward);
    for (int frame = 0; frame < 59; ++frame)
        FrameOf(0.5f);
    EXPECT_NE(WndMessage::get_Instance(), nullptr);
    EXPECT_FALSE(Player()->settings->musicOn);
    FrameOf(0.5f);
    EXPECT_EQ(WndMessage::get_Instance(), nullptr) << "30 s waited";
    EXPECT_FALSE(Player()->settings->musicOn) << "the sound stays off until the request finishes";
    EXPECT_TRUE(TakeResults().empty()) << "the requester still waits";

    AnswerAndDeliver("OnADFinish", "ok");
    EXPECT_EQ(TakeResults(), (std::vector<Call>{{AdManager::kWatched, false}}))
        << "called back before the music switch is restored";
    EXPECT_TRUE(Player()->settings->musicOn) << "the finish gives the music back";

    // A video that starts hides the popup at once.
    WndMessage::Show();
    m_Manager->RequestVideo(Requester(), AdManager::kNoReward);
    // No frame runs between the request and this answer, so the popup can only have been hidden by
    // the answer and not by the waiting limit.
    AnswerAndDeliver("OnPlayVideo", "ok");
    EXPECT_EQ(WndMessage::get_Instance(), nullptr);
}

// The requester sees the music on, unlike in a video request, because the test itself turns it on
// while the request is open. After the finish the switch is off again.
TEST_F(AdManagerTest, AnInterstitialRequestAsksOnlyItsChannelAndLeavesTheSwitchAndTheTimer)
{
    Player()->settings->musicOn = false;
    m_Manager->ShowInterstitial(Requester(), AdManager::kNoReward);
    EXPECT_EQ(TakeBridgeCalls(), (Strings{"InterstitialAdBridgeCheckAD"}));
    EXPECT_EQ(m_Manager->requestTimer, -1.0f);
    // Changing the switch in mid-request separates the two possible results: the value remembered
    // from before the request is false, the current one is true, and the remembered one wins.
    Player()->settings->musicOn = true;
    AnswerAndDeliver("OnADFinish", "ok");
    EXPECT_EQ(TakeResults(), (std::vector<Call>{{AdManager::kWatched, true}}));
    EXPECT_FALSE(Player()->settings->musicOn) << "back to the switch as it was before";
}

// Frames of 0.5 s are counted around the 10 s limit: 20 frames make exactly 10 s and do nothing,
// the 21st makes 10.5 s and tries again. The retry uses a different entry point from the first
// showing.
TEST_F(AdManagerTest, AFailedBannerIsTriedAgainEveryTenSecondsAfterTheTutorialUntilItAnswersOk)
{
    m_Manager->ShowBanner();
    EXPECT_EQ(TakeBridgeCalls(), (Strings{"BannerAdBridgeShowBanner"}));
    AnswerAndDeliver("OnBanner", "fail");
    for (int frame = 0; frame < 21; ++frame)
        FrameOf(0.5f);
    EXPECT_TRUE(TakeBridgeCalls().empty()) << "not during the tutorial";

    // The 10.5 s spent in the tutorial do not count towards the wait, or the first of these frames
    // would already try again.
    Player()->guide->stage = 2;
    for (int frame = 0; frame < 20; ++frame)
        FrameOf(0.5f);
    EXPECT_TRUE(TakeBridgeCalls().empty()) << "10 s are not more than 10 s";
    FrameOf(0.5f);
    EXPECT_EQ(TakeBridgeCalls(), (Strings{"BannerAdBridgeShowBannerTry"}));

    m_Network.reachability = 0;
    for (int frame = 0; frame < 21; ++frame)
        FrameOf(0.5f);
    EXPECT_TRUE(TakeBridgeCalls().empty()) << "not without internet";

    // With the internet back and 42 frames, or 21 s, two retries would be due if the "ok" had not
    // stopped them.
    m_Network.reachability = 1;
    AnswerAndDeliver("OnBanner", "ok");
    for (int frame = 0; frame < 42; ++frame)
        FrameOf(0.5f);
    EXPECT_TRUE(TakeBridgeCalls().empty()) << "a banner that answered ok is left alone";
}

// The second "ok" finds no waiting requester and is ignored. The three shares therefore give three
// outcomes: true, false for the failed one, and false at once for the one without internet.
TEST_F(AdManagerTest, AShareAnswersItsRequesterOnceAndAtOnceWithoutInternet)
{
    auto* requester =
        AdManager::ShareCallback::New(nullptr, [](System::Object*, bool ok) { ShareOutcomes().push_back(ok); });
    m_Manager->Share(requester);
    // Taking the calls here leaves just those of the second and third share for the count at the
    // end.
    EXPECT_EQ(TakeBridgeCalls(), (Strings{"ShareBridgeShare  Come and make your fortune on the street with me! "
                                          "https://game.orvex.invalid/share "}));
    AnswerAndDeliver("OnShare", "ok");
    AnswerAndDeliver("OnShare", "ok");
    m_Manager->Share(requester);
    AnswerAndDeliver("OnShare", "fail");
    m_Network.reachability = 0;
    m_Manager->Share(requester);
    EXPECT_EQ(TakeBridgeCalls().size(), 1u) << "only the share made with internet";
    EXPECT_EQ(std::exchange(ShareOutcomes(), {}), (std::vector<bool>{true, false, false}));
}

// Goes through the conditions one at a time: the tutorial, pausing instead of resuming, a share
// still open, and a level below kShareInviteLevel each keep the window closed.
TEST_F(AdManagerTest, ResumingAfterTheTutorialFromLevelSevenInvitesToShare)
{
    // Sends the message by name with a boxed bool, so the manager's handler is found by its method
    // name rather than called directly.
    auto resume = [this](bool paused) {
        m_Manager->get_gameObject()->SendMessage(u"OnApplicationPause"_s, Moxtar::Box(paused));
    };
    Player()->level = AdManager::kShareInviteLevel;
    resume(false);
    auto noWindow = [] { return OrvexEngine::Object::op_Equality(WndShare::get_Instance(), nullptr); };
    EXPECT_TRUE(noWindow()) << "not during the tutorial";
    Player()->guide->stage = 2;
    resume(true);
    EXPECT_TRUE(noWindow()) << "pausing invites nothing";
    resume(false);
    ASSERT_FALSE(noWindow()) << "made";
    // Close switches off the canvas and keeps the window, so from here on an open window is told
    // by its canvas and no longer by its existence.
    auto shown = [] { return WndShare::get_Instance()->canvas->get_enabled(); };
    WndShare::get_Instance()->Close();
    resume(false);
    EXPECT_TRUE(shown()) << "opened again";

    WndShare::get_Instance()->Close();
    // Leaves a share unanswered, so the resume that follows counts as the return from sharing and
    // opens nothing.
    m_Manager->Share(AdManager::ShareCallback::New(nullptr, [](System::Object*, bool) {}));
    resume(false);
    EXPECT_FALSE(shown()) << "coming back from a share";
    // The share is answered before the level is lowered; otherwise the open share alone would
    // explain why the window stays closed.
    AnswerAndDeliver("OnShare", "ok");
    Player()->level = AdManager::kShareInviteLevel - 1;
    resume(false);
    EXPECT_FALSE(shown());
}
} // namespace
} // namespace GameTests
