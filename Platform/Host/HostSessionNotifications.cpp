/*
 * Turns the notification lines of a session into events or launch options, and later hands the
 * events to the application delegate. JSON payloads pass through ParseSessionPayload, which limits
 * the nesting, parses the text and converts the result to a HostValue. ParseNotificationEvent sets
 * the event's kind and the one field that goes with it, and DeliverNotificationEvent picks the
 * delegate call and the field by that same kind, so the two must change together.
 */
#include "Platform/Host/HostSessionNotifications.h"

#include "Platform/Host/HostText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace
{
using Json = nlohmann::ordered_json;

// The largest device token a line may carry.
constexpr size_t kMaxDeviceTokenBytes = 256;

// The deepest nesting of arrays and objects, brackets inside texts aside;
// checked before the text is parsed, so that no payload recurses deeply.
int NestingDepth(std::string_view text)
{
    // Each opening bracket raises the depth and each closing one lowers it: [{"a":[1]}] gives 3,
    // and {"a":"[["} gives 1. Unbalanced brackets are only counted here; the parser rejects them.
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            // Skips the escaped character, so that \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            deepest = std::max(deepest, ++depth);
        else if (c == ']' || c == '}')
            --depth;
    }
    return deepest;
}

// Calls itself for each member or element, so its depth is that of the JSON, which
// ParseSessionPayload has limited beforehand. One value that cannot be converted, such as a null,
// fails the whole payload. The output is assigned only on success.
bool ToHostValue(const Json& json, HostValue& value)
{
    switch (json.type())
    {
    case Json::value_t::object:
    {
        std::vector<std::pair<HostValue, HostValue>> entries;
        // The ordered JSON type keeps the members in the order of the text, and the dictionary
        // takes over that order.
        for (const auto& [key, member] : json.items())
        {
            HostValue converted;
            if (!ToHostValue(member, converted))
                return false;
            entries.emplace_back(HostValue::String(key), std::move(converted));
        }
        value = HostValue::Dictionary(std::move(entries));
        return true;
    }
    case Json::value_t::array:
    {
        std::vector<HostValue> elements;
        for (const Json& element : json)
        {
            HostValue converted;
            if (!ToHostValue(element, converted))
                return false;
            elements.push_back(std::move(converted));
        }
        value = HostValue::Array(std::move(elements));
        return true;
    }
    case Json::value_t::string: value = HostValue::String(json.get<std::string>()); return true;
    // The code passed with a number keeps its JSON type apart: true becomes "c" with 1, while a
    // plain 1 becomes "q" with 1.
    case Json::value_t::boolean: value = HostValue::Number("c", int64_t(json.get<bool>())); return true;
    case Json::value_t::number_integer: value = HostValue::Number("q", json.get<int64_t>()); return true;
    // The parser gives integers without a minus sign this type, so 5 comes here and -5 takes the
    // case above. 9223372036854775808 is one more than int64_t holds and is refused rather than
    // wrapped.
    case Json::value_t::number_unsigned:
        if (json.get<uint64_t>() > uint64_t(INT64_MAX))
            return false;
        value = HostValue::Number("q", int64_t(json.get<uint64_t>()));
        return true;
    case Json::value_t::number_float: value = HostValue::Number("d", json.get<double>()); return true;
    default: return false;
    }
}

// A non-empty JSON object.
bool ParsePayloadObject(std::string_view text, HostValue& value)
{
    return ParseSessionPayload(text, value) && value.type == HostValue::Type::kDictionary && !value.dictionary.empty();
}

// {"alertBody": text, "userInfo": object}, at least one of the two.
bool ParseLocalNotification(std::string_view text, HostLocalNotification& notification)
{
    HostValue value;
    if (!ParsePayloadObject(text, value))
        return false;
    // Clears what an earlier use of the object left, since the checks below take a field that is
    // already set as a repeat.
    notification = {};
    for (const auto& [key, member] : value.dictionary)
    {
        if (key.text == "alertBody" && member.type == HostValue::Type::kString && !notification.alertBody)
            notification.alertBody = member.text;
        else if (key.text == "userInfo" && member.type == HostValue::Type::kDictionary && !notification.userInfo)
            notification.userInfo = member;
        else
            return false;
    }
    // The dictionary was not empty and each member had to match a branch, so at least one field is
    // set here.
    return true;
}

