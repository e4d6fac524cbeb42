#pragma once

// The host half of the engine's web requests: the connection delegate that
// owns one transfer, collects its answer and reports status, headers, data,
// progress, failure and completion to its engine request through the
// engine-side handlers (WebRequest.h), and the functions through which the
// engine starts, queries, aborts and destroys a request. The delegate hears
// its transfer on the main thread only.

#include "Classes/WWW.h"
#include "Platform/Web/WebTransfer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class HostOperationQueue;

// The authentication methods of a challenge's protection space.
inline constexpr char kAuthenticationMethodServerTrust[] = "NSURLAuthenticationMethodServerTrust";
inline constexpr char kAuthenticationMethodDefault[] = "NSURLAuthenticationMethodDefault";

// A server's certificate chain, as the platform evaluates it against the
// trusted roots.
class WWWServerTrust
{
public:
    virtual ~WWWServerTrust() = default;
    virtual bool Evaluate() const = 0;
};

// A challenge of the URL loading and the delegate's answer to it.
struct WWWAuthenticationChallenge
{
    enum class Answer
    {
        kNone,
        kDefaultHandling,
        kCredential,
        kTrustCredential,
        kCancel,
    };

    std::string authenticationMethod = kAuthenticationMethodDefault;
    // A server-trust challenge's trust; null for the others.
    const WWWServerTrust* serverTrust = nullptr;
    Answer answer = Answer::kNone;
    // The user and password of a kCredential answer.
    WebCredential credential;
};

// The protocol of the classes that make the platform's request object.
class OrvexWWWRequestProvider
{
public:
    virtual ~OrvexWWWRequestProvider() = default;
    virtual WebTransferRequest AllocRequestForHTTPMethod(const std::string& method, const std::string& url,
                                                         const WWWHeaders& headers) const = 0;
};

// The request with the URL, the method and every header (names and values
// that are valid UTF-8).
class OrvexWWWRequestDefaultProvider final : public OrvexWWWRequestProvider
{
public:
    WebTransferRequest AllocRequestForHTTPMethod(const std::string& method, const std::string& url,
                                                 const WWWHeaders& headers) const override;
};

class OrvexWWWConnectionDelegate : public WebTransferDelegate,
                                   public std::enable_shared_from_this<OrvexWWWConnectionDelegate>
{
public:
    // At most this much is reserved for the body before its bytes arrive,
    // whatever length the server announces.
    static constexpr size_t kMaxInitialReserve = 1024 * 1024;
    static constexpr size_t kReserveWithoutLength = 1024;

    // A URL with user information goes out without it; the user and password
    // answer the server's first challenge instead.
    // A delegate of the class the build's settings name; a class that is no
    // delegate class stops the process with "You MUST subclass
    // OrvexWWWConnectionDelegate".
    static std::shared_ptr<OrvexWWWConnectionDelegate> NewDelegateWithCStringURL(const char* url, void* udata);
    // The request from the provider class the settings name; a class that is
    // no provider stops the process with "You MUST implement
    // OrvexWWWRequestProvider protocol".
    static WebTransferRequest NewRequestForHTTPMethod(const std::string& method, const std::string& url,
                                                      const WWWHeaders& headers);
    OrvexWWWConnectionDelegate(std::string url, void* udata);
    ~OrvexWWWConnectionDelegate() override = default;

    // Starts the transfer unless the delegate was cleaned up already.
    void StartConnection(WebTransferRequest request);
    // Cancels the transfer; the received bytes go with the delegate.
    void Cleanup();
    void Abort() { m_ShouldAbort.store(true, std::memory_order_release); }

    const std::string& GetURL() const { return m_Url; }
    const std::string& GetUser() const { return m_User; }
    const std::string& GetPassword() const { return m_Password; }
    // Null until the first bytes arrive.
    const uint8_t* GetData() const { return m_Data.empty() ? nullptr : m_Data.data(); }
    size_t GetDataLength() const { return m_Data.size(); }
    size_t GetDataCapacity() const { return m_Data.capacity(); }

    void DidReceiveResponse(const WebResponse* response) override;
    void DidReceiveData(const uint8_t* data, size_t length) override;
    void DidFail(const std::string& error) override;
    void DidFinishLoading() override;
    void DidSendBodyData(uint64_t written, uint64_t expected) override;
    // The server's request for credentials, as a challenge of the default method.
    std::optional<WebCredential> DidReceiveAuthenticationChallenge(const WebResponse& challenge) override;
    // Server trust is the platform's to judge; then the hook; then the
    // URL's user and password once; any other challenge is cancelled.
    void WillSendRequestForAuthenticationChallenge(WWWAuthenticationChallenge& challenge);
    // A subclass's own answer: true when it answered the challenge.
    virtual bool HandleAuthenticationChallenge(WWWAuthenticationChallenge&) { return false; }

private:
    // The transfer ended (completed, failed or aborted): the engine hears it once.
    void FinishProcessing();

    void* m_UData;
    std::mutex m_ConnectionMutex;
    std::optional<WebTransfer> m_Connection;
    bool m_CleanedUp = false;
    std::string m_Url;
    std::string m_User;
    std::string m_Password;
    std::string m_ResponseHeader;
    int m_Status = 200;
    uint64_t m_EstimatedLength = 0;
    int m_RetryCount = 0;
    std::vector<uint8_t> m_Data;
    std::atomic<bool> m_ShouldAbort{false};
};

