#include "Classes/Services/WebRequest.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/Tests/FilesTestFixture.h"
#include "Runtime/Player/Web/Tests/WebFileFixtures.h"
#include "Runtime/Player/Web/WebStream.h"
#include "Runtime/Serialize/SerializedFile/EngineVersion.h"
#include "TestSupport/OneReplyServer.h"

#include <thread>

namespace
{
using webfixtures::Bytes;

// Downloads of local files through the installed host factory.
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
        SetWWWFactory(nullptr);
        FilesTest::TearDown();
    }

    std::string FileUrl(const std::string& name, const Bytes& bytes)
    {
        WriteText(TempPath(name), std::string(bytes.begin(), bytes.end()));
        return "file://" + TempPath(name);
    }

    static WWW* Finished(const std::string& url)
    {
        WWW* request = WWW::Create(url, nullptr, {});
        while (!request->IsDone())
            std::this_thread::yield();
        return request;
    }
};

TEST_F(WebRequestTest, AWebFileDownloadFeedsAStreamThatExtractsItsMembers)
{
    const Bytes body = webfixtures::MakeBody({{"CAB-7", "bundle bytes"}});
    Bytes file = webfixtures::MakeHeader({"OrvexRaw", 2, 1, {uint32_t(body.size())}, uint32_t(body.size())});
    file.insert(file.end(), body.begin(), body.end());

    WWW* request = Finished(FileUrl("bundle.orvex", file));
    EXPECT_EQ(request->GetError(), nullptr);
    EXPECT_EQ(Bytes(request->GetData(), request->GetData() + request->GetSize()), file);
    WebStream* stream = GetRequestWebStream(*request);
    ASSERT_NE(stream, nullptr);
    stream->WaitForDecoding();
    EXPECT_TRUE(stream->IsFinished());
    EXPECT_FALSE(stream->HasError());
    std::string member;
    ReadStringFromFile(member, (stream->GetFileStream()->GetDestination() + "/CAB-7").c_str());
    EXPECT_EQ(member, "bundle bytes");
    request->Release();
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
        request->Release();
    }
}

TEST_F(WebRequestTest, WebUrlsTellTheServerTheEngineVersion)
{
    OneReplyServer server("HTTP/1.0 200 OK\r\n\r\nfine");
    WWW* request = WWW::Create(server.Url("/"), nullptr, {{"X-Game", "orvex"}});
    while (!request->IsDone())
        std::this_thread::yield();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(request->GetData()), request->GetSize()), "fine");
    EXPECT_NE(server.Request().find(std::string("\r\nX-Orvex-Version: ") + kEngineVersion + "\r\n"), std::string::npos)
        << server.Request();
    EXPECT_NE(server.Request().find("\r\nX-Game: orvex\r\n"), std::string::npos);
    request->Release();
}

TEST_F(WebRequestTest, FailuresReportTheirErrorAndTheNullFactoryFailsEverything)
{
    WWW* missing = Finished("file://" + TempPath("missing"));
    EXPECT_STREQ(missing->GetError(), ("Couldn't open file " + TempPath("missing")).c_str());
    missing->Release();

    SetWWWFactory(nullptr);
    WWW* unavailable = Finished("file://" + TempPath("missing"));
    EXPECT_STREQ(unavailable->GetError(), "Web requests are not available");
    EXPECT_EQ(unavailable->GetSize(), 0u);
    unavailable->Release();
}
} // namespace
