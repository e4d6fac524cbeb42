/*
 * Feeds session scripts, given as text, to ParseHostSession and checks what becomes of
 * notifications, device tokens and registration failures. One test runs the parsed session through
 * RunHeadlessApplication with a delegate that turns its callbacks into lines of text, so a single
 * vector comparison covers content and order. The other two stop at the parser: one looks at the
 * typed values built from a JSON payload, the other at input that must be refused with the number
 * of the bad line.
 */
#include "Platform/Host/HostHeadless.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// What a run hands the delegate of notifications, one line per call.
class NotifiedDelegate : public HostApplicationDelegate
{
public:
    bool DidFinishLaunching(const HostLaunchOptions& options) override
    {
        // A line is added only for a notification the launch carries, so an ordinary launch leaves
        // the log empty.
        if (options.localNotification)
            calls.push_back("launch local " + options.localNotification->alertBody.value_or("-"));
        if (options.remoteNotification)
            calls.push_back("launch remote " + std::to_string(options.remoteNotification->dictionary.size()));
        return true;
    }
    void DidReceiveLocalNotification(const HostLocalNotification& notification) override
    {
        // A missing body shows as "-", and userInfo entries follow as key=integer: body "Shift"
        // with day 2 gives "local Shift day=2".
        std::string line = "local " + notification.alertBody.value_or("-");
        if (notification.userInfo)
            for (const auto& [key, value] : notification.userInfo->dictionary)
                line += " " + key.text + "=" + std::to_string(value.IntValue());
        calls.push_back(line);
    }
    void DidReceiveRemoteNotification(const HostValue& payload) override
    {
        // Either lookup may give null, so each result is tested before it is used; a payload
        // without an alert is logged as "remote -".
        const HostValue* aps = payload.Find("aps");
        const HostValue* alert = aps != nullptr ? aps->Find("alert") : nullptr;
        calls.push_back("remote " + (alert != nullptr ? alert->text : std::string("-")));
    }
    void DidRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token) override
    {
        std::string line = "token";
        // std::to_string takes the byte as an integer, so the token 00ff10 is logged as "token 0
        // 255 16" and not as raw characters.
        for (uint8_t byte : token)
            line += " " + std::to_string(byte);
        calls.push_back(line);
    }
    void DidFailToRegisterForRemoteNotificationsWithError(const HostError& error) override
    {
        // The quotes keep an empty description visible: a registrationfailure line without text
        // gives "failure ''".
        calls.push_back("failure '" + error.localizedDescription + "'");
    }

    std::vector<std::string> calls;
};

TEST(HostSessionNotifications, LinesDeliverTheNotificationsTheTokenAndTheFailureAtTheirRefreshes)
{
    HostSession session;
    std::string error;
    // The line for refresh 3 stands before the one for refresh 2, yet the remote notification is
    // expected first: events are delivered by refresh number, not by their place in the script.
    // The two lines for refresh 4 keep their written order.
    ASSERT_TRUE(
        ParseHostSession("launch localnotification {\"alertBody\": \"Back to work\"}\n"
                         "3 localnotification {\"alertBody\": \"Shift\", \"userInfo\": {\"day\": 2}}\n"
                         "2 remotenotification {\"aps\": {\"alert\": \"Sale\", \"badge\": 1}, \"id\": [1, 2.5]}\n"
                         "4 devicetoken 00ff10\n"
                         "4 registrationfailure no aps environment\n"
                         "5 registrationfailure\n"
                         "6 terminate\n",
                         session, error))
        << error;
    NotifiedDelegate delegate;
    RunHeadlessApplication(delegate, session, nullptr);
    EXPECT_EQ(delegate.calls,
              (std::vector<std::string>{"launch local Back to work", "remote Sale", "local Shift day=2",
                                        "token 0 255 16", "failure 'no aps environment'", "failure ''"}));
}

