#include "Classes/Services/WWWConnectionDelegate.h"

#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
// No engine request stands behind these delegates: their reports reach nothing.
TEST(WWWConnectionDelegate, TheAnnouncedLengthBoundsTheFirstReservationOnly)
{
    const struct
    {
        uint64_t announced;
        size_t reserved;
    } cases[] = {
        {0, OrvexWWWConnectionDelegate::kReserveWithoutLength},
        {5000, 5000},
        {uint64_t(1) << 40, OrvexWWWConnectionDelegate::kMaxInitialReserve},
    };
    for (const auto& c : cases)
    {
        auto delegate = OrvexWWWConnectionDelegate::NewDelegateWithCStringURL("https://127.0.0.1/", nullptr);
        WebResponse response;
        response.status = 200;
        response.expectedLength = c.announced;
        delegate->DidReceiveResponse(&response);
        EXPECT_EQ(delegate->GetData(), nullptr);
        const uint8_t bytes[3] = {1, 2, 3};
        delegate->DidReceiveData(bytes, sizeof(bytes));
        EXPECT_EQ(delegate->GetDataCapacity(), c.reserved) << c.announced;
        EXPECT_EQ(delegate->GetDataLength(), 3u);
    }
}

TEST(WWWConnectionDelegate, AUserPartLeavesTheUrlAndBecomesTheCredential)
{
    auto delegate = OrvexWWWConnectionDelegate::NewDelegateWithCStringURL(
        "https://pl%40yer:se%3Acret@example.test:8443/path?q=1#top", nullptr);
    EXPECT_EQ(delegate->GetURL(), "https://example.test:8443/path?q=1#top");
    EXPECT_EQ(delegate->GetUser(), "pl@yer");
    EXPECT_EQ(delegate->GetPassword(), "se:cret");
    const WebResponse challenge;
    EXPECT_TRUE(delegate->DidReceiveAuthenticationChallenge(challenge).has_value());
    EXPECT_FALSE(delegate->DidReceiveAuthenticationChallenge(challenge).has_value());

    auto plain = OrvexWWWConnectionDelegate::NewDelegateWithCStringURL("https://example.test/x", nullptr);
    EXPECT_EQ(plain->GetURL(), "https://example.test/x");
    EXPECT_FALSE(plain->DidReceiveAuthenticationChallenge(challenge).has_value());
}
TEST(WWWConnectionDelegate, APlainHttpUrlWarnsOncePerRequest)
{
    const struct
    {
        const char* url;
        int warnings;
    } cases[] = {
        {"http://example.test/", 1}, {"HTTP://example.test/", 1}, {"https://example.test/", 0}, {"file:///tmp/x", 0}};
    for (const auto& c : cases)
    {
        LogCapture console;
        OrvexWWWConnectionDelegate::NewDelegateWithCStringURL(c.url, nullptr);
        EXPECT_EQ(console.Count("You are using download over http. Currently orvex adds NSAllowsArbitraryLoads to "
                                "Info.plist to simplify transition, but it will be removed soon. Please consider "
                                "updating to https."),
                  c.warnings)
            << c.url;
    }
}
} // namespace
