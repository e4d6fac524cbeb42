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
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class OrvexWWWConnectionDelegate final : public WebTransferDelegate,
                                         public std::enable_shared_from_this<OrvexWWWConnectionDelegate>
{
public:
    // At most this much is reserved for the body before its bytes arrive,
    // whatever length the server announces.
    static constexpr size_t kMaxInitialReserve = 1024 * 1024;
    static constexpr size_t kReserveWithoutLength = 1024;

    // A URL with user information goes out without it; the user and password
    // answer the server's first challenge instead.
    static std::shared_ptr<OrvexWWWConnectionDelegate> NewDelegateWithCStringURL(const char* url, void* udata);
    OrvexWWWConnectionDelegate(std::string url, void* udata);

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
    std::optional<WebCredential> DidReceiveAuthenticationChallenge(const WebResponse& challenge) override;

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
