/*
 * Answers shares from a queue of scripted answers through the main run loop. Registering keeps the
 * configuration step, which Configure then runs for a platform. Share records the request and
 * takes its answer at once, but the handler runs in a later pass.
 */
#include "Platform/Services/ShareService.h"

#include "Platform/Host/HostRunLoop.h"

namespace
{
// The error code of a failed share.
constexpr int kShareErrorFailed = 1;
} // namespace

void ShareService::Register(std::string appKey, std::vector<int> activePlatforms, ImportStep import,
                            ConfigurationStep configuration)
{
    m_AppKey = std::move(appKey);
    m_ActivePlatforms = std::move(activePlatforms);
    m_ConfigurationStep = std::move(configuration);
    for (int platform : m_ActivePlatforms)
    {
        if (import)
            import(platform);
        Configure(platform);
    }
}

const SharePlatformConfiguration* ShareService::Configure(int platform)
{
    if (!m_ConfigurationStep)
        return nullptr;
    // A first call creates the entry; a repeat hands the step the earlier settings to write over.
    SharePlatformConfiguration& configuration = m_Configurations[platform];
    m_ConfigurationStep(platform, configuration);
    return &configuration;
}

const SharePlatformConfiguration* ShareService::GetConfiguration(int platform) const
{
    const auto found = m_Configurations.find(platform);
    return found != m_Configurations.end() ? &found->second : nullptr;
}

void ShareService::Share(int platform, ShareContent content, StateHandler handler)
{
    m_Shares.push_back({platform, std::move(content)});
    GetMainRunLoop().Dispatch(
        [this, generation = m_Generation, answer = m_Answers.Take(), handler = std::move(handler)] {
            if (generation != m_Generation || !handler)
                return;
            // This error is a local, so the handler's pointer to it is good only during the call.
            const HostError error{kShareErrorFailed, answer.errorDescription, {}};
            handler(answer.state, answer.state == kShareStateFailed ? &error : nullptr);
        });
}

void ShareService::Reset()
{
    // Read before the assignment, which sets the generation back to 0. From 4 the service ends at
    // 5, so a queued delivery holding 4 is dropped.
    const int generation = m_Generation + 1;
    *this = ShareService();
    m_Generation = generation;
}

ShareService& GetShareService()
{
    static ShareService service;
    return service;
}
