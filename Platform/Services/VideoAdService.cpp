/*
 * Plays out each video pop-up as a chain of delegate callbacks on the main run loop.
 * ShowVideoPopup records the request and turns one scripted outcome into a list of callbacks.
 * DispatchCallbacks makes one call per pass and queues the next itself.
 */
#include "Platform/Services/VideoAdService.h"

#include "Platform/Host/HostRunLoop.h"

void VideoAdService::ShowVideoPopup(HostViewController* presenter, int orientation, VideoAdDelegate* delegate,
                                    bool serviceCloses)
{
    m_Popups.push_back({presenter, orientation, serviceCloses});
    switch (m_Outcomes.Take())
    {
    case VideoAdOutcome::kWatched:
        DispatchCallbacks(delegate, {&VideoAdDelegate::VideoRequestSucceeded, &VideoAdDelegate::VideoShownToEnd}, 0);
        break;
    case VideoAdOutcome::kNoVideo: DispatchCallbacks(delegate, {&VideoAdDelegate::VideoResourceFailedToLoad}, 0); break;
    case VideoAdOutcome::kShowFailed:
        DispatchCallbacks(delegate, {&VideoAdDelegate::VideoRequestSucceeded, &VideoAdDelegate::VideoShowFailed}, 0);
        break;
    case VideoAdOutcome::kQuitWhileLoading:
        DispatchCallbacks(delegate, {&VideoAdDelegate::VideoQuitWhileLoading}, 0);
        break;
    case VideoAdOutcome::kNoAnswer: break;
    }
}

void VideoAdService::DispatchCallbacks(VideoAdDelegate* delegate, std::vector<Callback> callbacks, size_t next)
{
    // The delegate is held as a raw pointer, so it must stay alive while a callback is queued.
    GetMainRunLoop().Dispatch([this, generation = m_Generation, delegate, callbacks = std::move(callbacks), next] {
        if (generation != m_Generation || delegate == nullptr)
            return;
        (delegate->*callbacks[next])();
        if (next + 1 < callbacks.size())
            DispatchCallbacks(delegate, callbacks, next + 1);
    });
}

void VideoAdService::Reset()
{
    // Assigning a new service sets the generation to 0, so the raised number is carried across:
    // after a Reset at 3 it is 4, and a callback queued under 3 returns without calling.
    const int generation = m_Generation + 1;
    *this = VideoAdService();
    m_Generation = generation;
}

VideoAdService& GetVideoAdService()
{
    static VideoAdService service;
    return service;
}
