/*
 * Registers the application with the share service and turns the outcome of a share into an alert
 * and a script answer. InitLib hands the service two callbacks, one that connects a platform's
 * client and one that fills in its keys, both choosing by the platform number they are given.
 * Share passes OnShareState as a static function, so reporting the outcome needs no instance.
 */
#include "Libraries/Plugins/IOS/ShareBridge.h"

#include "Libraries/Plugins/IOS/BridgeAnswers.h"
#include "Libraries/Plugins/IOS/GamePlugins.h"
#include "Platform/Services/AlertView.h"
#include "Runtime/Core/Log/LogAssert.h"

const MicroblogSettings& GetMicroblogSettings()
{
    // Built on the first call and shared by later ones; the values come from macros, so they are
    // fixed when the program is built.
    static const MicroblogSettings settings{ORVEX_MICROBLOG_APP_KEY, ORVEX_MICROBLOG_APP_SECRET,
                                            ORVEX_MICROBLOG_REDIRECT_URL};
    return settings;
}

namespace
{
void ImportPlatform(int platform)
{
    // Other platform numbers are ignored without an error. A further platform that needs a client
    // has to be added here, in the list InitLib registers and in its configuration callback.
    if (platform == kSharePlatformChat)
        GetShareService().ConnectChatClient();
}

void ShowShareAlert(const char* title, std::string message)
{
    ShowAlert({title, std::move(message), {ShareBridge::kAlertButton}});
}
} // namespace

ShareBridge* ShareBridge::Instance()
{
    static ShareBridge* s_Instance = new ShareBridge();
    return s_Instance;
}

void ShareBridge::InitLib(const std::string& appKey, const std::string& chatAppId, const std::string& chatAppSecret)
{
    // The two chat texts are captured by value, so the callback stays usable after the temporary
    // strings made in ShareBridgeInitLib are destroyed.
    GetShareService().Register(appKey, {kSharePlatformChat}, &ImportPlatform,
                               [chatAppId, chatAppSecret](int platform, SharePlatformConfiguration& configuration) {
                                   if (platform == kSharePlatformChat)
                                   {
                                       configuration.appId = chatAppId;
                                       configuration.appSecret = chatAppSecret;
                                       PrintConsole("wechat init sucess\n");
                                   }
                                   else if (platform == kSharePlatformMicroblog)
                                   {
                                       const MicroblogSettings& microblog = GetMicroblogSettings();
                                       configuration.appKey = microblog.appKey;
                                       configuration.appSecret = microblog.appSecret;
                                       configuration.redirectUrl = microblog.redirectUrl;
                                   }
                               });
}

void ShareBridge::Share(const std::string& text, const std::string& url)
{
    ShareContent content{text, {kShareImageName}, url, text, kShareContentTypeLink};
    GetShareService().Share(kSharePlatformChatTimeline, std::move(content), &ShareBridge::OnShareState);
}

void ShareBridge::OnShareState(int state, const HostError* error)
{
    switch (state)
    {
    case kShareStateSucceeded:
        ShowShareAlert("分享成功", "");
        SendBridgeAnswer("OnShare", kAnswerOk);
        break;
    case kShareStateFailed:
        // The error may be null even for a failure; the alert then has its title and an empty
        // message.
        ShowShareAlert("分享失败", error != nullptr ? error->localizedDescription : "");
        SendBridgeAnswer("OnShare", kAnswerFail);
        break;
    // A cancel sends the same "fail" as a failure, so the script cannot tell the two apart; only
    // the alert's title differs.
    case kShareStateCancelled:
        ShowShareAlert("分享已取消", "");
        SendBridgeAnswer("OnShare", kAnswerFail);
        break;
    default: SendBridgeAnswer("OnShare", kAnswerOk); break;
    }
}

extern "C" void ShareBridgeInitLib(const char* appKey, const char*, const char* chatAppId, const char* chatAppSecret)
{
    ShareBridge::Instance()->InitLib(BridgeText(appKey), BridgeText(chatAppId), BridgeText(chatAppSecret));
}

// The unnamed arguments are ignored but hold their places in the signature, so the text has to
// stay second and the url third.
extern "C" void ShareBridgeShare(const char*, const char* text, const char* url, const char*)
{
    ShareBridge::Instance()->Share(BridgeText(text), BridgeText(url));
}
