/*
 * Runs HTTP and file transfers through libcurl on one loading thread and reports them to
 * delegates. Submit queues work for that thread as commands, which Run takes up before it drives
 * libcurl. Begin sets up an Attempt; libcurl's callbacks and Complete post events to the
 * transfer's State, and Deliver hands them in order to the delegate, on the main run loop or, for
 * a synchronous request, on the loading thread. An answered challenge starts a new Attempt for the
 * same State. Cancelling sets a flag that the callbacks check, then has the loading thread drop
 * the attempt.
 */
#include "Platform/Web/WebTransfer.h"

#include "Platform/Host/HostRunLoop.h"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace
{
// Larger ranges than libcurl's default mean fewer hand-overs on a fast link.
constexpr long kReceiveBufferBytes = 256 * 1024;
// A seventeenth redirect fails the transfer.
constexpr long kMaxRedirects = 16;
// How long the loading thread sleeps when nothing happens; commands wake it.
constexpr int kIdleWaitMilliseconds = 1000;
constexpr char kCancelledChallenge[] = "User cancelled authentication";

bool HasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

// The prefix must be in lower case. Setting bit 0x20 lowers a letter of the text and leaves ':'
// and '/' alone, as both already have it.
bool StartsWithIgnoringCase(const std::string& text, const char* prefix)
{
    for (size_t i = 0; prefix[i] != '\0'; ++i)
    {
        if (i >= text.size() || (text[i] | 0x20) != prefix[i])
            return false;
    }
    return true;
}

bool IsHttpUrl(const std::string& url)
{
    return StartsWithIgnoringCase(url, "http://") || StartsWithIgnoringCase(url, "https://");
}
} // namespace

// What the loading thread tells the main thread, in order.
struct WebTransferEvent
{
    enum Kind
    {
        kResponse,
        kData,
        kUploadProgress,
        kChallenge,
        kFail,
        kFinish,
    };
    Kind kind;
    // kResponse: null for a file; kChallenge: the challenge.
    std::optional<WebResponse> response = {};
    std::vector<uint8_t> data = {};
    // kUploadProgress: the bytes of the request's body sent so far, with their total in expected.
    uint64_t written = 0;
    uint64_t expected = 0;
    std::string error = {};
};

// Commands, attempts and queued passes each hold a shared_ptr to this, so it lives until the last
// of them is done. m_Mutex guards m_Delegate, m_Events and m_DeliveryQueued, which the loading
// thread and the delivering thread share.
struct WebTransfer::State : std::enable_shared_from_this<WebTransfer::State>
{
    State(WebTransferRequest request, std::shared_ptr<WebTransferDelegate> delegate, bool deliverOnLoadingThread)
        : m_Request(std::move(request)), m_DeliverOnLoadingThread(deliverOnLoadingThread),
          m_Delegate(std::move(delegate))
    {
    }

    // On the loading thread: queues an event and, when no pass is waiting to
    // deliver the queue, asks the main run loop for one.
    void Post(WebTransferEvent event);
    // In a pass of the main run loop: the events queued before it.
    void Deliver();
    // Delivers the queue in the next pass of the main run loop, or at once on
    // the loading thread for a synchronous request.
    void QueueDelivery();
    void Cancel();
    bool IsCancelled() const { return m_Cancelled.load(std::memory_order_acquire); }

    const WebTransferRequest m_Request;
    // A synchronous request's waiter may be the main thread itself, so its
    // events never wait for a pass of the main run loop.
    const bool m_DeliverOnLoadingThread;
    std::atomic<bool> m_Cancelled{false};
    std::mutex m_Mutex;
    // Cleared when the transfer ends or is cancelled.
    std::shared_ptr<WebTransferDelegate> m_Delegate;
    std::vector<WebTransferEvent> m_Events;
    // True from the request for a pass until Deliver finds nothing left to do, so no more than one
    // pass is under way.
    bool m_DeliveryQueued = false;
};

namespace
{
// One try at a transfer on the loading thread: a second one follows an
// answered challenge.
struct Attempt
{
    std::shared_ptr<WebTransfer::State> state;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    // A new reader for each try, so the head and the byte counts of a challenged try don't carry
    // over.
    WebResponseReader reader{WebTransfer::kMaxDownloadBytes};
    bool isHttp = false;
    bool responded = false;
    bool challenged = false;
    curl_off_t uploaded = 0;
    char errorText[CURL_ERROR_SIZE] = {};