// Two digits make one byte in either case: "0aFF" gives 10 and 255. The limit counts bytes, so up
// to 512 digits pass. Everything is checked before the output is cleared, so a refused text leaves
// it alone and std::stoi meets only valid digits.
bool ParseHexBytes(std::string_view text, std::vector<uint8_t>& bytes)
{
    if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > kMaxDeviceTokenBytes ||
        !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2)
        bytes.push_back(uint8_t(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    return true;
}
} // namespace

bool ParseSessionPayload(std::string_view text, HostValue& value)
{
    text = TrimBlanks(text);
    // The depth is checked first because parsing and conversion work on the nested text
    // afterwards.
    if (text.empty() || NestingDepth(text) > kMaxSessionPayloadDepth)
        return false;
    // The last argument turns exceptions off: malformed text gives a discarded value, which the
    // next line reports as false.
    const Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    return !json.is_discarded() && ToHostValue(json, value);
}

bool IsNotificationEventWord(std::string_view word)
{
    return word == "localnotification" || word == "remotenotification" || word == "devicetoken" ||
           word == "registrationfailure";
}

// The kind is set before the payload is checked, so a caller may use the event only when the
// result is true.
bool ParseNotificationEvent(std::string_view word, std::string_view rest, HostSessionEvent& event)
{
    if (word == "localnotification")
    {
        event.kind = HostSessionEvent::kLocalNotification;
        return ParseLocalNotification(rest, event.localNotification);
    }
    if (word == "remotenotification")
    {
        event.kind = HostSessionEvent::kRemoteNotification;
        return ParsePayloadObject(rest, event.payload);
    }
    if (word == "devicetoken")
    {
        event.kind = HostSessionEvent::kDeviceToken;
        std::vector<uint8_t> token;
        if (!ParseHexBytes(TrimBlanks(rest), token))
            return false;
        event.payload = HostValue::Data(std::move(token));
        return true;
    }
    // Any remaining word ends up here and fills the event, but only "registrationfailure" returns
    // true. Its text may be empty.
    event.kind = HostSessionEvent::kRegistrationFailure;
    event.text = std::string(TrimBlanks(rest));
    return word == "registrationfailure";
}

// Parses into a local first, so a bad line leaves the options unchanged. A second line of the same
// kind replaces the first, while a local and a remote notification can both be set.
bool ParseLaunchLine(std::string_view word, std::string_view rest, HostLaunchOptions& options)
{
    if (word == "localnotification")
    {
        HostLocalNotification notification;
        if (!ParseLocalNotification(rest, notification))
            return false;
        options.localNotification = std::move(notification);
        return true;
    }
    HostValue payload;
    if (word != "remotenotification" || !ParsePayloadObject(rest, payload))
        return false;
    options.remoteNotification = std::move(payload);
    return true;
}

void DeliverNotificationEvent(HostApplicationDelegate& delegate, const HostSessionEvent& event)
{
    switch (event.kind)
    {
    case HostSessionEvent::kLocalNotification: delegate.DidReceiveLocalNotification(event.localNotification); break;
    case HostSessionEvent::kRemoteNotification: delegate.DidReceiveRemoteNotification(event.payload); break;
    case HostSessionEvent::kDeviceToken:
        delegate.DidRegisterForRemoteNotificationsWithDeviceToken(event.payload.bytes);
        break;
    case HostSessionEvent::kRegistrationFailure:
    {
        HostError error;
        error.localizedDescription = event.text;
        delegate.DidFailToRegisterForRemoteNotificationsWithError(error);
        break;
    }
    // Kinds that are not notifications are ignored.
    default: break;
    }
}
