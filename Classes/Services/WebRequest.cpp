/*
 * Runs web requests for the engine on top of the host's connection delegate and passes streamed
 * web files on to a decoder as their bytes come in. The factory adds the version header and makes
 * the request, whose constructor enters the registry and then starts the transfer. From then on
 * control comes back through the free handler functions, which find the request by its address
 * under the registry mutex and change its state there. The getters answer from that state and from
 * the delegate's buffer. The destructor leaves the registry before it drops the delegate and the
 * stream.
 */
#include "Classes/Services/WebRequest.h"

#include "Classes/Services/WWWConnectionDelegate.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Time/TimeSource.h"
#include "Runtime/Player/Web/WebFile.h"
#include "Runtime/Player/Web/WebStream.h"
#include "Runtime/Serialize/SerializedFile/EngineVersion.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace
{
class iPhoneWWW;

// The registry of live requests.
Mutex gWWWRegistryMutex;
std::vector<iPhoneWWW*> gLiveWWWRequests;

class iPhoneWWW final : public WWW
{
public:
    iPhoneWWW(const std::string& url, const std::vector<uint8_t>* postData, const WWWHeaders& headers)
    {
        {
            // Entered before the transfer starts, so that its earliest report already finds the
            // request. The lock ends with this block and is not held while the delegate is made.
            MutexLock lock(gWWWRegistryMutex);
            gLiveWWWRequests.push_back(this);
        }
        m_StartTime = GetTimeSinceStartup();
        if (postData != nullptr && !postData->empty())
            m_Delegate = HostWWWStartPost(this, headers, url.c_str(), postData->data(), int(postData->size()));
        else
            m_Delegate = HostWWWStartGet(this, headers, url.c_str());
    }

    const uint8_t* GetData() const override { return HostWWWGetData(m_Delegate); }
    size_t GetSize() const override { return HostWWWGetDataLength(m_Delegate); }
    double GetETA() const override { return IsRequestDone() ? 0.0 : m_Eta; }
    // Only asks the delegate to stop: the request stays registered, and its transfer counts as
    // done when a later report says so.
    void Cancel() override
    {
        if (!IsRequestDone())
            HostWWWAbort(m_Delegate);
    }
    // A streamed web file is done once its stream is ready: its leading
    // levels are decoded (counted each frame), or it failed.
    bool IsDone() const override { return m_WebStream != nullptr ? m_WebStream->IsReady() : IsRequestDone(); }
    float GetProgress() const override
    {
        if (IsRequestDone())
            return 1.0f;
        // Without an announced length the progress stays at 0 and jumps to 1 at the end; otherwise
        // 512 of 2048 bytes give 0.25.
        if (m_ExpectedLength == 0)
            return 0.0f;
        return float(double(GetSize()) / double(m_ExpectedLength));
    }
    // The answer's headers settle the upload at 1, whatever the last upload report said.
    float GetUploadProgress() const override { return m_HeadersReceived ? 1.0f : float(m_UploadProgress); }
    const char* GetError() const override { return m_Error.empty() ? nullptr : m_Error.c_str(); }
    std::string GetUrl() const override { return HostWWWGetURL(m_Delegate); }
    std::string GetResponseHeaders() const override { return m_Headers; }
    // Without an announced length, a streamed web file's head tells its whole size.
    uint64_t GetExpectedSize() const override
    {
        if (m_ExpectedLength != 0 || m_WebStream == nullptr)
            return m_ExpectedLength;
        // Parsed again on each call, because FeedWebStream keeps the stream but not the header it
        // read.
        WebFileHeader header;
        const uint8_t* data = GetData();
        return ParseWebFileHeader(header, data, data + GetSize()) == 0 ? header.completeFileSize : 0;
    }
    WebStream* GetWebStream() const { return m_WebStream; }
    void SetThreadPriority(int priority) override
    {
        // The base class is told even when there is no stream yet, because FeedWebStream asks for
        // the priority when it makes one later.
        WWW::SetThreadPriority(priority);
        if (m_WebStream != nullptr)
            m_WebStream->GetThread().SetPriority(priority);
    }
    void StopWebStreamDecoding() override
    {
        if (m_WebStream != nullptr)
            m_WebStream->WaitForDecoding();
    }

    // The handlers, called with the registry locked.
    void ResponseError(int status, const char* statusText)
    {
        m_Done = true;
        // The longest 32-bit value, "-2147483648: ", takes 13 characters and a terminator, so 16
        // are enough. Status 404 with "Not Found" gives "404: Not Found".
        char prefix[16];
        std::snprintf(prefix, sizeof(prefix), "%d: ", status);
        m_Error = std::string(prefix) + statusText;
    }
    void ResponseReceived(uint64_t expectedLength, const char* headerText)
    {
        m_HeadersReceived = true;
        m_ExpectedLength = expectedLength;
        if (headerText != nullptr)
            m_Headers = headerText;
    }
    // Records the text and leaves m_Done alone; the transfer counts as done once Finished or
    // ResponseError runs.
    void Failed(const char* error) { m_Error = error; }
    void DataProgress(uint64_t received, uint64_t expectedLength)
    {
        // The lengths are unsigned, so they are subtracted only when something is left; an unknown
        // length (0) or a body longer than announced counts as nothing remaining.
        const double remaining = expectedLength > received ? double(expectedLength - received) : 0.0;
        // The average rate since the start gives the estimate: 250 of 1000 bytes after 2 seconds
        // are 125 a second, so the other 750 need 6 seconds. The floor of 0.1 keeps the elapsed
        // time from being zero.
        const double elapsed = std::max(GetTimeSinceStartup() - m_StartTime, 0.1);
        m_Eta = remaining / (double(received) / elapsed);
        FeedWebStream(false);
    }
    void Finished()
    {
        m_Done = true;
        // Made even when no new bytes came, so that the stream learns that the data is complete.
        FeedWebStream(true);
    }
    void UploadProgress(uint64_t written, uint32_t expected) { m_UploadProgress = double(written) / expected; }

private:
    ~iPhoneWWW() override
    {
        {
            // Waits for a handler that is still running; afterwards none can find this request,
            // and only then are the delegate and the stream let go.
            MutexLock lock(gWWWRegistryMutex);
            std::erase(gLiveWWWRequests, this);
        }
        HostWWWDestroy(m_Delegate);
        if (m_WebStream != nullptr)
            m_WebStream->Release();
    }

    // Tells of the transfer alone, while IsDone goes by the stream when there is one; the two can
    // differ in either direction.
    bool IsRequestDone() const { return m_Done.load(std::memory_order_acquire); }

    // Recognises a streamed web file by its head once enough bytes are there,
    // hands the stream everything that arrived before, then each new range.
    void FeedWebStream(bool final)
    {
        const uint8_t* data = GetData();
        const size_t size = GetSize();
        if (!m_WebStreamChecked)
        {
            WebFileHeader header;
            const int result = ParseWebFileHeader(header, data, data + size);
            // Result 0 is a complete head, 1 a head that needs more bytes, anything else no web
            // file. While it is 1 each new arrival tries again; at the end of the transfer 1
            // counts as no web file too.
            if (result == 1 && !final)
                return;
            m_WebStreamChecked = true;
            if (result != 0)
                return;
            m_WebStream = new WebStream(0);
            m_WebStream->GetThread().SetPriority(GetThreadPriority());
            // This hold is given back by the Release in the destructor.
            m_WebStream->Retain();
        }
        if (m_WebStream == nullptr)
            return;
        // If 1000 bytes are there at recognition, the stream gets them all; at a size of 1500 it
        // then gets the 500 from offset 1000. The position is kept as a count because the
        // delegate's vector may move as it grows.
        m_WebStream->Feed(data + m_WebStreamFedBytes, size - m_WebStreamFedBytes, final);
        m_WebStreamFedBytes = size;
    }

    HostWWWRequest m_Delegate;
    WebStream* m_WebStream = nullptr;
    bool m_WebStreamChecked = false;
    size_t m_WebStreamFedBytes = 0;
    std::string m_Headers;
    std::string m_Error;
    double m_StartTime = 0.0;
    double m_Eta = 0.0;
    double m_UploadProgress = 0.0;
    uint64_t m_ExpectedLength = 0;
    std::atomic<bool> m_Done{false};
    bool m_HeadersReceived = false;
};

// Runs the handler on the request when it is still live, with the registry
// locked throughout, so that no destructor runs meanwhile.
template<class Handler>
void WithLiveRequest(void* request, Handler handler)
{
    // The handle is only compared as an address and not followed until a live entry matches, since
    // its request may be gone already.
    MutexLock lock(gWWWRegistryMutex);
    const auto found = std::find_if(gLiveWWWRequests.begin(), gLiveWWWRequests.end(),
                                    [request](const iPhoneWWW* live) { return live == request; });
    if (found != gLiveWWWRequests.end())
        handler(**found);
}

class HostWWWFactory final : public WWWFactory
{
public:
    WWW* Create(const std::string& url, const std::vector<uint8_t>* postData, const WWWHeaders& headers) override
    {
        // A copy, so that the caller's own headers stay as they were.
        WWWHeaders sent = headers;
        // Servers learn which engine asks.
        if (url.compare(0, 4, "http") == 0)
            sent["X-Orvex-Version"] = kEngineVersion;
        return new iPhoneWWW(url, postData, sent);
    }
};

HostWWWFactory gHostWWWFactory;
} // namespace

