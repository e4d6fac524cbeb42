#pragma once

// The analytics service the game starts at start-up, in memory: it keeps
// the key and channel it was started with; nothing goes to the network.

#include <string>

class AnalyticsService
{
public:
    void Start(std::string appKey, std::string channel)
    {
        m_Started = true;
        m_AppKey = std::move(appKey);
        m_Channel = std::move(channel);
    }
    bool IsStarted() const { return m_Started; }
    const std::string& GetAppKey() const { return m_AppKey; }
    const std::string& GetChannel() const { return m_Channel; }
    void Reset() { *this = AnalyticsService(); }

private:
    bool m_Started = false;
    std::string m_AppKey;
    std::string m_Channel;
};

AnalyticsService& GetAnalyticsService();
