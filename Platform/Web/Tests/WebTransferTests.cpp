/*
 * Runs real transfers against loopback servers and local files and checks what the delegate hears,
 * in order. Transfer starts a request with a RecordingDelegate and pumps the main run loop until
 * the delegate is told of a finish or a failure; Reply builds the servers' answers. Tests compare
 * the recorded events, body and error, and often the request text the server received. Synchronous
 * requests and cancelling go round that helper, since one needs no run loop and the other never
 * ends.
 */
#include "Platform/Web/WebTransfer.h"
#include "TestSupport/LoopbackHttpServer.h"
#include "TestSupport/MainRunLoopPump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace
{
// Writes down what the transfer tells it, in order, and answers challenges
// with the credentials it is given, one per challenge.
class RecordingDelegate final : public WebTransferDelegate
{
public:
    void DidReceiveResponse(const WebResponse* response) override
    {
        // A null response means the transfer has no HTTP head, as for a file; m_Response then
        // keeps its defaults.
        m_Events.push_back(response != nullptr ? "response " + std::to_string(response->status) : "response file");
        if (response != nullptr)
            m_Response = *response;
    }
    void DidReceiveData(const uint8_t* data, size_t length) override
    {
        CheckMainThread();
        // How many ranges a body comes in depends on the connection, so neighbouring ones are
        // recorded as one event and the expected lists stay stable.
        if (m_Events.empty() || m_Events.back() != "data")
            m_Events.push_back("data");
        m_Body.append(reinterpret_cast<const char*>(data), length);
    }
    void DidFail(const std::string& error) override
    {
        m_Events.push_back("fail");
        m_Error = error;
        m_Ended = true;
    }
    void DidFinishLoading() override
    {
        m_Events.push_back("finish");
        m_Ended = true;
    }
    void DidSendBodyData(uint64_t written, uint64_t expected) override
    {
        m_Uploaded = written;
        m_UploadExpected = expected;
    }
    std::optional<WebCredential> DidReceiveAuthenticationChallenge(const WebResponse& challenge) override
    {
        m_Events.push_back("challenge " + std::to_string(challenge.status));
        // Having no credential left declines the challenge, which ends the transfer with an error.
        if (m_Credentials.empty())
            return std::nullopt;
        WebCredential credential = m_Credentials.front();
        m_Credentials.erase(m_Credentials.begin());
        return credential;
    }

    void CheckMainThread() { EXPECT_EQ(std::this_thread::get_id(), m_MainThread); }

    // Set when the delegate is made, so a delegate has to be created on the thread that runs the
    // main loop.
    std::thread::id m_MainThread = std::this_thread::get_id();
    std::vector<std::string> m_Events;
    std::vector<WebCredential> m_Credentials;
    WebResponse m_Response;
    std::string m_Body;
    std::string m_Error;
    uint64_t m_Uploaded = 0;
    uint64_t m_UploadExpected = 0;
    bool m_Ended = false;
};

using Events = std::vector<std::string>;

// Runs one transfer to its end and returns the delegate for inspection. The handle from Start is
// dropped at once, and the transfer is still expected to finish.
std::shared_ptr<RecordingDelegate> Transfer(WebTransferRequest request, std::vector<WebCredential> credentials = {})
{
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->m_Credentials = std::move(credentials);
    WebTransfer::Start(std::move(request), delegate);
    // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT; after
    // a timeout the caller still gets the delegate.
    EXPECT_TRUE(RunMainLoopUntil([&] { return delegate->m_Ended; }));
    return delegate;
}

// Extra fields must each end in their own line break. They come after Content-Length and before
// Connection, which fixes their index in the parsed headers.
std::string Reply(const std::string& statusLine, const std::string& body, const std::string& fields = "")
{
    return "HTTP/1.1 " + statusLine + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + fields +
           "Connection: close\r\n\r\n" + body;
}

class WebTransferTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test runs going on at the same time out of each other's folder.
        m_Folder = std::filesystem::temp_directory_path() / ("WebTransferTest-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Folder);
    }
    void TearDown() override
    {
        // The roots are set for the class, not for one transfer, so a certificate left in place
        // would reach the tests that follow.
        WebTransfer::SetTrustedRoots("");
        std::filesystem::remove_all(m_Folder);
    }

    std::filesystem::path m_Folder;
};

