#pragma once

// The social-sharing service behind the game's share bridge, in memory: the
// application registers with its key and the platforms it shares to, each
// share is answered on the next pass of the main run loop with the next
// scripted state (a success when none is queued); nothing goes to the network.

#include "Platform/Host/HostError.h"
#include "Platform/Services/ScriptedAnswers.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// The platforms the game knows: the chat service, its timeline (a target of
// shares, reached through the chat service) and a microblog.
constexpr int kSharePlatformMicroblog = 2;
constexpr int kSharePlatformChatTimeline = 23;
constexpr int kSharePlatformChat = 997;

// The content type of a share that carries a link.
constexpr int kShareContentTypeLink = 3;

// The states a share ends in.
enum ShareState : int
{
    kShareStateSucceeded = 1,
    kShareStateFailed = 2,
    kShareStateCancelled = 3,
};

struct ShareAnswer
{
    int state = kShareStateSucceeded;
    // The failure's description for a failed share.
    std::string errorDescription;
};

// What the application's configuration step sets for one platform.
struct SharePlatformConfiguration
{
    std::string appId;
    std::string appSecret;
    std::string appKey;
    std::string redirectUrl;
    bool operator==(const SharePlatformConfiguration&) const = default;
};

struct ShareContent
{
    std::string text;
    // Names of the application's images.
    std::vector<std::string> images;
    std::string url;
    std::string title;
    int contentType = 0;
};

struct ShareRequest
{
    int platform = 0;
    ShareContent content;
};

class ShareService
{
public:
    // Called per platform as the service loads its clients.
    using ImportStep = std::function<void(int platform)>;
    // Called per platform for the application's settings of it.
    using ConfigurationStep = std::function<void(int platform, SharePlatformConfiguration& configuration)>;
    // The state a share ended in; the error of a failed one, else null.
    using StateHandler = std::function<void(int state, const HostError* error)>;

    // Registers the application: every active platform is imported and
    // configured at once; the steps are kept for platforms asked later.
    void Register(std::string appKey, std::vector<int> activePlatforms, ImportStep import,
                  ConfigurationStep configuration);
    const std::string& GetAppKey() const { return m_AppKey; }
    const std::vector<int>& GetActivePlatforms() const { return m_ActivePlatforms; }
    // The service asks the application for a platform's settings; null before
    // registration.
    const SharePlatformConfiguration* Configure(int platform);
    // The platform's settings as configured last; null when never configured.
    const SharePlatformConfiguration* GetConfiguration(int platform) const;
    // The import step connects the chat service's own client.
    void ConnectChatClient() { m_ChatClientConnected = true; }
    bool IsChatClientConnected() const { return m_ChatClientConnected; }

    void QueueAnswer(ShareAnswer answer) { m_Answers.Queue(std::move(answer)); }
    // The handler hears the next answer on the next pass.
    void Share(int platform, ShareContent content, StateHandler handler);
    const std::vector<ShareRequest>& GetShares() const { return m_Shares; }

    // Forgets everything; answers still queued on the run loop are dropped.
    void Reset();

private:
    std::string m_AppKey;
    std::vector<int> m_ActivePlatforms;
    ConfigurationStep m_ConfigurationStep;
    std::map<int, SharePlatformConfiguration> m_Configurations;
    bool m_ChatClientConnected = false;
    ScriptedAnswers<ShareAnswer> m_Answers;
    std::vector<ShareRequest> m_Shares;
    int m_Generation = 0;
};

ShareService& GetShareService();
