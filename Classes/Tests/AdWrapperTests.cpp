/*
 * Checks the banner and interstitial wrappers against a simulated ad service and a fake engine
 * that records what it is told. A test makes a wrapper, acts on its view or ad, and lets Refresh
 * run the main loop so that pending answers and removals take effect. Events then hands over the
 * recorded actions and empties the record, so each comparison covers only what happened since the
 * one before. The ad service is shared between tests and is therefore reset around each of them.
 */
#include "Classes/Ads/OrvexADBanner.h"
#include "Classes/Ads/OrvexInterstitialAd.h"
#include "Classes/HostInterface.h"
#include "Classes/Tests/HostTestFixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using Calls = std::vector<std::string>;

// The host launched and an ad service that serves every request.
class AdWrapperTest : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        GetAdService().Reset();
        Launch();
        // Drops what the launch itself recorded, so that a test's first Events call starts from
        // nothing.
        TakeActions();
    }
    void TearDown() override
    {
        HostTest::TearDown();
        GetAdService().Reset();
    }
    // The engine's actions since the last call, without the frames the
    // display link runs.
    Calls Events()
    {
        Calls events = TakeActions();
        std::erase(events, "EngineRunFrame");
        return events;
    }
    // What `action` prints.
    template<class Action>
    static std::string Printed(const Action& action)
    {
        testing::internal::CaptureStdout();
        action();
        return testing::internal::GetCapturedStdout();
    }

    HostView m_Parent{HostRect{0, 0, 320, 480}};
};

TEST_F(AdWrapperTest, ABannerSitsWhereItsLayoutSaysAndBelowTheParentWhileHidden)
{
    // The expected centres follow from the sizes. A standard banner fills the width, so x is 160,
    // and y is 25 at the top or 480 - 25 = 455 at the bottom. A medium rectangle with layout 0
    // sits in the top left corner at {150, 125}; with layout 6 it is at the right edge, 320 - 150
    // = 170, and half way down at 240.
    struct Case
    {
        int type;
        int32_t layout;
        HostPoint shown;
    };
    // The parent is 320 x 480; a standard banner 320 x 50, a medium rectangle 300 x 250.
    const Case cases[] = {{kAdTypeBanner, 1, {160, 455}},
                          {kAdTypeBanner, 0, {160, 25}},
                          {kAdTypeBanner, 2, {160, 25}},
                          {kAdTypeBanner, 3, {160, 455}},
                          {kAdTypeBanner, kBannerLayoutUser, {160, 100}},
                          {kAdTypeMediumRectangle, 6, {170, 240}},
                          {kAdTypeMediumRectangle, 0, {150, 125}},
                          {kAdTypeMediumRectangle, 15, {40, 100}},
                          {kAdTypeMediumRectangle, kBannerLayoutUser, {40, 100}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", layout " << c.layout);
        OrvexADBanner banner(&m_Parent, c.layout, c.type);
        // Set in every case, but only the user layout and layout 15 follow it. The standard banner
        // takes just the y of 100 and stays centred across the width.
        banner.PositionForUserLayout({40, 100});
        banner.ShowBanner(true);
        const HostSize size = banner.GetView()->GetBounds().Size();
        EXPECT_EQ(size, c.type == kAdTypeBanner ? (HostSize{320, 50}) : (HostSize{300, 250}));
        EXPECT_EQ(banner.GetView()->GetCenter(), c.shown);
        banner.ShowBanner(false);
        // Hiding moves the view instead of setting its hidden flag. The centre goes one full
        // height below the parent's bottom edge, to 530 or 730, so a banner 50 high has its top at
        // 505, outside the 480 of the parent.
        EXPECT_EQ(banner.GetView()->GetCenter(), (HostPoint{c.shown.x, 480 + size.height}));
        EXPECT_FALSE(banner.GetView()->IsHidden());
        EXPECT_FALSE(banner.IsAdVisible());
    }
}

TEST_F(AdWrapperTest, ABannerCountsInTheEngineViewUntilItGoesAndLeavesItsParentLater)
{
    // Held in an optional so that reset() can end the banner's life in the middle of the test.
    std::optional<OrvexADBanner> banner(std::in_place, &m_Parent, 1);
    // Fetched while the banner exists; after the reset it serves only as the key to look up in the
    // engine's record.
    AdBannerView* view = banner->GetView();
    EXPECT_EQ(view->GetSuperview(), &m_Parent);
    EXPECT_EQ(GetFakeEngine().viewTouchModes.at(view), 1);
    EXPECT_EQ(view->GetAutoresizingMask(), kHostAutoresizeFlexibleWidth | kHostAutoresizeFlexibleHeight);
    banner.reset();
    EXPECT_EQ(GetFakeEngine().viewTouchModes.count(view), 0u);
    EXPECT_EQ(m_Parent.GetSubviews().size(), 1u) << "removed on the main thread's next pass";
    Refresh();
    EXPECT_TRUE(m_Parent.GetSubviews().empty());
    EXPECT_TRUE(Events().empty()) << "an ad that arrives after the banner went reaches nobody";
}

