#include "Classes/Services/WebRequest.h"
#include "Platform/Host/Tests/MainRunLoopPump.h"
#include "Platform/Web/WebTransfer.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/Tests/FilesTestFixture.h"
#include "Runtime/Player/Web/Tests/WebFileFixtures.h"
#include "Runtime/Player/Web/WebStream.h"
#include "Runtime/Serialize/SerializedFile/EngineVersion.h"
#include "TestSupport/LoopbackHttpServer.h"

namespace
{
using webfixtures::Bytes;

std::string Reply(const std::string& statusLine, const std::string& body, const std::string& fields = "")
{
    return "HTTP/1.1 " + statusLine + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + fields +
           "Connection: close\r\n\r\n" + body;
}

std::string Body(WWW& request)
{
    return std::string(reinterpret_cast<const char*>(request.GetData()), request.GetSize());
}

// Requests through the installed host factory, with the main run loop run
// as the host runs it between frames.
class WebRequestTest : public FilesTest
{
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        GetFileSystem().MountMemoryFileSystem();
        SetWWWFactory(&GetHostWWWFactory());
    }
    void TearDown() override
    {
        WebTransfer::SetTrustedRoots("");
        SetWWWFactory(nullptr);
        FilesTest::TearDown();
    }

    std::string FileUrl(const std::string& name, const Bytes& bytes)
    {
        WriteText(TempPath(name), std::string(bytes.begin(), bytes.end()));
        return "file://" + TempPath(name);
    }

    static WWW* Finished(const std::string& url, const std::vector<uint8_t>* postData = nullptr,
                         const WWWHeaders& headers = {})
    {
        WWW* request = WWW::Create(url, postData, headers);
        // The frame's update of the web streams, as the player loop runs it.
        EXPECT_TRUE(RunMainLoopUntil([&] {
            UpdateAllWebStreams();
            return request->IsDone();
        })) << url;
        return request;
    }
};

TEST_F(WebRequestTest, AWebFileDownloadFeedsAStreamThatExtractsItsMembers)
{
    const Bytes body = webfixtures::MakeBody({{"CAB-7", "bundle bytes"}});
    Bytes file = webfixtures::MakeHeader({"OrvexRaw", 2, 1, {uint32_t(body.size())}, uint32_t(body.size())});
    file.insert(file.end(), body.begin(), body.end());

    WWW* request = WWW::Create(FileUrl("bundle.orvex", file), nullptr, {});
    ASSERT_TRUE(RunMainLoopUntil([&] { return request->GetProgress() == 1.0f; }));
    EXPECT_EQ(request->GetError(), nullptr);
    EXPECT_EQ(Bytes(request->GetData(), request->GetData() + request->GetSize()), file);
    WebStream* stream = GetRequestWebStream(*request);
    ASSERT_NE(stream, nullptr);
    // Waits for the decoding thread and counts the levels: done without a frame.
    request->StopWebStreamDecoding();
    EXPECT_TRUE(request->IsDone());
    EXPECT_TRUE(stream->IsFinished());
    EXPECT_FALSE(stream->HasError());
    std::string member;
    ASSERT_EQ(stream->GetFileStream()->GetDirectory().size(), 1u);
    ReadStringFromFile(member, stream->GetFileStream()->GetDirectory()[0].fullPath.c_str());
    EXPECT_EQ(member, "bundle bytes");
    request->Release();
}

// A web file download is done once its stream is ready, which the frame's
// update of the streams decides, not once its bytes are in. Its decoding
// thread runs at the request's priority.
TEST_F(WebRequestTest, AWebFileDownloadIsDoneOnceItsStreamIsReady)
{
    const Bytes body = webfixtures::MakeBody({{"CAB-8", "bundle bytes"}});
    Bytes file = webfixtures::MakeHeader({"OrvexRaw", 2, 1, {uint32_t(body.size())}, uint32_t(body.size())});
    file.insert(file.end(), body.begin(), body.end());

    WWW* request = WWW::Create(FileUrl("ready.orvex", file), nullptr, {});
    EXPECT_EQ(request->GetThreadPriority(), Thread::kNormalPriority);
    request->SetThreadPriority(Thread::kLowPriority);
    ASSERT_TRUE(RunMainLoopUntil([&] { return request->GetProgress() == 1.0f; }));
    WebStream* stream = GetRequestWebStream(*request);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetThread().GetPriority(), Thread::kLowPriority);
    request->SetThreadPriority(Thread::kBelowNormalPriority);
    EXPECT_EQ(stream->GetThread().GetPriority(), Thread::kBelowNormalPriority);

    for (int wait = 0; wait < 2000 && !stream->IsFinished(); ++wait)
        Thread::Sleep(0.005);
    ASSERT_TRUE(stream->IsFinished());
    EXPECT_FALSE(request->IsDone());
    UpdateAllWebStreams();
    EXPECT_TRUE(request->IsDone());
    request->Release();
}