WWWFactory& GetHostWWWFactory()
{
    return gHostWWWFactory;
}

WebStream* GetRequestWebStream(WWW& request)
{
    // The cast is unchecked: the request must come from this file's factory.
    return static_cast<iPhoneWWW&>(request).GetWebStream();
}

void WWWResponseError(void* request, int status, const char* statusText)
{
    WithLiveRequest(request, [&](iPhoneWWW& live) { live.ResponseError(status, statusText); });
}

// The status is not kept; one that means an error arrives through WWWResponseError.
void WWWResponseReceived(void* request, int, uint64_t expectedLength, const char* headerText)
{
    WithLiveRequest(request, [&](iPhoneWWW& live) { live.ResponseReceived(expectedLength, headerText); });
}

void WWWFailed(void* request, const char* error)
{
    WithLiveRequest(request, [&](iPhoneWWW& live) { live.Failed(error); });
}

void WWWDataProgress(void* request, uint64_t received, uint64_t expectedLength)
{
    WithLiveRequest(request, [&](iPhoneWWW& live) { live.DataProgress(received, expectedLength); });
}

void WWWFinished(void* request)
{
    WithLiveRequest(request, [&](iPhoneWWW& live) { live.Finished(); });
}

void WWWUploadProgress(void* request, uint64_t written, uint32_t expected)
{
    WithLiveRequest(request, [&](iPhoneWWW& live) { live.UploadProgress(written, expected); });
}
