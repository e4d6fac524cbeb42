#pragma once

// One download of one URL on a thread of its own. The bytes are kept whole
// and also handed to an optional listener as they arrive.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct WebTransferRequest
{
    std::string url;
    // Absent for a GET request.
    std::optional<std::vector<uint8_t>> postData = {};
    // In the order they are sent; names and values holding a line break are
    // left out, so that no value can add a header or a request of its own.
    std::vector<std::pair<std::string, std::string>> headers = {};
};

class WebTransfer
{
public:
    // Called on the transfer's thread with each newly arrived range, in order,
    // then once with no bytes and isLast set when the transfer ends, whether
    // it failed or not.
    using DataListener = std::function<void(const uint8_t* data, size_t length, bool isLast)>;

    // More than this, from any source, ends the transfer with an error.
    static constexpr size_t kMaxDownloadBytes = size_t(1) << 30;

    explicit WebTransfer(WebTransferRequest request, DataListener listener = nullptr);
    // Cancels the transfer and waits for its thread.
    ~WebTransfer();
    WebTransfer(const WebTransfer&) = delete;
    WebTransfer& operator=(const WebTransfer&) = delete;

    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    // Ends the transfer with the error "Cancelled" unless it is done.
    void Cancel() { m_Cancelled.store(true, std::memory_order_release); }
    // Blocks until the transfer is done.
    void Wait();

    // Valid once done: the bytes received (a failed HTTP status keeps its
    // body), the error text (empty when none) and the HTTP status (0 for files).
    const std::vector<uint8_t>& GetData() const { return m_Data; }
    const std::string& GetError() const { return m_Error; }
    int GetStatusCode() const { return m_StatusCode; }

private:
    void Run();
    void ReadFile(const std::string& path);
    void ReadHttp(const std::string& host, const std::string& port, const std::string& target);
    // Appends and announces a range; false once the download is too large.
    bool Append(const uint8_t* data, size_t length);

    WebTransferRequest m_Request;
    DataListener m_Listener;
    std::vector<uint8_t> m_Data;
    std::string m_Error;
    int m_StatusCode = 0;
    std::atomic<bool> m_Cancelled{false};
    std::atomic<bool> m_Done{false};
    std::thread m_Thread;
};
