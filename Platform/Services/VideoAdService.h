#pragma once

// The video-ads service behind the game's rewarded-video bridge, in memory:
// each video pop-up plays out the next scripted outcome (a video watched to
// its end when none is queued), one callback per pass of the main run loop;
// nothing goes to the network.

#include "Platform/Services/ScriptedAnswers.h"

#include <string>
#include <vector>

class HostViewController;

// How a video pop-up ends, and the callbacks it makes in order.
enum class VideoAdOutcome
{
    // Request succeeded, then shown to the end.
    kWatched,
    // The video resource failed to load.
    kNoVideo,
    // Request succeeded, then the show failed.
    kShowFailed,
    // The player quit while the video was loading.
    kQuitWhileLoading,
    // The service never answers.
    kNoAnswer,
};

class VideoAdDelegate
{
public:
    virtual ~VideoAdDelegate() = default;
    // A video is available and starting.
    virtual void VideoRequestSucceeded() {}
    virtual void VideoResourceFailedToLoad() {}
    virtual void VideoShownToEnd() {}
    virtual void VideoShowFailed() {}
    virtual void VideoQuitWhileLoading() {}
};

// The account the application initialised the service with.
struct VideoAdAccount
{
    std::string appId;
    std::string secret;
    std::string channel;
    std::string userId;
    bool operator==(const VideoAdAccount&) const = default;
};

// One pop-up as it was asked for.
struct VideoAdPopup
{
    HostViewController* presenter = nullptr;
    int orientation = 0;
    // The service shows and handles the pop-up's close control.
    bool serviceCloses = false;
};

class VideoAdService
{
public:
    void Initialize(VideoAdAccount account) { m_Account = std::move(account); }
    const VideoAdAccount& GetAccount() const { return m_Account; }

    void QueueOutcome(VideoAdOutcome outcome) { m_Outcomes.Queue(outcome); }
    // Shows the video pop-up over the controller; the delegate hears the
    // next outcome from the next pass on.
    void ShowVideoPopup(HostViewController* presenter, int orientation, VideoAdDelegate* delegate, bool serviceCloses);
    const std::vector<VideoAdPopup>& GetPopups() const { return m_Popups; }

    // Forgets everything; callbacks still queued on the run loop are dropped.
    void Reset();

private:
    using Callback = void (VideoAdDelegate::*)();
    // Calls callbacks[next] on the next pass, then the rest one pass after another.
    void DispatchCallbacks(VideoAdDelegate* delegate, std::vector<Callback> callbacks, size_t next);

    VideoAdAccount m_Account;
    ScriptedAnswers<VideoAdOutcome> m_Outcomes{VideoAdOutcome::kWatched};
    std::vector<VideoAdPopup> m_Popups;
    // Callbacks queued before the last Reset see another generation and drop out.
    int m_Generation = 0;
};

VideoAdService& GetVideoAdService();
