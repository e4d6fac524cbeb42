/*
 * Recording test fixture for the plugin bridges. SetUp launches the host, resets the services and
 * empties the record; a test then calls a bridge and runs Pass so that the services answer. Those
 * answers arrive through PluginSendMessage, land in one process-wide list and are read and cleared
 * by the Take methods.
 */
#include "Libraries/Plugins/IOS/Tests/BridgeTestFixture.h"

#include "Classes/HostInterface.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Services/AdService.h"
#include "Platform/Services/AlertView.h"
#include "Platform/Services/AnalyticsService.h"
#include "Platform/Services/ShareService.h"
#include "Platform/Services/VideoAdService.h"

namespace
{
struct SentMessage
{
    std::string object;
    std::string method;
    std::string argument;
    size_t alertsShown = 0;
};

std::vector<SentMessage>& SentMessages()
{
    static std::vector<SentMessage> messages;
    return messages;
}

void ResetServices()
{
    GetAdNetworkService().Reset();
    GetVideoAdService().Reset();
    GetShareService().Reset();
    GetAnalyticsService().Reset();
    DismissAllAlerts();
}
} // namespace

// The host's queue, recording: a bridge's answer is what it hands over here.
extern "C" void PluginSendMessage(const char* objectName, const char* methodName, const char* message)
{
    // The alert count is read at the moment of sending, so a test can tell an answer sent after
    // its alert (1) from one sent without (0).
    SentMessages().push_back({objectName, methodName, message, GetShownAlerts().size()});
}

void BridgeTest::SetUp()
{
    HostTest::SetUp();
    Launch();
    // Comes after Launch, so that nothing the launch left in the services reaches the test.
    ResetServices();
    SentMessages().clear();
}

void BridgeTest::TearDown()
{
    // A last pass runs what is still due on the loop; answers it produces are cleared below
    // instead of leaking into the next test.
    Pass();
    ResetServices();
    SentMessages().clear();
    HostTest::TearDown();
}

void BridgeTest::Pass()
{
    m_Now += 1.0 / 60.0;
    GetMainRunLoop().RunPass(m_Now);
}

HostView* BridgeTest::RootView() const
{
    return HostGetRootViewController()->GetView();
}

std::vector<BridgeTest::Answer> BridgeTest::TakeAnswersWithAlerts()
{
    std::vector<Answer> answers;
    for (const SentMessage& sent : SentMessages())
    {
        EXPECT_EQ(sent.object, "ADManager");
        answers.push_back({sent.method + " " + sent.argument, sent.alertsShown});
    }
    SentMessages().clear();
    return answers;
}

std::vector<std::string> BridgeTest::TakeAnswers()
{
    std::vector<std::string> answers;
    for (const Answer& answer : TakeAnswersWithAlerts())
        answers.push_back(answer.message);
    return answers;
}
