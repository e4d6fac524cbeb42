#include "Classes/Services/WWWConnectionDelegate.h"

#include "Platform/Host/HostMotion.h"
#include "Platform/Host/HostSystemLog.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

namespace
{
// No engine request stands behind these delegates: their reports reach nothing.
TEST(WWWConnectionDelegate, TheAnnouncedLengthBoundsTheFirstReservationOnly)
{
    const struct
    {
        uint64_t announced;
        size_t reserved;
    } cases[] = {
        {0, OrvexWWWConnectionDelegate::kReserveWithoutLength},
        {5000, 5000},
        {uint64_t(1) << 40, OrvexWWWConnectionDelegate::kMaxInitialReserve},
    };
    for (const auto& c : cases)
    {
        auto delegate = OrvexWWWConnectionDelegate::NewDelegateWithCStringURL("https://127.0.0.1/", nullptr);
        WebResponse response;
        response.status = 200;
        response.expectedLength = c.announced;
        delegate->DidReceiveResponse(&response);
        EXPECT_EQ(delegate->GetData(), nullptr);
        const uint8_t bytes[3] = {1, 2, 3};
        delegate->DidReceiveData(bytes, sizeof(bytes));
        EXPECT_EQ(delegate->GetDataCapacity(), c.reserved) << c.announced;
        EXPECT_EQ(delegate->GetDataLength(), 3u);
    }
}

TEST(WWWConnectionDelegate, AUserPartLeavesTheUrlAndBecomesTheCredential)
{
    auto delegate = OrvexWWWConnectionDelegate::NewDelegateWithCStringURL(
        "https://pl%40yer:se%3Acret@example.test:8443/path?q=1#top", nullptr);
    EXPECT_EQ(delegate->GetURL(), "https://example.test:8443/path?q=1#top");
    EXPECT_EQ(delegate->GetUser(), "pl@yer");
    EXPECT_EQ(delegate->GetPassword(), "se:cret");
    const WebResponse challenge;
    EXPECT_TRUE(delegate->DidReceiveAuthenticationChallenge(challenge).has_value());
    EXPECT_FALSE(delegate->DidReceiveAuthenticationChallenge(challenge).has_value());

    auto plain = OrvexWWWConnectionDelegate::NewDelegateWithCStringURL("https://example.test/x", nullptr);
    EXPECT_EQ(plain->GetURL(), "https://example.test/x");
    EXPECT_FALSE(plain->DidReceiveAuthenticationChallenge(challenge).has_value());
}
TEST(WWWConnectionDelegate, APlainHttpUrlWarnsOncePerRequest)
{
    const struct
    {
        const char* url;
        int warnings;
    } cases[] = {
        {"http://example.test/", 1}, {"HTTP://example.test/", 1}, {"https://example.test/", 0}, {"file:///tmp/x", 0}};
    const std::string warning = "You are using download over http. Currently orvex adds NSAllowsArbitraryLoads to "
                                "Info.plist to simplify transition, but it will be removed soon. Please consider "
                                "updating to https.";
    for (const auto& c : cases)
    {
        LogCapture console;
        HostClearSystemLog();
        OrvexWWWConnectionDelegate::NewDelegateWithCStringURL(c.url, nullptr);
        const std::vector<std::string> logged = HostGetSystemLog();
        EXPECT_EQ(std::count(logged.begin(), logged.end(), warning), c.warnings) << c.url;
        EXPECT_EQ(logged.size(), size_t(c.warnings)) << c.url;
        EXPECT_EQ(console.Count("You are using download over http"), 0) << "the platform's log, not the console";
    }
}
} // namespace

