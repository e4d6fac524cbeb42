#include "Platform/Web/HttpResponseReader.h"
#include "Platform/Web/WebTransfer.h"
#include "TestSupport/OneReplyServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{
std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class WebTransferTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder = std::filesystem::temp_directory_path() / ("WebTransferTest-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }

    std::filesystem::path m_Folder;
};

TEST_F(WebTransferTest, AFileUrlReadsTheNamedFileInRangesHandedToTheListener)
{
    const std::string content(200 * 1024, 'x');
    std::ofstream(m_Folder / "data.bin", std::ios::binary) << content;
    size_t announced = 0;
    int ends = 0;
    WebTransfer transfer({"file://" + (m_Folder / "data.bin").string()},
                         [&](const uint8_t*, size_t length, bool isLast) {
                             announced += length;
                             ends += isLast ? 1 : 0;
                         });
    transfer.Wait();
    EXPECT_EQ(transfer.GetError(), "");
    EXPECT_EQ(Text(transfer.GetData()), content);
    EXPECT_EQ(announced, content.size());
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(transfer.GetStatusCode(), 0);
}

TEST_F(WebTransferTest, UrlsThatNameNoLocalFileOrNoKnownSchemeFail)
{
    const struct
    {
        std::string url;
        std::string error;
    } cases[] = {
        {"file://" + (m_Folder / "missing").string(), "Couldn't open file " + (m_Folder / "missing").string()},
        {"file://relative/path", "Unsupported URL"},
        {"file://otherhost/etc/hostname", "Unsupported URL"},
        {"https://127.0.0.1/", "Unsupported URL"},
        {"ftp://127.0.0.1/", "Unsupported URL"},
        {"http:///nohost", "Unsupported URL"},
        {"http://127.0.0.1:1/", "Couldn't connect to host"},
    };
    for (const auto& c : cases)
    {
        WebTransfer transfer({c.url});
        transfer.Wait();
        EXPECT_EQ(transfer.GetError(), c.error) << c.url;
        EXPECT_TRUE(transfer.GetData().empty()) << c.url;
    }
}

TEST_F(WebTransferTest, AGetSendsItsHeadersAndReadsTheBody)
{
    OneReplyServer server("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nhello web");
    WebTransfer transfer({server.Url("/greeting?x=1"),
                          std::nullopt,
                          {{"X-Game", "orvex"}, {"X-Bad", "a\r\nInjected: yes"}, {"", "empty"}}});
    transfer.Wait();
    EXPECT_EQ(transfer.GetError(), "");
    EXPECT_EQ(transfer.GetStatusCode(), 200);
    EXPECT_EQ(Text(transfer.GetData()), "hello web");
    EXPECT_EQ(server.Request().rfind("GET /greeting?x=1 HTTP/1.0\r\n", 0), 0u) << server.Request();
    EXPECT_NE(server.Request().find("\r\nX-Game: orvex\r\n"), std::string::npos);
    EXPECT_EQ(server.Request().find("Injected"), std::string::npos);
    EXPECT_EQ(server.Request().find("empty"), std::string::npos);
}

TEST_F(WebTransferTest, APostSendsItsBodyAndTheBodyStopsAtTheDeclaredLength)
{
    OneReplyServer server("HTTP/1.1 201 Created\r\ncontent-length: 4\r\n\r\nstoredEXTRA");
    WebTransfer transfer({server.Url("/save"), std::vector<uint8_t>{'a', 'b', 'c'}});
    transfer.Wait();
    EXPECT_EQ(transfer.GetError(), "");
    EXPECT_EQ(Text(transfer.GetData()), "stor");
    EXPECT_EQ(server.Request().rfind("POST /save HTTP/1.0\r\n", 0), 0u);
    EXPECT_NE(server.Request().find("Content-Length: 3\r\n\r\nabc"), std::string::npos) << server.Request();
}

TEST_F(WebTransferTest, BadResponsesEndWithTheirError)
{
    const struct
    {
        std::string reply;
        std::string error;
        std::string data;
    } cases[] = {
        {"HTTP/1.0 404 Not Found\r\n\r\nno such page", "404 Not Found", "no such page"},
        {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nshort", "Connection closed before the end of the body", "short"},
        {"HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n", "Malformed response", ""},
        {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", "Malformed response", ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         "Unsupported transfer encoding", ""},
        {"SMTP ready\r\n\r\n", "Malformed response", ""},
        {"HTTP/1.0 200 OK\r\nNo-End: of the head", "Malformed response", ""},
        {"HTTP/1.0 200 OK\r\nX: " + std::string(HttpResponseReader::kMaxHeadBytes, 'y') + "\r\n\r\nbody",
         "Response header too large", ""},
    };
    for (const auto& c : cases)
    {
        OneReplyServer server(c.reply);
        WebTransfer transfer({server.Url("/")});
        transfer.Wait();
        EXPECT_EQ(transfer.GetError(), c.error) << c.reply.substr(0, 60);
        EXPECT_EQ(Text(transfer.GetData()), c.data) << c.reply.substr(0, 60);
    }
}

TEST_F(WebTransferTest, CancellingEndsATransferThatGetsNoAnswer)
{
    OneReplyServer silent("");
    WebTransfer transfer({silent.Url("/")});
    EXPECT_FALSE(transfer.IsDone());
    transfer.Cancel();
    transfer.Wait();
    EXPECT_EQ(transfer.GetError(), "Cancelled");
}
} // namespace
