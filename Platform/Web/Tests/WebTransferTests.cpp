#include "Platform/Web/WebTransfer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// A server on a loopback port that answers one connection with a fixed reply
// after reading the request's head and the body it announces.
class OneReplyServer
{
public:
    explicit OneReplyServer(std::string reply) : m_Reply(std::move(reply))
    {
        m_Listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(listen(m_Listener, 1), 0);
        socklen_t size = sizeof(address);
        getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_Port = ntohs(address.sin_port);
        m_Thread = std::thread([this] { Serve(); });
    }
    ~OneReplyServer()
    {
        shutdown(m_Listener, SHUT_RDWR);
        m_Thread.join();
        close(m_Listener);
    }

    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }
    // What the client sent; complete once the transfer is done.
    const std::string& Request() const { return m_Request; }

private:
    void Serve()
    {
        const int connection = accept(m_Listener, nullptr, nullptr);
        if (connection < 0)
            return;
        char buffer[4096];
        size_t expected = std::string::npos;
        while (m_Request.size() < expected)
        {
            const ssize_t received = recv(connection, buffer, sizeof(buffer), 0);
            if (received <= 0)
                break;
            m_Request.append(buffer, size_t(received));
            const size_t end = m_Request.find("\r\n\r\n");
            if (end != std::string::npos && expected == std::string::npos)
            {
                const size_t length = m_Request.find("Content-Length: ");
                expected = end + 4 + (length < end ? std::stoul(m_Request.substr(length + 16)) : 0);
            }
        }
        if (!m_Reply.empty())
            send(connection, m_Reply.data(), m_Reply.size(), MSG_NOSIGNAL);
        else
            recv(connection, buffer, sizeof(buffer), 0); // silent until the client goes
        close(connection);
    }

    std::string m_Reply;
    std::string m_Request;
    int m_Listener = -1;
    int m_Port = 0;
    std::thread m_Thread;
};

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
        {"HTTP/1.0 200 OK\r\nX: " + std::string(WebTransfer::kMaxResponseHeaderBytes, 'y') + "\r\n\r\nbody",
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
