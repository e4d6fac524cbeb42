#pragma once

// A local notification as the platform hands it to the application.

#include "Platform/Host/HostValue.h"

#include <optional>
#include <string>

struct HostLocalNotification
{
    std::optional<std::string> alertBody;
    // A dictionary when present.
    std::optional<HostValue> userInfo;
};
