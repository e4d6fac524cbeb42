/*
 * Passes the scripts' video calls to the video-ads service and turns the service's callbacks into
 * script answers. The C functions at the end forward to a single VideoAdBridge, which hands itself
 * to the service as delegate with each check.
 */
#include "Libraries/Plugins/IOS/VideoAdBridge.h"

#include "Classes/HostInterface.h"
#include "Libraries/Plugins/IOS/BridgeAnswers.h"
#include "Libraries/Plugins/IOS/GamePlugins.h"
#include "Runtime/Core/Log/LogAssert.h"

VideoAdBridge* VideoAdBridge::Instance()
{
    // Allocated once and not deleted, so the delegate pointer given to the service in CheckAD
    // stays valid.
    static VideoAdBridge* s_Instance = new VideoAdBridge();
    return s_Instance;
}

void VideoAdBridge::InitLib(const std::string& appId, const std::string& secret, const std::string& channel,
                            const std::string& userId)
{
    GetVideoAdService().Initialize({appId, secret, channel, userId});
}

void VideoAdBridge::CheckAD()
{
    GetVideoAdService().ShowVideoPopup(HostGetRootViewController(), kPopupOrientation, this, true);
}

void VideoAdBridge::VideoRequestSucceeded()
{
    SendBridgeAnswer("OnPlayVideo", kAnswerOk);
}

void VideoAdBridge::VideoResourceFailedToLoad()
{
    SendBridgeAnswer("OnCheckVideo", kAnswerNoVideo);
}

void VideoAdBridge::VideoShownToEnd()
{
    SendBridgeAnswer("OnADFinish", kAnswerOk);
}

void VideoAdBridge::VideoShowFailed()
{
    SendBridgeAnswer("OnADFinish", kAnswerFail);
}

// Sends the same answer as VideoShowFailed, so the scripts cannot tell the two apart; the console
// line is the one difference.
void VideoAdBridge::VideoQuitWhileLoading()
{
    PrintConsole("videoLoadQuite\n");
    SendBridgeAnswer("OnADFinish", kAnswerFail);
}

extern "C" void VideoAdBridgeInitLib(const char* appId, const char* secret, const char* channel, const char* userId)
{
    VideoAdBridge::Instance()->InitLib(BridgeText(appId), BridgeText(secret), BridgeText(channel), BridgeText(userId));
}

extern "C" void VideoAdBridgeCheckAD()
{
    VideoAdBridge::Instance()->CheckAD();
}

extern "C" void VideoAdBridgeShowAD()
{
    VideoAdBridge::Instance()->ShowAD();
}