TEST_F(WebTransferTest, AFileUrlReadsTheNamedFileWithoutAnHttpHead)
{
    // 300 KiB is enough to arrive in several ranges, so the comparison also checks that they are
    // joined in order.
    const std::string content(300 * 1024, 'x');
    std::ofstream(m_Folder / "data.bin", std::ios::binary) << content;
    std::ofstream(m_Folder / "empty.bin", std::ios::binary).flush();

    // The upper-case scheme checks that schemes are matched without regard to case.
    auto file = Transfer({"FILE://" + (m_Folder / "data.bin").string()});
    EXPECT_EQ(file->m_Events, (Events{"response file", "data", "finish"}));
    EXPECT_EQ(file->m_Body, content);

    auto empty = Transfer({"file://" + (m_Folder / "empty.bin").string()});
    // An empty file gives no data event, only the head and the finish.
    EXPECT_EQ(empty->m_Events, (Events{"response file", "finish"}));
}

TEST_F(WebTransferTest, UrlsThatNameNoLocalFileOrNoKnownSchemeFail)
{
    // Three file URLs fail for different reasons: no such file, no absolute path, and a host that
    // is not this machine. The rest have a scheme that is not taken, no host, or a port where no
    // server is expected to listen.
    const std::string urls[] = {"file://" + (m_Folder / "missing").string(),
                                "file://relative/path",
                                "file://otherhost/etc/hostname",
                                "ftp://127.0.0.1/",
                                "gopher://127.0.0.1/",
                                "http:///nohost",
                                "http://127.0.0.1:1/"};
    for (const std::string& url : urls)
    {
        auto delegate = Transfer({url});
        // The failure is the only event, so no response may be announced before it.
        EXPECT_EQ(delegate->m_Events, (Events{"fail"})) << url;
        EXPECT_FALSE(delegate->m_Error.empty()) << url;
    }
}

TEST_F(WebTransferTest, AGetSendsItsHeadersAndHearsTheHeadThenTheBody)
{
    LoopbackHttpServer server([](const std::string&) {
        return Reply("200 OK", "hello web", "Content-Type: text/plain\r\nX-Twice: 1\r\nX-Twice: 2\r\n");
    });
    // No body makes this a GET. Of the four fields, the one without a name must not be sent, the
    // one with an empty value must be, and a line break inside a value must not start a header
    // line of its own.
    auto delegate = Transfer({server.Url("/greeting?x=1"),
                              std::nullopt,
                              {{"X-Game", "orvex"}, {"X-Bad", "a\r\nInjected: yes"}, {"", "empty"}, {"X-Empty", ""}}});
    EXPECT_EQ(delegate->m_Events, (Events{"response 200", "data", "finish"}));
    EXPECT_EQ(delegate->m_Body, "hello web");
    EXPECT_EQ(delegate->m_Response.expectedLength, 9u);
    // Index 2 follows Content-Length and Content-Type; the two X-Twice lines have become one
    // field.
    EXPECT_EQ(delegate->m_Response.headers[2], (std::pair<std::string, std::string>{"X-Twice", "1, 2"}));
    const std::string request = server.GetRequests().at(0);
    // Searching backwards from position 0 can only match at the start, so this checks the request
    // line itself.
    EXPECT_EQ(request.rfind("GET /greeting?x=1 HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nX-Game: orvex\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nX-Empty:\r\n"), std::string::npos);
    EXPECT_EQ(request.find("Injected"), std::string::npos);
    EXPECT_EQ(request.find("empty"), std::string::npos);
    EXPECT_EQ(request.find("Content-Length"), std::string::npos);
}

TEST_F(WebTransferTest, APostSendsItsBodyAndReportsItsUpload)
{
    LoopbackHttpServer server([](const std::string&) { return Reply("201 Created", "stored"); });
    const std::vector<uint8_t> body(100 * 1024, 'b');
    // Giving a body turns the request into a POST.
    auto delegate = Transfer({server.Url("/save"), body});
    EXPECT_EQ(delegate->m_Body, "stored");
    // Only the last progress report is kept, and it must show all 102400 bytes written.
    EXPECT_EQ(delegate->m_Uploaded, body.size());
    EXPECT_EQ(delegate->m_UploadExpected, body.size());
    const std::string request = server.GetRequests().at(0);
    EXPECT_EQ(request.rfind("POST /save HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(request.find("Content-Length: 102400\r\n"), std::string::npos) << request.substr(0, 300);
    // An Expect header would have the client wait for an interim answer before sending the body,
    // so the request must go without one.
    EXPECT_EQ(request.find("Expect:"), std::string::npos);
    EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), std::string(body.begin(), body.end()));
}