    // The easy handle must have left the multi handle by now, which End and ~WebLoader see to. It
    // is cleaned up before the header list because it still refers to that list.
    ~Attempt()
    {
        curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
};

// The thread that runs every transfer through one libcurl multi handle.
class WebLoader
{
public:
    WebLoader()
    {
        // Made first, so that it outlives this thread at exit.
        GetMainRunLoop();
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_Multi = curl_multi_init();
        m_Thread = std::thread([this] { Run(); });
    }
    ~WebLoader()
    {
        // Set by a command, m_Quit is touched only on the loading thread while that runs and needs
        // no lock.
        Submit([this] { m_Quit = true; });
        m_Thread.join();
        // After the join no loading thread uses the handles. libcurl wants the easy handles
        // removed and cleaned up before the multi handle goes.
        for (auto& [state, attempt] : m_Attempts)
            curl_multi_remove_handle(m_Multi, attempt->easy);
        m_Attempts.clear();
        curl_multi_cleanup(m_Multi);
        curl_global_cleanup();
    }

    void Start(std::shared_ptr<WebTransfer::State> state, std::optional<WebCredential> credential)
    {
        Submit([this, state = std::move(state), credential = std::move(credential)]() mutable {
            Begin(std::move(state), credential);
        });
    }
    void Cancel(std::shared_ptr<WebTransfer::State> state)
    {
        Submit([this, state = std::move(state)] { End(state.get()); });
    }
    void SetTrustedRoots(std::string pem)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_TrustedRoots = std::move(pem);
    }

private:
    using Command = std::function<void()>;

    // A wakeup sent while Run isn't waiting makes its next curl_multi_poll return at once, so a
    // command queued just after the swap doesn't sit through the idle wait.
    void Submit(Command command)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Commands.push_back(std::move(command));
        }
        curl_multi_wakeup(m_Multi);
    }

    void Run()
    {
        while (!m_Quit)
        {
            std::vector<Command> commands;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                commands.swap(m_Commands);
            }
            // Commands run with the lock released, since Begin takes m_Mutex itself and would
            // deadlock.
            for (Command& command : commands)
                command();
            int running = 0;
            curl_multi_perform(m_Multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(m_Multi, &left))
            {
                if (message->msg != CURLMSG_DONE)
                    continue;
                Attempt* attempt = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &attempt);
                // Complete must come first: End destroys the attempt and invalidates the message.
                // Both finish before the next batch of commands, so a retry that follows a
                // challenge finds the old entry gone.
                Complete(*attempt, message->data.result);
                End(attempt->state.get());
            }
            if (!m_Quit)
                curl_multi_poll(m_Multi, nullptr, 0, kIdleWaitMilliseconds, nullptr);
        }
    }

    void Begin(std::shared_ptr<WebTransfer::State> state, const std::optional<WebCredential>& credential);
    static void Complete(Attempt& attempt, CURLcode result);

    // A state without an attempt is normal here, for example when a cancel arrives after the
    // transfer has ended.
    void End(WebTransfer::State* state)
    {
        const auto found = m_Attempts.find(state);
        if (found == m_Attempts.end())
            return;
        curl_multi_remove_handle(m_Multi, found->second->easy);
        m_Attempts.erase(found);
    }

    static size_t OnHeader(char* line, size_t size, size_t count, void* user);
    static size_t OnBody(char* data, size_t size, size_t count, void* user);
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded);

    CURLM* m_Multi = nullptr;
    // Guards m_Commands and m_TrustedRoots.
    std::mutex m_Mutex;
    std::vector<Command> m_Commands;
    std::string m_TrustedRoots;
    // Only the loading thread reads these.
    std::map<WebTransfer::State*, std::unique_ptr<Attempt>> m_Attempts;
    bool m_Quit = false;
    std::thread m_Thread;
};

