/*
 * Runs an HTTP or HTTPS server on one background thread. Both constructors end in Start, which
 * opens the listener and launches Serve; Serve accepts connections one after another and hands
 * each to Answer, which records the request and writes the reply. The mutex guards the recorded
 * requests and the release flag, while atomics carry the stop flag, the current connection and the
 * hold limit between threads. The destructor wakes the thread wherever it may be blocked, then
 * joins it.
 */
#include "TestSupport/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Compares the header name in lower case at the start of every line after the request line, and
// gives 0 when none matches. The name is 15 characters long, so the number is parsed from there;
// stoul skips the blank before it and stops at the line end.
size_t FindContentLength(const std::string& head)
{
    for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2))
    {
        static constexpr char kName[] = "content-length:";
        bool matches = true;
        for (size_t i = 0; kName[i] != '\0' && matches; ++i)
            matches =
                at + 2 + i < head.size() && std::tolower(static_cast<unsigned char>(head[at + 2 + i])) == kName[i];
        if (matches)
            return std::stoul(head.substr(at + 2 + sizeof(kName) - 1));
    }
    return 0;
}
} // namespace

// A self-signed certificate and its key, made for this server.
struct LoopbackHttpServer::Tls
{
    Tls()
    {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        // The version field counts from zero: 2 means X.509 version 3, which the extensions below
        // need.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        // Issuer and subject are the same name, and the certificate is signed with its own key, so
        // a client can trust it directly.
        X509_set_issuer_name(certificate, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
        for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                         std::pair{NID_basic_constraints, "critical,CA:TRUE"}})
        {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            X509_add_ext(certificate, extension, -1);
            X509_EXTENSION_free(extension);
        }
        // The signature covers the name, validity and extensions, so it comes after all of them
        // are set.
        X509_sign(certificate, key, EVP_sha256());

        BIO* text = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(text, certificate);
        char* bytes = nullptr;
        // This yields a pointer into the BIO's own memory, so the text is copied before the BIO is
        // freed.
        const long length = BIO_get_mem_data(text, &bytes);
        pem.assign(bytes, size_t(length));
        BIO_free(text);

        context_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context_, certificate);
        SSL_CTX_use_PrivateKey(context_, key);
        // The context holds its own references to certificate and key; these calls drop only the
        // local ones.
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
    ~Tls() { SSL_CTX_free(context_); }

    SSL_CTX* context_ = nullptr;
    std::string pem;
};

LoopbackHttpServer::LoopbackHttpServer(Handler handler, Security security) : m_Handler(std::move(handler))
{
    if (security == kTLS)
        m_Tls = std::make_unique<Tls>();
    Start();
}

LoopbackHttpServer::LoopbackHttpServer(std::shared_ptr<const std::string> reply, Security security)
    : m_FixedReply(std::move(reply))
{
    if (security == kTLS)
        m_Tls = std::make_unique<Tls>();
    Start();
}

void LoopbackHttpServer::Start()
{
    if (m_Tls != nullptr)
        m_CertificatePem = m_Tls->pem;
    // A client that goes while the reply is written must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    m_Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one and getsockname below reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(m_Listener, 8);
    socklen_t size = sizeof(address);
    getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &size);
    m_Port = ntohs(address.sin_port);
    // Started last, because Serve uses the listener at once.
    m_Thread = std::thread([this] { Serve(); });
}

void LoopbackHttpServer::ReleaseHeldReplies()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The flag is not set back, so later replies pass the hold point without waiting.
    m_IsReleased = true;
    m_Released.notify_all();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The stop flag comes first, so that Serve ends its loop once woken. Then each possible wait
    // is broken: a held reply by the release, accept by the listener's shutdown, a read or write
    // by the connection's. The listener is closed only after the join, when the thread no longer
    // uses it.
    m_Stopping = true;
    ReleaseHeldReplies();
    shutdown(m_Listener, SHUT_RDWR);
    const int connection = m_Connection.load();
    if (connection >= 0)
        shutdown(connection, SHUT_RDWR);
    m_Thread.join();
    close(m_Listener);
}