TEST_F(WebTransferTest, AnErrorStatusIsAnAnswerWithItsBodyAndBrokenAnswersFail)
{
    LoopbackHttpServer notFound([](const std::string&) { return Reply("404 Not Found", "no such page"); });
    auto delegate = Transfer({notFound.Url("/")});
    EXPECT_EQ(delegate->m_Events, (Events{"response 404", "data", "finish"}));
    EXPECT_EQ(delegate->m_Body, "no such page");

    // The first reply declares 10 bytes and sends 5; the second is not HTTP.
    const std::string broken[] = {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", "SMTP ready\r\n\r\n"};
    for (const std::string& reply : broken)
    {
        LoopbackHttpServer server([&](const std::string&) { return reply; });
        // Only the last event is compared, because a response and some data may be reported before
        // the short body is noticed.
        EXPECT_EQ(Transfer({server.Url("/")})->m_Events.back(), "fail") << reply;
    }
}

TEST_F(WebTransferTest, RedirectsAreFollowedWithinHttp)
{
    // Declared before the redirecting server, whose handler asks it for its URL and so must not
    // outlive it.
    LoopbackHttpServer target([](const std::string&) { return Reply("200 OK", "moved here"); });
    LoopbackHttpServer redirect(
        [&](const std::string&) { return Reply("302 Found", "", "Location: " + target.Url("/new") + "\r\n"); });
    auto followed = Transfer({redirect.Url("/old")});
    // The 302 itself is not reported; the delegate hears only the answer at the end of the
    // redirect.
    EXPECT_EQ(followed->m_Events, (Events{"response 200", "data", "finish"}));
    EXPECT_EQ(followed->m_Body, "moved here");

    // The file really exists, so the failure shows that the redirect to it was refused and not
    // that there was nothing to read.
    const std::string secret = (m_Folder / "secret").string();
    std::ofstream(secret) << "local";
    LoopbackHttpServer toFile(
        [&](const std::string&) { return Reply("302 Found", "", "Location: file://" + secret + "\r\n"); });
    auto refused = Transfer({toFile.Url("/")});
    EXPECT_EQ(refused->m_Events, (Events{"fail"}));
    EXPECT_EQ(refused->m_Body, "");
}

TEST_F(WebTransferTest, AChallengeIsAnsweredWithTheGivenCredentialOrEndsTheTransfer)
{
    // Accepts "user:pass" ("dXNlcjpwYXNz") and challenges everything else.
    LoopbackHttpServer server([](const std::string& request) {
        // The line breaks on both sides make this match a complete header line.
        if (request.find("\r\nAuthorization: Basic dXNlcjpwYXNz\r\n") != std::string::npos)
            return Reply("200 OK", "welcome");
        return Reply("401 Unauthorized", "who?", "WWW-Authenticate: Basic realm=\"test\"\r\n");
    });
    auto accepted = Transfer({server.Url("/")}, {{"user", "pass"}});
    // The 401 is reported as a challenge and not as a response, and its body "who?" is kept from
    // the delegate.
    EXPECT_EQ(accepted->m_Events, (Events{"challenge 401", "response 200", "data", "finish"}));
    EXPECT_EQ(accepted->m_Body, "welcome");

    auto rejected = Transfer({server.Url("/")}, {{"user", "wrong"}});
    // The wrong pair answers the first challenge. The second finds the list empty, and declining
    // it ends the transfer.
    EXPECT_EQ(rejected->m_Events, (Events{"challenge 401", "challenge 401", "fail"}));
    EXPECT_EQ(rejected->m_Error, "User cancelled authentication");
    EXPECT_EQ(rejected->m_Body, "");
}

TEST_F(WebTransferTest, SecureServersAreTrustedOnlyThroughTheTrustedRoots)
{
    LoopbackHttpServer server([](const std::string&) { return Reply("200 OK", "secret"); }, LoopbackHttpServer::kTLS);
    // This has to run before the certificate is added below, while nothing vouches for the server.
    auto refused = Transfer({server.Url("/")});
    EXPECT_EQ(refused->m_Events, (Events{"fail"}));
    EXPECT_NE(refused->m_Error.find("certificate"), std::string::npos) << refused->m_Error;

    WebTransfer::SetTrustedRoots(server.GetCertificatePem());
    auto trusted = Transfer({server.Url("/")});
    EXPECT_EQ(trusted->m_Events, (Events{"response 200", "data", "finish"}));
    EXPECT_EQ(trusted->m_Body, "secret");
}

// The main thread waits for a synchronous request without running its loop:
// the answer is collected on the loading thread.
TEST_F(WebTransferTest, ASynchronousRequestIsAnsweredWithoutTheMainRunLoop)
{
    LoopbackHttpServer server([](const std::string& request) {
        // The space after the path ends the match there, so a longer path with the same start is
        // not caught.
        if (request.rfind("GET /missing ", 0) == 0)
            return Reply("404 Not Found", "no such page");
        if (request.rfind("GET /private ", 0) == 0)
            return Reply("401 Unauthorized", "who?", "WWW-Authenticate: Basic realm=\"test\"\r\n");
        return Reply("200 OK", "hello", "X-Test: 1\r\n");
    });
    std::ofstream(m_Folder / "local.txt", std::ios::binary) << "from disk";
    // The private page gives status 0 and no data: no delegate is there to supply a credential, so
    // the challenge ends the request and its 401 is not handed back.
    const struct
    {
        std::string url;
        // 0: no head (a file, or a failure before one came).
        int status;
        std::string body;
        std::string error;
    } cases[] = {
        {server.Url("/page"), 200, "hello", ""},
        {server.Url("/missing"), 404, "no such page", ""},
        {server.Url("/private"), 0, "", "User cancelled authentication"},
        {"file://" + (m_Folder / "local.txt").string(), 0, "from disk", ""},
        {"file://" + (m_Folder / "missing.txt").string(), 0, "", "*"},
    };
    for (const auto& c : cases)
    {
        const WebTransferResult result = WebTransfer::SendSynchronousRequest({c.url});
        EXPECT_EQ(result.response ? result.response->status : 0, c.status) << c.url;
        EXPECT_EQ(std::string(result.data.begin(), result.data.end()), c.body) << c.url;
        // A star accepts any error that is not empty, for the case whose wording the test does not
        // fix.
        if (c.error == "*")
            EXPECT_FALSE(result.error.empty()) << c.url;
        else
            EXPECT_EQ(result.error, c.error) << c.url;
    }
    const WebTransferResult page = WebTransfer::SendSynchronousRequest({server.Url("/page")});
    ASSERT_TRUE(page.response.has_value());
    const auto& fields = page.response->headers;
    // Looked up by value because the field's position does not matter here.
    EXPECT_NE(std::find(fields.begin(), fields.end(), std::pair<std::string, std::string>{"X-Test", "1"}),
              fields.end());
    EXPECT_EQ(page.response->expectedLength, 5u);
}

TEST_F(WebTransferTest, ACancelledTransferTellsNothingMore)
{
    // An empty reply gives the transfer no head to report, so an event seen here could not be an
    // ordinary answer.
    LoopbackHttpServer silent([](const std::string&) { return std::string(); });
    auto delegate = std::make_shared<RecordingDelegate>();
    // The handle is kept this time, since Cancel is called on it.
    WebTransfer transfer = WebTransfer::Start({silent.Url("/")}, delegate);
    // Waits until the server has the request, so that the cancel meets a transfer under way and
    // not one still to start.
    ASSERT_TRUE(RunMainLoopUntil([&] { return !silent.GetRequests().empty(); }));
    transfer.Cancel();
    // The condition is never true, so the loop runs for the full 50 milliseconds and gives late
    // callbacks the chance to show up.
    RunMainLoopUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(delegate->m_Events.empty());
    // A count of 1 is the test's own pointer.
    EXPECT_EQ(delegate.use_count(), 1) << "the transfer lets its delegate go";
}
} // namespace
