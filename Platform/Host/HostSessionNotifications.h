#pragma once

// The notification lines of a session file (HostHeadless.h gives their form)
// and their delivery to the application delegate.

#include "Platform/Host/HostHeadless.h"

#include <string_view>

// Whether the word names one of the notification events.
bool IsNotificationEventWord(std::string_view word);
// The event of a notification line: `word` is its kind, `rest` the text
// after it. False for a payload that is empty or malformed.
bool ParseNotificationEvent(std::string_view word, std::string_view rest, HostSessionEvent& event);
// A "launch" line: its notification goes into the launch options.
bool ParseLaunchLine(std::string_view word, std::string_view rest, HostLaunchOptions& options);
void DeliverNotificationEvent(HostApplicationDelegate& delegate, const HostSessionEvent& event);
// A JSON value as a platform value; false for JSON that is malformed,
// holds a null or nests deeper than kMaxSessionPayloadDepth.
bool ParseSessionPayload(std::string_view text, HostValue& value);