// Answers a server-trust challenge with the trust's credential once the trust
// passes the platform's evaluation, and cancels it when it fails; the base
// class's default handling of such challenges comes first, so requests go
// as the base class sends them.
class OrvexWWWConnectionSelfSignedCertDelegate final : public OrvexWWWConnectionDelegate
{
public:
    using OrvexWWWConnectionDelegate::OrvexWWWConnectionDelegate;
    bool HandleAuthenticationChallenge(WWWAuthenticationChallenge& challenge) override;
};

// The classes a build names by text: a delegate class makes a delegate, a
// provider class answers the provider protocol; a name may stand for a class
// that is neither.
struct WWWClassInfo
{
    std::function<std::shared_ptr<OrvexWWWConnectionDelegate>(std::string url, void* udata)> makeDelegate;
    const OrvexWWWRequestProvider* provider = nullptr;
};
// Known from the start: "OrvexWWWConnectionDelegate",
// "OrvexWWWConnectionSelfSignedCertDelegate", "OrvexWWWRequestDefaultProvider".
void RegisterWWWClass(const std::string& name, WWWClassInfo info);
// The build's settings: "OrvexWWWConnectionDelegate" and
// "OrvexWWWRequestDefaultProvider" unless a build names others.
void SetWWWClassNames(const std::string& delegateClass, const std::string& providerClass);

// A request handle: the delegate, owned by its engine request from start to
// destroy. The start functions may be called on any thread; the transfer
// starts in the next pass of the main run loop.
using HostWWWRequest = std::shared_ptr<OrvexWWWConnectionDelegate>;

HostWWWRequest HostWWWStartGet(void* udata, const WWWHeaders& headers, const char* url);
// Sends the body with "Content-Length" set to its length.
HostWWWRequest HostWWWStartPost(void* udata, const WWWHeaders& headers, const char* url, const void* body, int length);
// Cancels the transfer and drops the engine's hold on the delegate.
void HostWWWDestroy(HostWWWRequest& request);
// The transfer stops at its next data.
void HostWWWAbort(const HostWWWRequest& request);
const uint8_t* HostWWWGetData(const HostWWWRequest& request);
size_t HostWWWGetDataLength(const HostWWWRequest& request);
const char* HostWWWGetURL(const HostWWWRequest& request);

// The URL connection's asynchronous send for plugins: one operation on the
// queue sends the request synchronously and then calls the handler, on the
// same queue, with the response (null for a file or when none came), the body
// (empty after a failure) and the failure's text (empty when there is none).
// The engine's own requests do not use it.
using WWWCompletionHandler =
    std::function<void(const WebResponse* response, const std::vector<uint8_t>& data, const std::string& error)>;
void CustomSendAsynchronousRequest(WebTransferRequest request, HostOperationQueue& queue, WWWCompletionHandler handler);