namespace
{
using Answer = WWWAuthenticationChallenge::Answer;

class FixedTrust final : public WWWServerTrust
{
public:
    explicit FixedTrust(bool passes) : m_Passes(passes) {}
    bool Evaluate() const override { return m_Passes; }

private:
    bool m_Passes;
};

WWWAuthenticationChallenge Challenge(const char* method, const WWWServerTrust* trust = nullptr)
{
    WWWAuthenticationChallenge challenge;
    challenge.authenticationMethod = method;
    challenge.serverTrust = trust;
    return challenge;
}

// The delegate classes the build's settings name, restored after each test.
class WWWClassesTest : public ::testing::Test
{
protected:
    void TearDown() override { SetWWWClassNames("OrvexWWWConnectionDelegate", "OrvexWWWRequestDefaultProvider"); }
};
} // namespace

TEST(WWWConnectionDelegate, ChallengesGoToThePlatformTheHookTheURLsCredentialOnceThenAreCancelled)
{
    const FixedTrust passing(true), failing(false);
    for (const char* url : {"https://user:secret@example.test/", "https://user@example.test/"})
    {
        auto delegate = OrvexWWWConnectionDelegate::NewDelegateWithCStringURL(url, nullptr);
        WWWAuthenticationChallenge trust = Challenge(kAuthenticationMethodServerTrust, &failing);
        delegate->WillSendRequestForAuthenticationChallenge(trust);
        EXPECT_EQ(trust.answer, Answer::kDefaultHandling) << url;
        WWWAuthenticationChallenge first = Challenge(kAuthenticationMethodDefault);
        delegate->WillSendRequestForAuthenticationChallenge(first);
        WWWAuthenticationChallenge second = Challenge(kAuthenticationMethodDefault);
        delegate->WillSendRequestForAuthenticationChallenge(second);
        const bool hasPassword = std::string(url).find(':', 6) != std::string::npos;
        EXPECT_EQ(first.answer, hasPassword ? Answer::kCredential : Answer::kCancel) << url;
        EXPECT_EQ(first.credential.user, hasPassword ? "user" : "") << url;
        EXPECT_EQ(second.answer, Answer::kCancel) << "a refused credential is not sent again: " << url;
    }

    // The self-signed variant answers a server trust only after it passes the
    // evaluation, and leaves every other challenge to the base hook.
    OrvexWWWConnectionSelfSignedCertDelegate selfSigned("https://example.test/", nullptr);
    const struct
    {
        WWWAuthenticationChallenge challenge;
        bool handled;
        Answer answer;
    } cases[] = {
        {Challenge(kAuthenticationMethodServerTrust, &passing), true, Answer::kTrustCredential},
        {Challenge(kAuthenticationMethodServerTrust, &failing), true, Answer::kCancel},
        {Challenge(kAuthenticationMethodServerTrust), true, Answer::kCancel},
        {Challenge(kAuthenticationMethodDefault), false, Answer::kNone},
    };
    for (const auto& c : cases)
    {
        WWWAuthenticationChallenge challenge = c.challenge;
        EXPECT_EQ(selfSigned.HandleAuthenticationChallenge(challenge), c.handled);
        EXPECT_EQ(challenge.answer, c.answer);
    }
    // Through the delegate's own path it handles requests as the base class does.
    WWWAuthenticationChallenge trust = Challenge(kAuthenticationMethodServerTrust, &passing);
    selfSigned.WillSendRequestForAuthenticationChallenge(trust);
    EXPECT_EQ(trust.answer, Answer::kDefaultHandling);
}

TEST_F(WWWClassesTest, TheConfiguredClassesMakeTheDelegateAndTheRequest)
{
    SetWWWClassNames("OrvexWWWConnectionSelfSignedCertDelegate", "OrvexWWWRequestDefaultProvider");
    auto delegate = OrvexWWWConnectionDelegate::NewDelegateWithCStringURL("https://example.test/", nullptr);
    EXPECT_NE(dynamic_cast<OrvexWWWConnectionSelfSignedCertDelegate*>(delegate.get()), nullptr);

    const WebTransferRequest post = OrvexWWWConnectionDelegate::NewRequestForHTTPMethod(
        "POST", "https://example.test/form", {{"X-Kept", "yes"}, {"X-Dropped", "\xC3("}});
    EXPECT_EQ(post.url, "https://example.test/form");
    EXPECT_TRUE(post.postData.has_value());
    EXPECT_EQ(post.headers, (std::vector<std::pair<std::string, std::string>>{{"X-Kept", "yes"}}));
    EXPECT_FALSE(
        OrvexWWWConnectionDelegate::NewRequestForHTTPMethod("GET", "https://example.test/", {}).postData.has_value());
}