// A server that announces no length: the web file's head tells the size.
TEST_F(WebRequestTest, AWebFileWithoutAnnouncedLengthIsExpectedAtTheSizeItsHeadGives)
{
    const Bytes body = webfixtures::MakeBody({{"CAB-9", "bundle bytes"}});
    Bytes file = webfixtures::MakeHeader({"OrvexRaw", 2, 1, {uint32_t(body.size())}, uint32_t(body.size())});
    file.insert(file.end(), body.begin(), body.end());
    const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    LoopbackHttpServer server([&](const std::string&) { return head + std::string(file.begin(), file.end()); });
    server.HoldRepliesAfter(head.size() + file.size() - 1);
    WWW* request = WWW::Create(server.Url("/bundle"), nullptr, {});
    ASSERT_TRUE(RunMainLoopUntil([&] { return request->GetSize() == file.size() - 1; }));
    ASSERT_NE(GetRequestWebStream(*request), nullptr);
    EXPECT_EQ(request->GetExpectedSize(), file.size()) << "the complete size in the head";
    server.ReleaseHeldReplies();
    ASSERT_TRUE(RunMainLoopUntil([&] { return request->GetProgress() == 1.0f; }));
    request->StopWebStreamDecoding();
    request->Release();

    WWW* plain = Finished(FileUrl("plain", Bytes{'p'}));
    EXPECT_EQ(plain->GetExpectedSize(), 0u) << "a file announces nothing and is no web file";
    plain->Release();
}

TEST_F(WebRequestTest, OtherDownloadsKeepTheirBytesWithoutAStream)
{
    const struct
    {
        Bytes bytes;
        const char* name;
    } cases[] = {
        {Bytes{'p', 'l', 'a', 'i', 'n'}, "plain"},
        {Bytes(), "empty"},
        // The start of a web file that ends before its header does.
        {Bytes{'O', 'r', 'v', 'e', 'x', 'R', 'a', 'w', 0, 0}, "cut"},
    };
    for (const auto& c : cases)
    {
        WWW* request = Finished(FileUrl(c.name, c.bytes));
        EXPECT_EQ(request->GetError(), nullptr) << c.name;
        EXPECT_EQ(Bytes(request->GetData(), request->GetData() + request->GetSize()), c.bytes) << c.name;
        EXPECT_EQ(GetRequestWebStream(*request), nullptr) << c.name;
        EXPECT_EQ(request->GetResponseHeaders(), "") << "a file has no HTTP head";
        request->Release();
    }
}

TEST_F(WebRequestTest, OnlyLowerCaseWebSchemesTellTheServerTheEngineVersionOverTheCallersValue)
{
    LoopbackHttpServer plain([](const std::string&) { return Reply("200 OK", "fine"); });
    LoopbackHttpServer secure([](const std::string&) { return Reply("200 OK", "fine"); }, LoopbackHttpServer::kTLS);
    WebTransfer::SetTrustedRoots(secure.GetCertificatePem());
    const WWWHeaders headers = {{"X-Game", "orvex"}, {"X-Orvex-Version", "forged"}};
    const std::string ours = std::string("\r\nX-Orvex-Version: ") + kEngineVersion + "\r\n";

    for (const std::string& url : {plain.Url("/"), secure.Url("/")})
    {
        WWW* request = Finished(url, nullptr, headers);
        EXPECT_EQ(Body(*request), "fine") << url;
        request->Release();
    }
    for (const LoopbackHttpServer* server : {&plain, &secure})
    {
        const std::string sent = server->GetRequests().at(0);
        EXPECT_NE(sent.find(ours), std::string::npos) << sent;
        EXPECT_EQ(sent.find("forged"), std::string::npos) << sent;
        EXPECT_NE(sent.find("\r\nX-Game: orvex\r\n"), std::string::npos);
    }

    std::string upper = plain.Url("/");
    upper.replace(0, 4, "HTTP");
    WWW* request = Finished(upper, nullptr, headers);
    EXPECT_EQ(Body(*request), "fine");
    EXPECT_NE(plain.GetRequests().at(1).find("X-Orvex-Version: forged\r\n"), std::string::npos);
    request->Release();
}