TEST(HostSessionNotifications, PayloadsBecomePlatformValuesOfTheirJsonKinds)
{
    HostSession session;
    std::string error;
    ASSERT_TRUE(ParseHostSession(
        "1 remotenotification {\"aps\": {\"alert\": {\"body\": \"b\", \"show-view\": false}}, \"flag\": true, "
        "\"count\": 3, \"ratio\": 0.5, \"list\": [\"x\"], \"text\": \"t\"}\n",
        session, error))
        << error;
    // This refers into the session's events, so the session must stay alive and unchanged while
    // the payload is read.
    const HostValue& payload = session.events.at(0).payload;
    // Asserted rather than expected because the next check indexes the entries. Only top-level
    // keys count, so what is nested under aps adds nothing to the six.
    ASSERT_EQ(payload.dictionary.size(), 6u);
    EXPECT_EQ(payload.dictionary[0].first.text, "aps") << "the payload keeps its order";
    EXPECT_EQ(payload.Find("flag")->encoding, "c");
    EXPECT_TRUE(payload.Find("flag")->BoolValue());
    // The encoding tells the JSON kinds apart: "c" for a boolean, "q" for a whole number, "d" for
    // a fraction such as 0.5.
    EXPECT_EQ(payload.Find("count")->encoding, "q");
    EXPECT_EQ(payload.Find("count")->IntValue(), 3);
    EXPECT_EQ(payload.Find("ratio")->encoding, "d");
    EXPECT_EQ(payload.Find("list")->array.at(0).text, "x");
    EXPECT_EQ(payload.Find("text")->type, HostValue::Type::kString);
    EXPECT_FALSE(payload.Find("aps")->Find("alert")->Find("show-view")->BoolValue());
}

TEST(HostSessionNotifications, EmptyAndMalformedPayloadsAreRefusedWithTheirLineNumber)
{
    // With the object around them, these arrays nest kMaxSessionPayloadDepth + 2 levels deep,
    // which is past the bound.
    const std::string deep =
        std::string(kMaxSessionPayloadDepth + 1, '[') + std::string(kMaxSessionPayloadDepth + 1, ']');
    // These are 514 valid hex digits, an even count that makes 257 bytes, so only the length can
    // get the token refused.
    const std::string tooLong = std::string(2 * 257, 'a');
    // The entries cover missing, empty, wrongly typed and unterminated payloads as well as bad
    // tokens. The long number is 2^64 - 1, which does not fit a signed 64-bit integer; "abc" has
    // an odd number of digits.
    for (const std::string& bad : {std::string("3 localnotification"),
                                   std::string("3 localnotification {}"),
                                   std::string("3 localnotification {\"alertBody\": 4}"),
                                   std::string("3 localnotification {\"alertBody\": \"a\", \"sound\": \"b\"}"),
                                   std::string("3 localnotification {\"userInfo\": [1]}"),
                                   std::string("3 localnotification {\"alertBody\": \"a\""),
                                   std::string("3 remotenotification"),
                                   std::string("3 remotenotification {}"),
                                   std::string("3 remotenotification [1]"),
                                   std::string("3 remotenotification {\"a\": null}"),
                                   std::string("3 remotenotification {\"a\": 18446744073709551615}"),
                                   std::string("3 remotenotification {\"a\": ") + deep + "}",
                                   std::string("3 remotenotification {\"aps\": } trailing"),
                                   std::string("3 devicetoken"),
                                   std::string("3 devicetoken abc"),
                                   std::string("3 devicetoken zz"),
                                   std::string("3 devicetoken ") + tooLong,
                                   std::string("3 devicetoken 00 11"),
                                   std::string("launch localnotification"),
                                   std::string("launch remotenotification {}"),
                                   std::string("launch devicetoken 00"),
                                   std::string("launch")})
    {
        HostSession session;
        std::string error;
        EXPECT_FALSE(ParseHostSession("system 9.0\n" + bad + "\n", session, error)) << bad;
        EXPECT_EQ(error, "session line 2 is not understood") << bad;
    }
    // The depth bound itself is accepted, brackets inside texts do not count.
    HostSession session;
    std::string error;
    // One bracket pair fewer than the bound, because the object around the arrays is itself a
    // level: 1 + (kMaxSessionPayloadDepth - 1) reaches the bound exactly.
    const std::string deepest =
        std::string(kMaxSessionPayloadDepth - 1, '[') + std::string(kMaxSessionPayloadDepth - 1, ']');
    EXPECT_TRUE(ParseHostSession("3 remotenotification {\"a\": " + deepest + ", \"b\": \"[[[[[[[[[[[[[[[[[[[[\"}",
                                 session, error))
        << error;
}
} // namespace