TEST_F(WWWClassesTest, AClassOfTheWrongKindStopsWithItsAssertion)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        const char* delegateClass;
        const char* providerClass;
        bool delegate;
        const char* message;
    } cases[] = {
        {"OrvexWWWRequestDefaultProvider", "OrvexWWWRequestDefaultProvider", true,
         "You MUST subclass OrvexWWWConnectionDelegate"},
        {"NoSuchClass", "OrvexWWWRequestDefaultProvider", true, "You MUST subclass OrvexWWWConnectionDelegate"},
        {"OrvexWWWConnectionDelegate", "OrvexWWWConnectionDelegate", false,
         "You MUST implement OrvexWWWRequestProvider protocol"},
        {"OrvexWWWConnectionDelegate", "", false, "You MUST implement OrvexWWWRequestProvider protocol"},
    };
    for (const auto& c : cases)
    {
        SetWWWClassNames(c.delegateClass, c.providerClass);
        if (c.delegate)
            EXPECT_DEATH(OrvexWWWConnectionDelegate::NewDelegateWithCStringURL("https://example.test/", nullptr),
                         c.message);
        else
            EXPECT_DEATH(OrvexWWWConnectionDelegate::NewRequestForHTTPMethod("GET", "https://example.test/", {}),
                         c.message);
    }
}

namespace
{
// What a completion handler was given, and on which thread.
struct Completion
{
    std::thread::id thread;
    int status = 0;
    std::string body;
    std::string error;
};

Completion SendOnQueue(WebTransferRequest request, HostOperationQueue& queue)
{
    std::promise<Completion> done;
    CustomSendAsynchronousRequest(
        std::move(request), queue,
        [&done](const WebResponse* response, const std::vector<uint8_t>& data, const std::string& error) {
            done.set_value({std::this_thread::get_id(), response ? response->status : 0,
                            std::string(data.begin(), data.end()), error});
        });
    return done.get_future().get();
}
} // namespace

// A plugin's asynchronous send: the request goes out synchronously inside one
// operation of the queue, whose thread then hears the answer; the main thread
// waits without running its loop.
TEST(WWWConnectionDelegate, ACustomAsynchronousSendAnswersOnTheGivenQueue)
{
    LoopbackHttpServer server([](const std::string& request) {
        const bool tagged = request.find("\r\nX-Plugin: yes\r\n") != std::string::npos;
        const std::string body = tagged ? "tagged" : "plain";
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
               body;
    });
    HostOperationQueue queue;
    std::promise<std::thread::id> queueThread;
    queue.AddOperation([&queueThread] { queueThread.set_value(std::this_thread::get_id()); });
    const std::thread::id queueThreadId = queueThread.get_future().get();

    const Completion answered = SendOnQueue(
        OrvexWWWConnectionDelegate::NewRequestForHTTPMethod("GET", server.Url("/"), {{"X-Plugin", "yes"}}), queue);
    EXPECT_EQ(answered.thread, queueThreadId);
    EXPECT_EQ(answered.status, 200);
    EXPECT_EQ(answered.body, "tagged");
    EXPECT_EQ(answered.error, "");

    // Nothing listens on port 1.
    const Completion failed = SendOnQueue({"http://127.0.0.1:1/"}, queue);
    EXPECT_EQ(failed.thread, queueThreadId);
    EXPECT_EQ(failed.status, 0) << "no response";
    EXPECT_EQ(failed.body, "");
    EXPECT_FALSE(failed.error.empty());
}
