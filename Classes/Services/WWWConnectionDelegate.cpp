#include "Classes/Services/WWWConnectionDelegate.h"

#include "Classes/Services/WebRequest.h"
#include "Platform/Host/HostMotion.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostSystemLog.h"
#include "Platform/Web/WebURL.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace
{
bool IsValidUTF8(const std::string& text)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Continuation bytes after the lead byte; 4 for a byte that leads nothing.
        const size_t extra = lead < 0x80                   ? 0
                             : lead >= 0xC2 && lead < 0xE0 ? 1
                             : lead >= 0xE0 && lead < 0xF0 ? 2
                             : lead >= 0xF0 && lead < 0xF5 ? 3
                                                           : 4;
        if (extra == 4)
            return false;
        uint32_t codePoint = lead & (0xFFu >> (extra == 0 ? 1 : extra + 2));
        if (extra > text.size() - i - 1)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point.
        if ((extra == 2 && codePoint < 0x800) || (extra == 3 && codePoint < 0x10000) || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

bool IsPlainHttp(const std::string& url)
{
    static constexpr char kScheme[] = "http:";
    if (url.size() < sizeof(kScheme) - 1)
        return false;
    for (size_t i = 0; i + 1 < sizeof(kScheme); ++i)
    {
        if ((url[i] | (i < 4 ? 0x20 : 0)) != kScheme[i])
            return false;
    }
    return true;
}

// The platform's system log, not the engine's console.
void WriteToPlatformLog(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    HostLogV(format, arguments);
    va_end(arguments);
}

const char* MethodOf(const void* body)
{
    return body != nullptr ? "POST" : "GET";
}

HostWWWRequest Start(void* udata, const WWWHeaders& headers, const char* url, const void* body, int length)
{
    HostWWWRequest delegate = OrvexWWWConnectionDelegate::NewDelegateWithCStringURL(url, udata);
    WebTransferRequest request =
        OrvexWWWConnectionDelegate::NewRequestForHTTPMethod(MethodOf(body), delegate->GetURL(), headers);
    if (body != nullptr)
    {
        const auto* bytes = static_cast<const uint8_t*>(body);
        request.postData = std::vector<uint8_t>(bytes, bytes + length);
        // Set, not added: a length the caller gave (header names ignore letter
        // case) would have the server wait for bytes that never come.
        std::erase_if(request.headers,
                      [](const auto& header) { return StrICmp(header.first.c_str(), "Content-Length") == 0; });
        request.headers.emplace_back("Content-Length", std::to_string(length));
    }
    // The transfer starts on the main thread, after the caller has returned.
    GetMainRunLoop().Dispatch(
        [delegate, request = std::move(request)]() mutable { delegate->StartConnection(std::move(request)); });
    return delegate;
}

// A misconfigured build: a programming error that stops the process.
[[noreturn]] void StopForClass(const char* message)
{
    std::fprintf(stderr, "*** Assertion failure: %s\n", message);
    std::fflush(stderr);
    std::abort();
}

template<class Delegate>
WWWClassInfo DelegateClass()
{
    WWWClassInfo info;
    info.makeDelegate = [](std::string url, void* udata) { return std::make_shared<Delegate>(std::move(url), udata); };
    return info;
}

struct WWWClasses
{
    std::mutex mutex;
    std::map<std::string, WWWClassInfo> byName;
    std::string delegateClass = "OrvexWWWConnectionDelegate";
    std::string providerClass = "OrvexWWWRequestDefaultProvider";

    WWWClasses()
    {
        static const OrvexWWWRequestDefaultProvider defaultProvider;
        byName["OrvexWWWConnectionDelegate"] = DelegateClass<OrvexWWWConnectionDelegate>();
        byName["OrvexWWWConnectionSelfSignedCertDelegate"] = DelegateClass<OrvexWWWConnectionSelfSignedCertDelegate>();
        byName["OrvexWWWRequestDefaultProvider"].provider = &defaultProvider;
    }
    // The class the name stands for; none (empty) for an unknown name.
    WWWClassInfo Find(const std::string& name)
    {
        const auto found = byName.find(name);
        return found != byName.end() ? found->second : WWWClassInfo{};
    }
};

WWWClasses& GetWWWClasses()
{
    static WWWClasses classes;
    return classes;
}
} // namespace

std::shared_ptr<OrvexWWWConnectionDelegate> OrvexWWWConnectionDelegate::NewDelegateWithCStringURL(const char* url,
                                                                                                  void* udata)
{
    WWWClasses& classes = GetWWWClasses();
    WWWClassInfo info;
    {
        std::lock_guard<std::mutex> lock(classes.mutex);
        info = classes.Find(classes.delegateClass);
    }
    if (!info.makeDelegate)
        StopForClass("You MUST subclass OrvexWWWConnectionDelegate");
    return info.makeDelegate(url, udata);
}

WebTransferRequest OrvexWWWConnectionDelegate::NewRequestForHTTPMethod(const std::string& method,
                                                                       const std::string& url,
                                                                       const WWWHeaders& headers)
{
    WWWClasses& classes = GetWWWClasses();
    const OrvexWWWRequestProvider* provider;
    {
        std::lock_guard<std::mutex> lock(classes.mutex);
        provider = classes.Find(classes.providerClass).provider;
    }
    if (provider == nullptr)
        StopForClass("You MUST implement OrvexWWWRequestProvider protocol");
    return provider->AllocRequestForHTTPMethod(method, url, headers);
}

WebTransferRequest OrvexWWWRequestDefaultProvider::AllocRequestForHTTPMethod(const std::string& method,
                                                                             const std::string& url,
                                                                             const WWWHeaders& headers) const
{
    WebTransferRequest request{url};
    // A POST's body comes with its caller; the method is the body's presence.
    if (method == "POST")
        request.postData = std::vector<uint8_t>();
    for (const auto& [name, value] : headers)
    {
        if (IsValidUTF8(name) && IsValidUTF8(value))
            request.headers.emplace_back(name, value);
    }
    return request;
}

void RegisterWWWClass(const std::string& name, WWWClassInfo info)
{
    WWWClasses& classes = GetWWWClasses();
    std::lock_guard<std::mutex> lock(classes.mutex);
    classes.byName[name] = std::move(info);
}

void SetWWWClassNames(const std::string& delegateClass, const std::string& providerClass)
{
    WWWClasses& classes = GetWWWClasses();
    std::lock_guard<std::mutex> lock(classes.mutex);
    classes.delegateClass = delegateClass;
    classes.providerClass = providerClass;
}

OrvexWWWConnectionDelegate::OrvexWWWConnectionDelegate(std::string url, void* udata)
    : m_UData(udata), m_Url(std::move(url))
{
    WebURLUserInfo userInfo;
    if (ExtractWebURLUserInfo(m_Url, userInfo))
    {
        m_User = std::move(userInfo.user);
        m_Password = std::move(userInfo.password);
        m_Url = std::move(userInfo.url);
    }
    if (IsPlainHttp(m_Url))
        WriteToPlatformLog("You are using download over http. Currently orvex adds NSAllowsArbitraryLoads to "
                           "Info.plist to simplify transition, but it will be removed soon. Please consider updating "
                           "to https.\n");
}

void OrvexWWWConnectionDelegate::StartConnection(WebTransferRequest request)
{
    std::lock_guard<std::mutex> lock(m_ConnectionMutex);
    // A request destroyed before its start never goes out.
    if (!m_CleanedUp)
        m_Connection = WebTransfer::Start(std::move(request), shared_from_this());
}

void OrvexWWWConnectionDelegate::Cleanup()
{
    std::lock_guard<std::mutex> lock(m_ConnectionMutex);
    m_CleanedUp = true;
    if (m_Connection)
        m_Connection->Cancel();
    m_Connection.reset();
}

void OrvexWWWConnectionDelegate::FinishProcessing()
{
    {
        std::lock_guard<std::mutex> lock(m_ConnectionMutex);
        m_Connection.reset();
    }
    WWWFinished(m_UData);
}

void OrvexWWWConnectionDelegate::DidReceiveResponse(const WebResponse* response)
{
    m_Status = 200;
    if (response != nullptr)
    {
        m_Status = response->status;
        const char* statusText = GetHttpStatusText(m_Status);
        char statusLine[64];
        std::snprintf(statusLine, sizeof(statusLine), "Status: HTTP/1.1 %d ", m_Status);
        std::string header;
        header.reserve(1024);
        header.append(statusLine).append(statusText).append("\n");
        for (const auto& [name, value] : response->headers)
            header.append(name).append(": ").append(value).append("\n");
        m_ResponseHeader = std::move(header);
        m_EstimatedLength = response->expectedLength;
        if (m_Status < 200 || m_Status > 299)
            WWWResponseError(m_UData, m_Status, statusText);
    }
    WWWResponseReceived(m_UData, m_Status, m_EstimatedLength, response != nullptr ? m_ResponseHeader.c_str() : nullptr);
}

void OrvexWWWConnectionDelegate::DidReceiveData(const uint8_t* data, size_t length)
{
    // The announced length is the server's word: it bounds the first
    // reservation, and the buffer grows with what really arrives.
    if (m_Data.capacity() == 0)
        m_Data.reserve(m_EstimatedLength > 0 ? size_t(std::min<uint64_t>(m_EstimatedLength, kMaxInitialReserve))
                                             : kReserveWithoutLength);
    m_Data.insert(m_Data.end(), data, data + length);
    WWWDataProgress(m_UData, m_Data.size(), m_EstimatedLength);
    if (m_ShouldAbort.load(std::memory_order_acquire))
    {
        {
            std::lock_guard<std::mutex> lock(m_ConnectionMutex);
            if (m_Connection)
                m_Connection->Cancel();
        }
        FinishProcessing();
    }
}

void OrvexWWWConnectionDelegate::DidFail(const std::string& error)
{
    WWWFailed(m_UData, error.c_str());
    FinishProcessing();
}

void OrvexWWWConnectionDelegate::DidFinishLoading()
{
    FinishProcessing();
}

void OrvexWWWConnectionDelegate::DidSendBodyData(uint64_t written, uint64_t expected)
{
    WWWUploadProgress(m_UData, written, uint32_t(expected));
}

std::optional<WebCredential> OrvexWWWConnectionDelegate::DidReceiveAuthenticationChallenge(const WebResponse&)
{
    WWWAuthenticationChallenge challenge;
    WillSendRequestForAuthenticationChallenge(challenge);
    if (challenge.answer == WWWAuthenticationChallenge::Answer::kCredential)
        return challenge.credential;
    return std::nullopt;
}

void OrvexWWWConnectionDelegate::WillSendRequestForAuthenticationChallenge(WWWAuthenticationChallenge& challenge)
{
    using Answer = WWWAuthenticationChallenge::Answer;
    if (challenge.authenticationMethod == kAuthenticationMethodServerTrust)
    {
        challenge.answer = Answer::kDefaultHandling;
        return;
    }
    if (HandleAuthenticationChallenge(challenge))
        return;
    // The URL's credential answers the first challenge only: a second one
    // means the server refused it.
    if (++m_RetryCount == 1 && !m_User.empty() && !m_Password.empty())
    {
        challenge.answer = Answer::kCredential;
        challenge.credential = WebCredential{m_User, m_Password};
        return;
    }
    challenge.answer = Answer::kCancel;
}

bool OrvexWWWConnectionSelfSignedCertDelegate::HandleAuthenticationChallenge(WWWAuthenticationChallenge& challenge)
{
    if (challenge.authenticationMethod != kAuthenticationMethodServerTrust)
        return OrvexWWWConnectionDelegate::HandleAuthenticationChallenge(challenge);
    // A trust that fails the evaluation is refused, never accepted.
    const bool trusted = challenge.serverTrust != nullptr && challenge.serverTrust->Evaluate();
    challenge.answer =
        trusted ? WWWAuthenticationChallenge::Answer::kTrustCredential : WWWAuthenticationChallenge::Answer::kCancel;
    return true;
}

HostWWWRequest HostWWWStartGet(void* udata, const WWWHeaders& headers, const char* url)
{
    return Start(udata, headers, url, nullptr, 0);
}

HostWWWRequest HostWWWStartPost(void* udata, const WWWHeaders& headers, const char* url, const void* body, int length)
{
    return Start(udata, headers, url, body, length);
}

void HostWWWDestroy(HostWWWRequest& request)
{
    request->Cleanup();
    request.reset();
}

void HostWWWAbort(const HostWWWRequest& request)
{
    request->Abort();
}

const uint8_t* HostWWWGetData(const HostWWWRequest& request)
{
    return request->GetData();
}

size_t HostWWWGetDataLength(const HostWWWRequest& request)
{
    return request->GetDataLength();
}

const char* HostWWWGetURL(const HostWWWRequest& request)
{
    return request->GetURL().c_str();
}

void CustomSendAsynchronousRequest(WebTransferRequest request, HostOperationQueue& queue, WWWCompletionHandler handler)
{
    queue.AddOperation([request = std::move(request), handler = std::move(handler)]() mutable {
        const WebTransferResult result = WebTransfer::SendSynchronousRequest(std::move(request));
        handler(result.response ? &*result.response : nullptr, result.data, result.error);
    });
}
