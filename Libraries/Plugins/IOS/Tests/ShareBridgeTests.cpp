/*
 * Tests the share bridge against the share service. One test checks which platforms registration
 * configures and what it logs; the other queues service answers, shares, runs a pass of the loop
 * and compares the alerts and the script answer. Both go through the bridge's C functions and read
 * the result back from the service.
 */
#include "Libraries/Plugins/IOS/GamePlugins.h"
#include "Libraries/Plugins/IOS/ShareBridge.h"
#include "Libraries/Plugins/IOS/Tests/BridgeTestFixture.h"
#include "Platform/Services/AlertView.h"
#include "TestSupport/LogCapture.h"

namespace
{
class ShareBridges : public BridgeTest
{
};

TEST_F(ShareBridges, RegistrationConfiguresTheChatServiceAndKeepsTheMicroblogsSettingsForWhenItIsAsked)
{
    LogCapture console;
    ShareBridgeInitLib("share-key", "ignored", "chat-app", "chat-secret");
    ShareService& service = GetShareService();
    EXPECT_EQ(service.GetAppKey(), "share-key");
    EXPECT_EQ(service.GetActivePlatforms(), (std::vector<int>{kSharePlatformChat}));
    EXPECT_TRUE(service.IsChatClientConnected());
    ASSERT_NE(service.GetConfiguration(kSharePlatformChat), nullptr);
    EXPECT_EQ(*service.GetConfiguration(kSharePlatformChat),
              (SharePlatformConfiguration{"chat-app", "chat-secret", "", ""}));
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{"wechat init sucess\n"}));
    // Registration activates the chat platform alone; the microblog has no configuration until
    // Configure asks for it below.
    EXPECT_EQ(service.GetConfiguration(kSharePlatformMicroblog), nullptr) << "not an active platform";

    const SharePlatformConfiguration* microblog = service.Configure(kSharePlatformMicroblog);
    ASSERT_NE(microblog, nullptr);
    EXPECT_EQ(microblog->appKey, "524918736");
    EXPECT_EQ(microblog->appSecret, "c532cf019f4c1a69c75fe538eb4da9f9");
    EXPECT_EQ(microblog->redirectUrl, GetMicroblogSettings().redirectUrl);
    EXPECT_FALSE(console.Contains("524918736") || console.Contains("c532cf019f4c1a69c75fe538eb4da9f9") ||
                 console.Contains("chat-secret"))
        << "keys and secrets are never logged";
    EXPECT_EQ(service.Configure(kSharePlatformChatTimeline)->appId, "") << "nothing for other platforms";
}

TEST_F(ShareBridges, AShareCarriesTheLinkToTheChatTimelineAndAnswersAfterItsAlert)
{
    // One service answer, the alerts it must raise, and the script message with the number of
    // alerts up when it was sent.
    struct Case
    {
        ShareAnswer answer;
        std::vector<AlertView> alerts;
        Answer sent;
    };
    // A cancelled share is answered "fail" like a failed one. State 7 matches none of the three
    // named states: it raises no alert, so its count is 0, and still answers "ok".
    const Case cases[] = {
        {{kShareStateSucceeded, ""}, {{"分享成功", "", {"确定"}}}, {"OnShare ok", 1}},
        {{kShareStateFailed, "The network is down"},
         {{"分享失败", "The network is down", {"确定"}}},
         {"OnShare fail", 1}},
        {{kShareStateCancelled, ""}, {{"分享已取消", "", {"确定"}}}, {"OnShare fail", 1}},
        {{7, ""}, {}, {"OnShare ok", 0}},
    };
    ShareBridgeInitLib("share-key", nullptr, "chat-app", "chat-secret");
    for (const Case& c : cases)
    {
        GetShareService().QueueAnswer(c.answer);
        ShareBridgeShare("ignored", "Come and play", "https://game.example/invite", nullptr);
        // TakeAnswers also empties the record, so the check after Pass sees just what that pass
        // sent.
        EXPECT_TRUE(TakeAnswers().empty()) << "the service answers later";
        Pass();
        EXPECT_EQ(GetShownAlerts(), c.alerts) << c.answer.state;
        EXPECT_EQ(TakeAnswersWithAlerts(), (std::vector<Answer>{c.sent})) << c.answer.state;
        // Alerts left up would add to the next case: its count would be 2 where 1 is expected.
        DismissAllAlerts();
    }
    // Every case shares the same content, so the last request stands for them all. The one text
    // given serves as both text and title, and the image is "shareImg" although the image argument
    // was null.
    const ShareRequest& request = GetShareService().GetShares().back();
    EXPECT_EQ(request.platform, kSharePlatformChatTimeline);
    EXPECT_EQ(request.content.text, "Come and play");
    EXPECT_EQ(request.content.title, "Come and play");
    EXPECT_EQ(request.content.url, "https://game.example/invite");
    EXPECT_EQ(request.content.images, (std::vector<std::string>{"shareImg"}));
    EXPECT_EQ(request.content.contentType, kShareContentTypeLink);
}
} // namespace
