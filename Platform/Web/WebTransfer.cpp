#include "Platform/Web/WebTransfer.h"

#include "Platform/Web/HttpResponseReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr size_t kChunkBytes = 64 * 1024;
// How often a blocked transfer looks at its cancel flag.
constexpr int kPollMilliseconds = 50;
constexpr char kCancelled[] = "Cancelled";

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool HasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

// A connected socket closed when it goes out of scope.
class Socket
{
public:
    explicit Socket(int descriptor) : m_Descriptor(descriptor) {}
    ~Socket()
    {
        if (m_Descriptor >= 0)
            close(m_Descriptor);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Get() const { return m_Descriptor; }

private:
    int m_Descriptor;
};

int Connect(const std::string& host, const std::string& port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &addresses) != 0)
        return -1;
    int descriptor = -1;
    for (addrinfo* address = addresses; address != nullptr && descriptor < 0; address = address->ai_next)
    {
        descriptor = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (descriptor >= 0 && connect(descriptor, address->ai_addr, address->ai_addrlen) != 0)
        {
            close(descriptor);
            descriptor = -1;
        }
    }
    freeaddrinfo(addresses);
    return descriptor;
}
} // namespace

WebTransfer::WebTransfer(WebTransferRequest request, DataListener listener)
    : m_Request(std::move(request)), m_Listener(std::move(listener))
{
    m_Thread = std::thread([this] { Run(); });
}

WebTransfer::~WebTransfer()
{
    Cancel();
    m_Thread.join();
}

void WebTransfer::Wait()
{
    while (!IsDone())
        m_Done.wait(false, std::memory_order_acquire);
}

bool WebTransfer::Append(const uint8_t* data, size_t length)
{
    if (length > kMaxDownloadBytes - m_Data.size())
    {
        m_Error = "Download too large";
        return false;
    }
    m_Data.insert(m_Data.end(), data, data + length);
    if (m_Listener)
        m_Listener(data, length, false);
    return true;
}

void WebTransfer::Run()
{
    const std::string& url = m_Request.url;
    if (StartsWith(url, "file://"))
    {
        std::string path = url.substr(7);
        if (StartsWith(path, "localhost/"))
            path.erase(0, 9);
        if (StartsWith(path, "/"))
            ReadFile(path);
        else
            m_Error = "Unsupported URL";
    }
    else if (StartsWith(url, "http://"))
    {
        const std::string rest = url.substr(7);
        const size_t slash = rest.find('/');
        const std::string authority = rest.substr(0, slash);
        const std::string target = slash == std::string::npos ? "/" : rest.substr(slash);
        const size_t colon = authority.rfind(':');
        const std::string host = authority.substr(0, colon);
        const std::string port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
        if (host.empty() || port.empty() || HasLineBreak(target) || target.find(' ') != std::string::npos)
            m_Error = "Unsupported URL";
        else
            ReadHttp(host, port, target);
    }
    else
    {
        m_Error = "Unsupported URL";
    }
    if (m_Listener)
        m_Listener(nullptr, 0, true);
    m_Done.store(true, std::memory_order_release);
    m_Done.notify_all();
}

void WebTransfer::ReadFile(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        m_Error = "Couldn't open file " + path;
        return;
    }
    std::vector<uint8_t> chunk(kChunkBytes);
    for (;;)
    {
        if (m_Cancelled.load(std::memory_order_acquire))
        {
            m_Error = kCancelled;
            break;
        }
        const size_t read = std::fread(chunk.data(), 1, chunk.size(), file);
        if (read > 0 && !Append(chunk.data(), read))
            break;
        if (read < chunk.size())
        {
            if (std::ferror(file))
                m_Error = "Couldn't read file " + path;
            break;
        }
    }
    std::fclose(file);
}

void WebTransfer::ReadHttp(const std::string& host, const std::string& port, const std::string& target)
{
    Socket socket(Connect(host, port));
    if (socket.Get() < 0)
    {
        m_Error = "Couldn't connect to host";
        return;
    }
    std::string head = (m_Request.postData ? "POST " : "GET ") + target + " HTTP/1.0\r\nHost: " + host +
                       (port == "80" ? "" : ":" + port) + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : m_Request.headers)
    {
        if (!name.empty() && !HasLineBreak(name) && !HasLineBreak(value))
            head += name + ": " + value + "\r\n";
    }
    if (m_Request.postData)
        head += "Content-Length: " + std::to_string(m_Request.postData->size()) + "\r\n";
    head += "\r\n";
    std::string message = std::move(head);
    if (m_Request.postData)
        message.append(m_Request.postData->begin(), m_Request.postData->end());
    for (size_t sent = 0; sent < message.size();)
    {
        const ssize_t written = send(socket.Get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (written <= 0)
        {
            m_Error = "Couldn't send the request";
            return;
        }
        sent += size_t(written);
    }

    HttpResponseReader response([this](const uint8_t* data, size_t length) { return Append(data, length); });
    std::vector<uint8_t> chunk(kChunkBytes);
    for (;;)
    {
        if (m_Cancelled.load(std::memory_order_acquire))
        {
            m_Error = kCancelled;
            return;
        }
        pollfd descriptor{socket.Get(), POLLIN, 0};
        const int ready = poll(&descriptor, 1, kPollMilliseconds);
        if (ready < 0 && errno != EINTR)
        {
            m_Error = "Connection failed";
            return;
        }
        if (ready <= 0)
            continue;
        const ssize_t received = recv(socket.Get(), chunk.data(), chunk.size(), 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received < 0)
        {
            m_Error = "Connection failed";
            return;
        }
        if (received == 0)
            break;
        if (!response.Feed(chunk.data(), size_t(received)))
        {
            // A download stopped for its size keeps that error.
            if (m_Error.empty())
                m_Error = response.GetError();
            m_StatusCode = response.GetStatusCode();
            return;
        }
    }
    response.Finish();
    m_StatusCode = response.GetStatusCode();
    m_Error = response.GetError();
}
