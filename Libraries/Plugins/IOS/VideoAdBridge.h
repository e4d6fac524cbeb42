#pragma once

// The bridge between the game's scripts and the video-ads service: a check
// shows the service's video pop-up over the root view controller; its
// callbacks reach "ADManager" as "OnPlayVideo", "OnCheckVideo" and "OnADFinish".

#include "Platform/Services/VideoAdService.h"

#include <string>

class VideoAdBridge : public VideoAdDelegate
{
public:
    // The pop-up's orientation value: landscape.
    static constexpr int kPopupOrientation = 2;

    // Made on first use; lives until the process ends.
    static VideoAdBridge* Instance();

    void InitLib(const std::string& appId, const std::string& secret, const std::string& channel,
                 const std::string& userId);
    // Shows the video pop-up; the service handles its close control.
    void CheckAD();
    // Videos start from the pop-up of CheckAD: nothing to do here.
    void ShowAD() {}

    void VideoRequestSucceeded() override;
    void VideoResourceFailedToLoad() override;
    void VideoShownToEnd() override;
    void VideoShowFailed() override;
    void VideoQuitWhileLoading() override;
};