std::string LoopbackHttpServer::Url(const char* path) const
{
    return (m_Tls != nullptr ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_Port) + path;
}

std::vector<std::string> LoopbackHttpServer::GetRequests() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests;
}

void LoopbackHttpServer::Serve()
{
    while (!m_Stopping)
    {
        const int connection = accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        m_Connection = connection;
        // The destructor may have looked at m_Connection before it was stored above. It had then
        // set the stop flag already, so this check shuts down the connection it missed.
        if (m_Stopping)
            shutdown(connection, SHUT_RDWR);
        Answer(connection);
        m_Connection = -1;
        close(connection);
        // Counted after the close, and also for connections whose handshake or request failed.
        ++m_ClosedConnections;
    }
}

void LoopbackHttpServer::Answer(int connection)
{
    SSL* ssl = nullptr;
    if (m_Tls != nullptr)
    {
        ssl = SSL_new(m_Tls->context_);
        SSL_set_fd(ssl, connection);
        if (SSL_accept(ssl) <= 0)
        {
            // A client that does not trust the certificate goes here.
            SSL_free(ssl);
            ERR_clear_error();
            return;
        }
    }
    auto receive = [&](char* buffer, size_t size) -> long {
        return ssl != nullptr ? SSL_read(ssl, buffer, int(size)) : recv(connection, buffer, size, 0);
    };
    std::string request;
    // This value means that the end of the head has not been seen, so the loop keeps reading.
    size_t expected = std::string::npos;
    char buffer[16 * 1024];
    while (request.size() < expected)
    {
        const long received = receive(buffer, sizeof(buffer));
        if (received <= 0)
            break;
        request.append(buffer, size_t(received));
        // With the blank line found at 100 and a Content-Length of 20, the request is complete at
        // 100 + 4 + 20 = 124 bytes. The head passed on keeps its last line break.
        const size_t end = request.find("\r\n\r\n");
        if (end != std::string::npos && expected == std::string::npos)
            expected = end + 4 + FindContentLength(request.substr(0, end + 2));
    }
    // A client that leaves before its request is complete is neither recorded nor answered.
    if (request.size() >= expected && expected != std::string::npos)
    {
        {
            // Locked for the append only, so GetRequests need not wait while the handler runs or
            // the reply is sent.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Requests.push_back(request);
        }
        std::string reply;
        const std::string* answer = m_FixedReply.get();
        if (answer == nullptr)
        {
            reply = m_Handler(request);
            answer = &reply;
        }
        if (answer->empty())
        {
            while (receive(buffer, sizeof(buffer)) > 0)
            {
            }
        }
        for (size_t sent = 0; sent < answer->size();)
        {
            // With a limit of 4 and a reply of 10 bytes, the first writes stop at 4, the wait
            // happens here, and the rest follows after the release. A limit of 0 waits before the
            // first byte; one at or beyond the reply's length does not wait.
            if (sent == m_HoldAfter)
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Released.wait(lock, [this] { return m_IsReleased; });
            }
            const size_t end = sent < m_HoldAfter ? std::min(answer->size(), m_HoldAfter.load()) : answer->size();
            // At most 1 MiB goes out per call, which also fits the int that SSL_write takes.
            const size_t chunk = std::min<size_t>(end - sent, 1 << 20);
            const long written = ssl != nullptr ? SSL_write(ssl, answer->data() + sent, int(chunk))
                                                : send(connection, answer->data() + sent, chunk, MSG_NOSIGNAL);
            if (written <= 0)
                break;
            sent += size_t(written);
        }
    }
    if (ssl != nullptr)
    {
        SSL_shutdown(ssl);
        SSL_free(ssl);
        // OpenSSL keeps its error queue per thread, so leftovers would otherwise be seen by the
        // next connection.
        ERR_clear_error();
    }
}
