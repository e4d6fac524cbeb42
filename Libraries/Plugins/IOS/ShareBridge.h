#pragma once

// The bridge between the game's scripts and the social-sharing service: the
// application registers for the chat service alone, and a share posts a
// link with the application's share image to the chat timeline. The outcome
// shows in an alert and reaches "ADManager" as "OnShare".

#include "Platform/Host/HostError.h"
#include "Platform/Services/ShareService.h"

#include <string>

// The microblog platform's settings: a build setting each, never logged.
// The microblog is not among the platforms the game registers, so the
// service reads them only should it ask for that platform.
struct MicroblogSettings
{
    std::string appKey;
    std::string appSecret;
    std::string redirectUrl;
};
const MicroblogSettings& GetMicroblogSettings();

class ShareBridge
{
public:
    // The application's image that every share carries.
    static constexpr const char* kShareImageName = "shareImg";
    static constexpr const char* kAlertButton = "确定";

    // Made on first use; lives until the process ends.
    static ShareBridge* Instance();

    void InitLib(const std::string& appKey, const std::string& chatAppId, const std::string& chatAppSecret);
    // Shares the link with the text as text and title.
    void Share(const std::string& text, const std::string& url);
    // The service's state at the end of a share: an alert for success,
    // failure and cancel, then the answer ("ok" unless it failed or was
    // cancelled).
    static void OnShareState(int state, const HostError* error);
};