TEST_F(AdWrapperTest, BannerEventsReachTheEngine)
{
    // Only the first request gets this refusal; the one made further down is served normally. The
    // angle brackets show that the text is printed unchanged.
    GetAdService().QueueBannerAnswer({false, "No <ad> inventory"});
    OrvexADBanner banner(&m_Parent, 1);
    banner.ShowBanner(true);
    EXPECT_EQ(Printed([&] { Refresh(); }), "ADBannerView error: No <ad> inventory\n");
    EXPECT_FALSE(banner.IsAdVisible());
    // A banner that was asked to show but has no ad waits below the parent, at 480 + 50 = 530.
    EXPECT_EQ(banner.GetView()->GetCenter(), (HostPoint{160, 530}));
    EXPECT_EQ(Events(), (Calls{"EngineNotifyBannerFailed"}));

    banner.GetView()->RequestAd();
    Refresh();
    EXPECT_EQ(Events(), (Calls{"EngineNotifyBannerLoaded"}));
    ASSERT_TRUE(banner.GetView()->Tap());
    banner.GetView()->FinishAction();
    // An action inside the application pauses the player while it lasts; the engine hears that it
    // finished only after the player runs again.
    EXPECT_EQ(Events(), (Calls{"EngineSetPaused true", "EngineSetPaused false", "EngineNotifyBannerActionFinished"}));
    GetAdService().SetActionsLeaveApplication(true);
    ASSERT_TRUE(banner.GetView()->Tap());
    EXPECT_TRUE(Events().empty()) << "an action in another application leaves the player running";
}

TEST_F(AdWrapperTest, ABannerHidesWhileTheInterfaceRotates)
{
    OrvexADBanner banner(&m_Parent, 1);
    HostPostViewNotification(kOrvexInterfaceWillChangeOrientation);
    EXPECT_TRUE(banner.GetView()->IsHidden());
    HostPostViewNotification(kOrvexInterfaceDidChangeOrientation);
    EXPECT_TRUE(banner.GetView()->IsHidden()) << "a banner that is not to be shown stays hidden";
    banner.ShowBanner(true);
    HostPostViewNotification(kOrvexInterfaceWillChangeOrientation);
    // The parent turns to landscape between the two notifications, as in a real rotation, so the
    // second one has to lay the banner out by the new size.
    m_Parent.SetFrame({0, 0, 480, 320});
    HostPostViewNotification(kOrvexInterfaceDidChangeOrientation);
    EXPECT_FALSE(banner.GetView()->IsHidden());
    EXPECT_EQ(banner.GetView()->GetBounds().Size(), (HostSize{480, 32}));
    // The landscape banner is 32 high, so at the bottom its centre is 320 - 16 = 304, and half of
    // 480 gives 240.
    EXPECT_EQ(banner.GetView()->GetCenter(), (HostPoint{240, 304}));
}

TEST_F(AdWrapperTest, AnInterstitialWithoutAutoReloadStaysUnloadedAfterItsAdWasShownAndClosed)
{
    for (const bool autoReload : {false, true})
    {
        SCOPED_TRACE(autoReload ? "auto reload" : "no auto reload");
        // Sets the request count back to zero, so that the second case does not include the first
        // one's requests.
        GetAdService().Reset();
        OrvexInterstitialAd ad(m_App->GetRootViewController(), autoReload);
        Refresh();
        EXPECT_EQ(Events(), (Calls{"EngineNotifyInterstitialLoaded"}));
        ad.Show();
        EXPECT_EQ(Events(), (Calls{"EngineSetPaused true"})) << "the root view disappeared";
        ad.GetInterstitial()->Close();
        EXPECT_EQ(Events(), (Calls{"EngineSetPaused false"})) << "the root view appears again";
        // Several passes leave room for a reload to be requested and answered, and for the case
        // without one to show that nothing follows.
        Refresh(3);
        EXPECT_EQ(ad.GetInterstitial() != nullptr, autoReload);
        // One request comes from making the wrapper; auto reload adds the second after the close.
        EXPECT_EQ(GetAdService().GetInterstitialRequests(), autoReload ? 2 : 1);
        // Taken once and kept, because a second Events call would find the record already emptied.
        const Calls actions = Events();
        EXPECT_EQ(std::count(actions.begin(), actions.end(), "EngineNotifyInterstitialLoaded"), autoReload ? 1 : 0);
        EXPECT_EQ(std::count(actions.begin(), actions.end(), "EngineSetPaused true"), 0)
            << "the wrapper stopped listening";
    }
}

// Auto reload is off throughout, so the test separates a failed load, which is retried regardless,
// from an unload, which waits for ReloadAD.
TEST_F(AdWrapperTest, AnInterstitialReloadsAtOnceAfterAFailureAndAfterAnUnloadWhenItMay)
{
    GetAdService().QueueInterstitialAnswer({false, "Throttled"});
    OrvexInterstitialAd ad(m_App->GetRootViewController(), false);
    EXPECT_EQ(Printed([&] { Refresh(); }), "ADInterstitialAd error: Throttled\n");
    // The first pass delivered the failure, and the retry it caused is answered in this one, which
    // makes two requests.
    Refresh();
    EXPECT_EQ(GetAdService().GetInterstitialRequests(), 2);
    EXPECT_EQ(Events(), (Calls{"EngineNotifyInterstitialLoaded"}));

    ad.GetInterstitial()->Unload();
    EXPECT_EQ(ad.GetInterstitial(), nullptr) << "no reload without auto reload";
    ad.ReloadAD();
    Refresh();
    EXPECT_TRUE(ad.GetInterstitial()->IsLoaded());
    // The refused request, its retry and the explicit reload; the unload itself added none.
    EXPECT_EQ(GetAdService().GetInterstitialRequests(), 3);
}
} // namespace