// Once per try: the final head of an HTTP answer, or none for a file.
void PostResponse(Attempt& attempt)
{
    // OnHeader, OnBody and Complete can each get here in one try; the first call posts and the
    // others do nothing.
    if (attempt.responded)
        return;
    attempt.responded = true;
    WebTransferEvent event{WebTransferEvent::kResponse};
    if (attempt.isHttp)
        event.response = attempt.reader.GetResponse();
    attempt.state->Post(std::move(event));
}

WebLoader& GetWebLoader()
{
    static WebLoader loader;
    return loader;
}

void WebLoader::Begin(std::shared_ptr<WebTransfer::State> state, const std::optional<WebCredential>& credential)
{
    // A transfer cancelled while this command waited gets no attempt, as the command that would
    // end it may already have run.
    if (state->IsCancelled())
        return;
    auto attempt = std::make_unique<Attempt>();
    attempt->state = state;
    attempt->easy = curl_easy_init();
    CURL* easy = attempt->easy;
    const WebTransferRequest& request = state->m_Request;
    // The first URL settles this for the whole try, because redirects stay within http and https.
    attempt->isHttp = IsHttpUrl(request.url);

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // A server never sends the transfer to a local file.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Keeps libcurl from using signals for timeouts, which don't suit a process with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, attempt->errorText);
    // libcurl keeps this raw pointer, here and for the callbacks below. Moving the unique_ptr into
    // m_Attempts is fine, since the Attempt itself stays at its address.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, attempt.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WebLoader::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, attempt.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebLoader::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, attempt.get());
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &WebLoader::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, attempt.get());
    // libcurl makes no progress calls by default. OnProgress needs them for the upload counts and
    // to notice a cancel while no data moves.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_TrustedRoots.empty())
        {
            // The copy lets SetTrustedRoots replace the text while this transfer runs. With no
            // roots set, libcurl's defaults apply.
            curl_blob roots{m_TrustedRoots.data(), m_TrustedRoots.size(), CURL_BLOB_COPY};
            curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &roots);
        }
    }
    for (const auto& [name, value] : request.headers)
    {
        // A line break would split one field into several lines, so such a field is left out and
        // the others are still sent.
        if (name.empty() || HasLineBreak(name) || HasLineBreak(value))
            continue;
        // "Name;" is how libcurl sends a header whose value is empty.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        attempt->headers = curl_slist_append(attempt->headers, line.c_str());
    }
    if (request.postData)
    {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // The explicit size allows zero bytes within the body. libcurl doesn't copy the data
        // behind POSTFIELDS; it stays valid because the Attempt holds the State, whose request is
        // const.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.postData->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.postData->data());
        // The body goes at once, without waiting for the server's go-ahead.
        attempt->headers = curl_slist_append(attempt->headers, "Expect:");
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, attempt->headers);
    if (credential)
    {
        // With Basic as the only scheme, libcurl sends the credential in the first request. If the
        // server refuses it with another Basic offer, the delegate is asked again.
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(easy, CURLOPT_USERNAME, credential->user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, credential->password.c_str());
    }
    curl_multi_add_handle(m_Multi, easy);
    m_Attempts[state.get()] = std::move(attempt);
}

// A return value other than the length makes libcurl end the transfer with a write error. Each
// return of 0 relies on that, and Complete later works out the cause.
size_t WebLoader::OnHeader(char* line, size_t size, size_t count, void* user)
{
    Attempt& attempt = *static_cast<Attempt*>(user);
    const size_t length = size * count;
    // Lines for a file have no status line in front, and the reader would refuse them.
    if (!attempt.isHttp)
        return length;
    if (attempt.state->IsCancelled())
        return 0;
    WebResponseReader& reader = attempt.reader;
    if (!reader.AddHeaderLine(line, length))
        return 0;
    if (!reader.IsHeadComplete())
        return length;
    switch (reader.GetHeadKind())
    {
    case WebResponseReader::kHeadSkipped: return length;
    case WebResponseReader::kHeadChallenge:
        // This try ends here; the delegate decides whether another follows.
        attempt.challenged = true;
        return 0;
    case WebResponseReader::kHeadFinal: PostResponse(attempt); return length;
    }
    return length;
}

