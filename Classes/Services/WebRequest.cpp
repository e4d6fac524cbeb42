#include "Classes/Services/WebRequest.h"

#include "Platform/Web/WebTransfer.h"
#include "Runtime/Player/Web/WebFile.h"
#include "Runtime/Player/Web/WebStream.h"
#include "Runtime/Serialize/SerializedFile/EngineVersion.h"

namespace
{
class HostWebRequest final : public WWW
{
public:
    explicit HostWebRequest(WebTransferRequest request)
        : m_Transfer(std::move(request),
                     [this](const uint8_t* data, size_t length, bool isLast) { OnData(data, length, isLast); })
    {
    }

    bool IsDone() const override { return m_Transfer.IsDone(); }
    const uint8_t* GetData() const override { return m_Transfer.GetData().data(); }
    size_t GetSize() const override { return m_Transfer.GetData().size(); }
    const char* GetError() const override
    {
        return m_Transfer.GetError().empty() ? nullptr : m_Transfer.GetError().c_str();
    }
    void Cancel() override { m_Transfer.Cancel(); }
    WebStream* GetWebStream() const { return m_Stream.load(std::memory_order_acquire); }

private:
    ~HostWebRequest() override
    {
        m_Transfer.Cancel();
        m_Transfer.Wait();
        if (WebStream* stream = GetWebStream())
            stream->Release();
    }

    // On the transfer's thread: the first bytes decide whether this is a web
    // file; from then on they go to its stream as they arrive.
    void OnData(const uint8_t* data, size_t length, bool isLast)
    {
        if (WebStream* stream = GetWebStream())
        {
            stream->Feed(data, length, isLast);
            return;
        }
        if (m_NotWebFile)
            return;
        m_Head.insert(m_Head.end(), data, data + length);
        WebFileHeader header;
        const int result = ParseWebFileHeader(header, m_Head.data(), m_Head.data() + m_Head.size());
        if (result == 0)
        {
            auto* stream = new WebStream(0);
            stream->Retain();
            stream->Feed(m_Head.data(), m_Head.size(), isLast);
            m_Stream.store(stream, std::memory_order_release);
        }
        if (result != 1 || isLast)
        {
            m_NotWebFile = result != 0;
            m_Head = std::vector<uint8_t>();
        }
    }

    std::vector<uint8_t> m_Head;
    bool m_NotWebFile = false;
    std::atomic<WebStream*> m_Stream{nullptr};
    // Last: its thread calls OnData, which uses the members above.
    WebTransfer m_Transfer;
};

class HostWWWFactory final : public WWWFactory
{
public:
    WWW* Create(const std::string& url, const std::vector<uint8_t>* postData, const WWWHeaders& headers) override
    {
        WebTransferRequest request{url};
        if (postData != nullptr)
            request.postData = *postData;
        request.headers.assign(headers.begin(), headers.end());
        // Servers learn which engine asks.
        if (url.compare(0, 4, "http") == 0)
            request.headers.emplace_back("X-Orvex-Version", kEngineVersion);
        return new HostWebRequest(std::move(request));
    }
};

HostWWWFactory s_HostWWWFactory;
} // namespace

WWWFactory& GetHostWWWFactory()
{
    return s_HostWWWFactory;
}

WebStream* GetRequestWebStream(WWW& request)
{
    return static_cast<HostWebRequest&>(request).GetWebStream();
}
