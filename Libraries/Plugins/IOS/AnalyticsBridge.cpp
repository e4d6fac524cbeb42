/*
 * Starts the analytics service for script code, turning null texts into empty ones first.
 */
#include "Libraries/Plugins/IOS/BridgeAnswers.h"
#include "Libraries/Plugins/IOS/GamePlugins.h"
#include "Platform/Services/AnalyticsService.h"

extern "C" void AnalyticsBridgeStart(const char* appKey, const char* channel)
{
    GetAnalyticsService().Start(BridgeText(appKey), BridgeText(channel));
}