TEST_F(WebRequestTest, AnEmptyBodyMakesAGetAndABodyAPostWithItsLength)
{
    LoopbackHttpServer server([](const std::string&) { return Reply("200 OK", "ok"); });
    const std::vector<uint8_t> empty;
    const std::vector<uint8_t> form = {'a', '=', '1'};
    for (const std::vector<uint8_t>* body : {&empty, &form})
    {
        WWW* request = Finished(server.Url("/form"), body);
        EXPECT_FLOAT_EQ(request->GetUploadProgress(), 1.0f);
        request->Release();
    }
    const std::string get = server.GetRequests().at(0);
    EXPECT_EQ(get.rfind("GET /form ", 0), 0u) << get;
    EXPECT_EQ(get.find("Content-Length"), std::string::npos) << get;
    const std::string post = server.GetRequests().at(1);
    EXPECT_EQ(post.rfind("POST /form ", 0), 0u) << post;
    EXPECT_NE(post.find("\r\nContent-Length: 3\r\n"), std::string::npos) << post;
    EXPECT_EQ(post.substr(post.size() - 3), "a=1");

    // The body's length replaces a length the caller gave, whatever its letter case.
    for (const char* name : {"Content-Length", "content-length"})
    {
        WWW* request = Finished(server.Url("/form"), &form, {{name, "99"}});
        request->Release();
        const std::string sent = server.GetRequests().back();
        EXPECT_NE(sent.find("\r\nContent-Length: 3\r\n"), std::string::npos) << sent;
        // Only the header block's length lines count: the server's port may hold the digits.
        EXPECT_EQ(sent.find(": 99\r\n"), std::string::npos) << sent;
    }
}

TEST_F(WebRequestTest, HeaderFieldsThatAreNotUTF8AreLeftOut)
{
    LoopbackHttpServer server([](const std::string&) { return Reply("200 OK", "ok"); });
    const WWWHeaders headers = {{"X-Kept", "caf\xc3\xa9"},
                                {"X-Bad-Value", "\xff"},
                                {"X-Overlong", "\xc0\xaf"},
                                {"X-Surrogate", "\xed\xa0\x80"},
                                {"X-Cut\xe2\x82", "name"}};
    WWW* request = Finished(server.Url("/"), nullptr, headers);
    request->Release();
    const std::string sent = server.GetRequests().at(0);
    EXPECT_NE(sent.find("\r\nX-Kept: caf\xc3\xa9\r\n"), std::string::npos) << sent;
    for (const char* name : {"X-Bad-Value", "X-Overlong", "X-Surrogate", "X-Cut"})
        EXPECT_EQ(sent.find(name), std::string::npos) << name;
}

TEST_F(WebRequestTest, AnErrorStatusEndsTheRequestWithItsHeadBeforeTheBodyArrives)
{
    const std::string head = "HTTP/1.1 500 Oops\r\nContent-Length: 4\r\nX-Reason: disk\r\n\r\n";
    LoopbackHttpServer server([&](const std::string&) { return head + "gone"; });
    server.HoldRepliesAfter(head.size());
    WWW* request = WWW::Create(server.Url("/"), nullptr, {});
    EXPECT_FLOAT_EQ(request->GetProgress(), 0.0f);
    ASSERT_TRUE(RunMainLoopUntil([&] { return !request->GetResponseHeaders().empty(); }));
    EXPECT_TRUE(request->IsDone());
    EXPECT_STREQ(request->GetError(), "500: Internal Server Error");
    EXPECT_EQ(request->GetResponseHeaders(),
              "Status: HTTP/1.1 500 Internal Server Error\nContent-Length: 4\nX-Reason: disk\n");
    EXPECT_EQ(request->GetSize(), 0u);
    EXPECT_EQ(request->GetExpectedSize(), 4u);
    EXPECT_FLOAT_EQ(request->GetProgress(), 1.0f);

    server.ReleaseHeldReplies();
    ASSERT_TRUE(RunMainLoopUntil([&] { return request->GetSize() == 4; }));
    EXPECT_EQ(Body(*request), "gone");
    request->Release();
}

