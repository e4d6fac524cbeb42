#pragma once

// One request to one URL and its answer, carried out by libcurl on the
// loading thread that all transfers share. What the transfer learns reaches
// its delegate in order, in passes of the main run loop (GetMainRunLoop), so
// that the delegate runs on the main thread only. Servers' certificates are
// checked by libcurl against the trusted roots.

#include "Platform/Web/WebResponseReader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct WebTransferRequest
{
    // "http", "https" or "file" (any letter case).
    std::string url;
    // Absent for a GET request.
    std::optional<std::vector<uint8_t>> postData = {};
    // In the order they are sent; an empty name, and names and values holding
    // a line break, are left out, so that no value can add a header or a
    // request of its own.
    std::vector<std::pair<std::string, std::string>> headers = {};
};

struct WebCredential
{
    std::string user;
    std::string password;
};

// What a request sent synchronously was answered.
struct WebTransferResult
{
    // The head of an HTTP answer; none for a file, or when the transfer
    // failed before a head came.
    std::optional<WebResponse> response;
    // The body; empty when the transfer failed.
    std::vector<uint8_t> data;
    // Why the transfer failed; empty when it did not.
    std::string error;
};

class WebTransferDelegate
{
public:
    virtual ~WebTransferDelegate() = default;
    // The final head of an HTTP answer, or null for a file.
    virtual void DidReceiveResponse(const WebResponse* response) = 0;
    virtual void DidReceiveData(const uint8_t* data, size_t length) = 0;
    // The transfer ends with exactly one of these two.
    virtual void DidFail(const std::string& error) = 0;
    virtual void DidFinishLoading() = 0;
    virtual void DidSendBodyData(uint64_t written, uint64_t expected) = 0;
    // The server asks for credentials: the request is sent again with the
    // ones given; none cancels the challenge and the transfer fails.
    virtual std::optional<WebCredential> DidReceiveAuthenticationChallenge(const WebResponse& challenge) = 0;
};

// A handle on a running transfer, as cheap to copy as a shared pointer. The
// transfer runs on whether handles remain or not, until it ends or a handle
// cancels it.
class WebTransfer
{
public:
    // More than this, from any source, ends the transfer with an error.
    static constexpr size_t kMaxDownloadBytes = size_t(1) << 30;

    // Starts at once. The transfer keeps its delegate until it has told it
    // the end or is cancelled.
    static WebTransfer Start(WebTransferRequest request, std::shared_ptr<WebTransferDelegate> delegate);
    // Sends the request and waits for its whole answer. Any thread may wait,
    // the main one included: the answer is collected on the loading thread,
    // not in passes of the main run loop. A server's challenge for
    // credentials is cancelled: the transfer fails with "User cancelled
    // authentication".
    static WebTransferResult SendSynchronousRequest(WebTransferRequest request);
    // From any thread. Once it returns, the delegate hears nothing more
    // (unless it is hearing something right now, on the main thread).
    void Cancel();

    // The roots that servers' certificates must lead to, as PEM text, in
    // place of the system's; empty text restores the system's. Transfers
    // started afterwards use them.
    static void SetTrustedRoots(std::string pem);

    struct State;

private:
    explicit WebTransfer(std::shared_ptr<State> state) : m_State(std::move(state)) {}

    std::shared_ptr<State> m_State;
};
