#pragma once

#include <string>

// What the platform's failed operations hand their callers (NSError): a code
// of the failing facility, the text shown to the user, and why it failed
// (empty when the facility does not say).
struct HostError
{
    int code = 0;
    std::string localizedDescription;
    std::string localizedFailureReason;
};
