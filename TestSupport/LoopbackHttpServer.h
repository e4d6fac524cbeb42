#pragma once

// A web server on a loopback port for tests and benchmarks: it takes one
// connection at a time, reads one request (its head and the body that
// "Content-Length" announces), sends the reply its handler gives and closes
// the connection. With TLS it serves a self-signed certificate for
// "127.0.0.1", made when the server starts.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer
{
public:
    // The whole reply to one request, status line and head included; an empty
    // reply keeps the connection silent until the client goes.
    using Handler = std::function<std::string(const std::string& request)>;

    enum Security
    {
        kPlain,
        kTLS,
    };

    LoopbackHttpServer(Handler handler, Security security = kPlain);
    // Sends the same reply to every request without copying it.
    LoopbackHttpServer(std::shared_ptr<const std::string> reply, Security security = kPlain);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // "http://127.0.0.1:<port><path>", or "https://..." with TLS.
    std::string Url(const char* path) const;
    // The certificate that TLS clients must trust, as PEM text.
    const std::string& GetCertificatePem() const { return m_CertificatePem; }
    // The requests read so far, in order.
    std::vector<std::string> GetRequests() const;
    // Connections the server has finished with, the client having gone or
    // the reply having been sent.
    int GetClosedConnections() const { return m_ClosedConnections.load(); }
    // Replies stop after their first `bytes` until ReleaseHeldReplies.
    void HoldRepliesAfter(size_t bytes) { m_HoldAfter = bytes; }
    void ReleaseHeldReplies();

private:
    struct Tls;

    void Start();
    void Serve();
    void Answer(int connection);

    Handler m_Handler;
    std::shared_ptr<const std::string> m_FixedReply;
    std::unique_ptr<Tls> m_Tls;
    std::string m_CertificatePem;
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Requests;
    int m_Listener = -1;
    std::atomic<int> m_Connection{-1};
    std::atomic<bool> m_Stopping{false};
    std::atomic<int> m_ClosedConnections{0};
    std::atomic<size_t> m_HoldAfter{size_t(-1)};
    std::condition_variable m_Released;
    bool m_IsReleased = false;
    int m_Port = 0;
    std::thread m_Thread;
};