size_t WebLoader::OnBody(char* data, size_t size, size_t count, void* user)
{
    Attempt& attempt = *static_cast<Attempt*>(user);
    const size_t length = size * count;
    if (attempt.state->IsCancelled() || !attempt.reader.AddBody(length))
        return 0;
    // A file has no head: its answer comes with its first bytes.
    PostResponse(attempt);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    // The bytes are copied because libcurl's buffer is good only during this call.
    attempt.state->Post({WebTransferEvent::kData, std::nullopt, std::vector<uint8_t>(bytes, bytes + length)});
    return length;
}

int WebLoader::OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
{
    Attempt& attempt = *static_cast<Attempt*>(user);
    if (attempt.state->IsCancelled())
        return 1;
    // libcurl repeats its calls even when nothing has moved, so only a changed count is posted. A
    // total of 0 means that there is no upload to report.
    if (uploadTotal > 0 && uploaded != attempt.uploaded)
    {
        attempt.uploaded = uploaded;
        WebTransferEvent event{WebTransferEvent::kUploadProgress};
        event.written = uint64_t(uploaded);
        event.expected = uint64_t(uploadTotal);
        attempt.state->Post(std::move(event));
    }
    return 0;
}

void WebLoader::Complete(Attempt& attempt, CURLcode result)
{
    WebTransfer::State& state = *attempt.state;
    // This goes before the result, because stopping at the challenge makes libcurl report a write
    // error.
    if (attempt.challenged)
    {
        state.Post({WebTransferEvent::kChallenge, attempt.reader.GetResponse()});
        return;
    }
    if (result != CURLE_OK)
    {
        WebTransferEvent event{WebTransferEvent::kFail};
        // The reader's reason says more than the write error its refusal causes. Without one,
        // libcurl's detailed text is used, or the general text for the code if that is empty.
        if (!attempt.reader.GetError().empty())
            event.error = attempt.reader.GetError();
        else
            event.error = attempt.errorText[0] != '\0' ? attempt.errorText : curl_easy_strerror(result);
        state.Post(std::move(event));
        return;
    }
    // An empty file has no bytes to come with.
    PostResponse(attempt);
    state.Post({WebTransferEvent::kFinish});
}

// Collects a synchronous request's answer on the loading thread for the
// thread that waits for it.
class SynchronousAnswer final : public WebTransferDelegate
{
public:
    void DidReceiveResponse(const WebResponse* response) override
    {
        if (response != nullptr)
            m_Result.response = *response;
    }
    void DidReceiveData(const uint8_t* data, size_t length) override
    {
        m_Result.data.insert(m_Result.data.end(), data, data + length);
    }
    void DidFail(const std::string& error) override
    {
        // A failed request returns no partial body, though a response that came before the failure
        // stays in the result.
        m_Result.data.clear();
        m_Result.error = error;
        End();
    }
    void DidFinishLoading() override { End(); }
    void DidSendBodyData(uint64_t, uint64_t) override {}
    // There is nobody to ask, so Deliver turns this into DidFail with kCancelledChallenge, which
    // ends the wait.
    std::optional<WebCredential> DidReceiveAuthenticationChallenge(const WebResponse&) override { return std::nullopt; }

    // m_Result is filled without the lock; setting and reading m_Done under m_Mutex makes those
    // writes visible here. The result is moved out, so this works only once.
    WebTransferResult Wait()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Ended.wait(lock, [this] { return m_Done; });
        return std::move(m_Result);
    }

private:
    void End()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Done = true;
        m_Ended.notify_all();
    }

    WebTransferResult m_Result;
    std::mutex m_Mutex;
    std::condition_variable m_Ended;
    bool m_Done = false;
};
} // namespace

void WebTransfer::State::Post(WebTransferEvent event)
{
    if (IsCancelled())
        return;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Neighbouring ranges merge, so a busy main thread gets one larger DidReceiveData call. An
        // event of another kind between them prevents the merge and keeps the order.
        if (event.kind == WebTransferEvent::kData && !m_Events.empty() &&
            m_Events.back().kind == WebTransferEvent::kData)
        {
            std::vector<uint8_t>& data = m_Events.back().data;
            data.insert(data.end(), event.data.begin(), event.data.end());
        }
        else
        {
            m_Events.push_back(std::move(event));
        }
        if (m_DeliveryQueued)
            return;
        m_DeliveryQueued = true;
    }
    // The lock must be free here, since Deliver may run within this call and takes it.
    QueueDelivery();
}