TEST_F(WebRequestTest, ProgressFollowsTheAnnouncedLength)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n";
    LoopbackHttpServer server([&](const std::string&) { return head + "halfhalf"; });
    server.HoldRepliesAfter(head.size() + 4);
    WWW* request = WWW::Create(server.Url("/"), nullptr, {});
    ASSERT_TRUE(RunMainLoopUntil([&] { return request->GetSize() == 4; }));
    EXPECT_FLOAT_EQ(request->GetProgress(), 0.5f);
    EXPECT_FALSE(request->IsDone());
    EXPECT_GT(request->GetETA(), 0.0);
    server.ReleaseHeldReplies();
    ASSERT_TRUE(RunMainLoopUntil([&] { return request->IsDone(); }));
    EXPECT_FLOAT_EQ(request->GetProgress(), 1.0f);
    EXPECT_EQ(request->GetETA(), 0.0);
    request->Release();
}

TEST_F(WebRequestTest, TheUrlsCredentialAnswersTheFirstChallengeOnly)
{
    // Accepts "user:pass" ("dXNlcjpwYXNz") and challenges everything else.
    LoopbackHttpServer server([](const std::string& request) {
        if (request.find("\r\nAuthorization: Basic dXNlcjpwYXNz\r\n") != std::string::npos)
            return Reply("200 OK", "welcome");
        return Reply("401 Unauthorized", "", "WWW-Authenticate: Basic realm=\"game\"\r\n");
    });
    const std::string hostAndPath = server.Url("/private").substr(7);
    const struct
    {
        std::string userInfo;
        const char* body;
        const char* error;
        size_t requests;
    } cases[] = {
        {"user:pass@", "welcome", nullptr, 2},
        {"user:wrong@", "", "User cancelled authentication", 2},
        {"user@", "", "User cancelled authentication", 1},
        {"", "", "User cancelled authentication", 1},
    };
    size_t requests = 0;
    for (const auto& c : cases)
    {
        WWW* request = Finished("http://" + c.userInfo + hostAndPath);
        EXPECT_EQ(Body(*request), c.body) << c.userInfo;
        EXPECT_EQ(request->GetError() != nullptr ? std::string(request->GetError()) : "", c.error ? c.error : "")
            << c.userInfo;
        EXPECT_EQ(request->GetUrl(), "http://" + hostAndPath) << "the URL goes without its user";
        request->Release();
        const std::vector<std::string> seen = server.GetRequests();
        EXPECT_EQ(seen.size() - requests, c.requests) << c.userInfo;
        EXPECT_EQ(seen.at(requests).rfind("GET /private HTTP/1.1\r\n", 0), 0u);
        EXPECT_EQ(seen.at(requests).find("Authorization"), std::string::npos) << "nothing is sent before it is asked";
        requests = seen.size();
    }
}

TEST_F(WebRequestTest, ReleasingTheLastReferenceCancelsTheTransfer)
{
    LoopbackHttpServer silent([](const std::string&) { return std::string(); });
    WWW* request = WWW::Create(silent.Url("/"), nullptr, {});
    request->Retain();
    ASSERT_TRUE(RunMainLoopUntil([&] { return !silent.GetRequests().empty(); }));
    request->Release();
    RunMainLoopUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(silent.GetClosedConnections(), 0) << "one reference still holds it";
    request->Release();
    EXPECT_TRUE(RunMainLoopUntil([&] { return silent.GetClosedConnections() == 1; }));
}

TEST_F(WebRequestTest, ASecureServerServesOnlyOnceItsCertificateIsTrusted)
{
    LoopbackHttpServer server([](const std::string&) { return Reply("200 OK", "secret"); }, LoopbackHttpServer::kTLS);
    WWW* refused = Finished(server.Url("/"));
    ASSERT_NE(refused->GetError(), nullptr);
    EXPECT_NE(std::string(refused->GetError()).find("certificate"), std::string::npos) << refused->GetError();
    EXPECT_EQ(refused->GetSize(), 0u);
    refused->Release();

    WebTransfer::SetTrustedRoots(server.GetCertificatePem());
    WWW* trusted = Finished(server.Url("/"));
    EXPECT_EQ(trusted->GetError(), nullptr);
    EXPECT_EQ(Body(*trusted), "secret");
    trusted->Release();
}

TEST_F(WebRequestTest, FailuresReportTheirErrorAndTheNullFactoryFailsEverything)
{
    WWW* missing = Finished("file://" + TempPath("missing"));
    EXPECT_NE(missing->GetError(), nullptr);
    missing->Release();

    SetWWWFactory(nullptr);
    WWW* unavailable = Finished("file://" + TempPath("missing"));
    EXPECT_STREQ(unavailable->GetError(), "Web requests are not available");
    EXPECT_EQ(unavailable->GetSize(), 0u);
    unavailable->Release();
}
} // namespace
