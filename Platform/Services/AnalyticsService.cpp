/*
 * Holds the one analytics service that callers share, created on the first call.
 */
#include "Platform/Services/AnalyticsService.h"

AnalyticsService& GetAnalyticsService()
{
    static AnalyticsService service;
    return service;
}