void WebTransfer::State::QueueDelivery()
{
    // The queued pass holds a shared_ptr, so the State outlives the wait even if everyone else
    // lets go.
    if (m_DeliverOnLoadingThread)
        Deliver();
    else
        GetMainRunLoop().Dispatch([self = shared_from_this()] { self->Deliver(); });
}

void WebTransfer::State::Deliver()
{
    std::vector<WebTransferEvent> events;
    std::shared_ptr<WebTransferDelegate> delegate;
    {
        // The delegate is called without the lock because it may call Cancel, which takes the same
        // mutex. The local pointer keeps it alive after m_Delegate is cleared.
        std::lock_guard<std::mutex> lock(m_Mutex);
        events.swap(m_Events);
        delegate = m_Delegate;
    }
    for (WebTransferEvent& event : events)
    {
        // Checked before each event, as the delegate may cancel in the middle of the batch.
        if (IsCancelled() || delegate == nullptr)
            break;
        switch (event.kind)
        {
        case WebTransferEvent::kResponse:
            delegate->DidReceiveResponse(event.response ? &*event.response : nullptr);
            break;
        case WebTransferEvent::kData: delegate->DidReceiveData(event.data.data(), event.data.size()); break;
        case WebTransferEvent::kUploadProgress: delegate->DidSendBodyData(event.written, event.expected); break;
        case WebTransferEvent::kChallenge:
            if (std::optional<WebCredential> credential = delegate->DidReceiveAuthenticationChallenge(*event.response))
            {
                // The delegate may have cancelled while it was being asked; then there is neither
                // a retry nor a DidFail.
                if (!IsCancelled())
                    GetWebLoader().Start(shared_from_this(), std::move(credential));
            }
            else if (!IsCancelled())
            {
                // Cancelling first makes DidFail the last call: the loop stops at its next check
                // and later events are dropped.
                Cancel();
                delegate->DidFail(kCancelledChallenge);
            }
            break;
        case WebTransferEvent::kFail:
        case WebTransferEvent::kFinish:
        {
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                // The State lets go of the delegate before the closing call, and the local pointer
                // carries it through.
                m_Delegate = nullptr;
            }
            if (event.kind == WebTransferEvent::kFail)
                delegate->DidFail(event.error);
            else
                delegate->DidFinishLoading();
            break;
        }
        }
    }
    // Events that came during this pass wait for the next one.
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The check and the clearing share one lock. Otherwise an event posted between them would
        // see the flag still set and wait with no pass to deliver it. If events remain, the flag
        // stays set for the pass requested below.
        if (m_Events.empty() || IsCancelled())
        {
            m_DeliveryQueued = false;
            return;
        }
    }
    QueueDelivery();
}

void WebTransfer::State::Cancel()
{
    // Only the first call gets past the exchange; repeated calls change nothing.
    if (m_Cancelled.exchange(true, std::memory_order_acq_rel))
        return;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Delegate = nullptr;
        m_Events.clear();
    }
    // The multi handle is in use on the loading thread, so the attempt is removed there by a
    // command.
    GetWebLoader().Cancel(shared_from_this());
}

WebTransfer WebTransfer::Start(WebTransferRequest request, std::shared_ptr<WebTransferDelegate> delegate)
{
    auto state = std::make_shared<State>(std::move(request), std::move(delegate), false);
    GetWebLoader().Start(state, std::nullopt);
    return WebTransfer(std::move(state));
}

// Blocks until the transfer fails or finishes. It must not be called on the loading thread, which
// would then wait for itself.
WebTransferResult WebTransfer::SendSynchronousRequest(WebTransferRequest request)
{
    auto answer = std::make_shared<SynchronousAnswer>();
    GetWebLoader().Start(std::make_shared<State>(std::move(request), answer, true), std::nullopt);
    return answer->Wait();
}

void WebTransfer::Cancel()
{
    if (m_State != nullptr)
        m_State->Cancel();
}

// Takes effect for attempts that begin later, including retries after a challenge; running ones
// keep their copy.
void WebTransfer::SetTrustedRoots(std::string pem)
{
    GetWebLoader().SetTrustedRoots(std::move(pem));
}
