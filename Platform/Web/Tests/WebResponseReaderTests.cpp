/*
 * Checks how WebResponseReader builds a response from header lines handed over one at a time. Feed
 * passes the lines in and stops at the first refusal; a test then reads the head's kind, the
 * parsed response or the error. The constructor's number caps the body, not the head, so most
 * tests give a value that plays no part. Body bytes are only counted through AddBody, and the
 * status texts are checked on their own.
 */
#include "Platform/Web/WebResponseReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Feeds the lines as libcurl hands them over; false when the reader refused one.
bool Feed(WebResponseReader& reader, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
    {
        if (!reader.AddHeaderLine(line.data(), line.size()))
            return false;
    }
    return true;
}

TEST(WebResponseReader, AHeadGivesItsStatusFieldsAndDeclaredLength)
{
    WebResponseReader reader(1000);
    // Covers the joining rules: a repeated name in another case is appended with a comma under its
    // first spelling, an indented line continues the field before it with a single space, and a
    // line without a colon is left out without refusing the head.
    ASSERT_TRUE(Feed(reader, {"HTTP/1.1 200 OK\r\n", "Content-Length: 12\r\n", "Set-Cookie: a=1\r\n",
                              "X-Long: first\r\n", "\t part\r\n", "set-cookie: b=2\r\n", "not a field\r\n", "\r\n"}));
    ASSERT_TRUE(reader.IsHeadComplete());
    EXPECT_EQ(reader.GetHeadKind(), WebResponseReader::kHeadFinal);
    const WebResponse& response = reader.GetResponse();
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.expectedLength, 12u);
    // Fields stand in the order in which their names first appeared.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"Content-Length", "12"}, {"Set-Cookie", "a=1, b=2"}, {"X-Long", "first part"}};
    EXPECT_EQ(response.headers, fields);
}

TEST(WebResponseReader, OnlyAPlainDecimalLengthOfAnUnencodedBodyIsExpected)
{
    // The largest 64-bit value is still accepted and the next number up gives 0. Signs, trailing
    // letters, an empty value, a repeated length and a transfer encoding give 0 as well.
    const struct
    {
        std::vector<std::string> fields;
        uint64_t expected;
    } cases[] = {
        {{"Content-Length: 0\r\n"}, 0},
        {{"Content-Length: 18446744073709551615\r\n"}, 18446744073709551615u},
        {{"Content-Length: 18446744073709551616\r\n"}, 0},
        {{"Content-Length: -5\r\n"}, 0},
        {{"Content-Length: 5x\r\n"}, 0},
        {{"Content-Length:\r\n"}, 0},
        {{"Content-Length: 5\r\n", "Content-Length: 5\r\n"}, 0},
        {{"Content-Length: 5\r\n", "Transfer-Encoding: chunked\r\n"}, 0},
    };
    for (const auto& c : cases)
    {
        WebResponseReader reader(1000);
        std::vector<std::string> lines = {"HTTP/1.1 200 OK\r\n"};
        lines.insert(lines.end(), c.fields.begin(), c.fields.end());
        lines.push_back("\r\n");
        // An unusable length must not refuse the head; it only leaves the expected length at 0,
        // which therefore also stands for unknown.
        ASSERT_TRUE(Feed(reader, lines)) << c.fields[0];
        EXPECT_EQ(reader.GetResponse().expectedLength, c.expected) << c.fields[0];
    }
}

TEST(WebResponseReader, InterimAnswersAndFollowedRedirectsAreSkippedAndBasicChallengesStandOut)
{
    // A redirect is skipped only when it has a Location to follow, and 304 is final even with one.
    // A 401 is a challenge only if Basic is offered as a whole word, in any case and not
    // necessarily first, so "Basicish" does not count.
    const struct
    {
        std::vector<std::string> lines;
        WebResponseReader::HeadKind kind;
    } cases[] = {
        {{"HTTP/1.1 100 Continue\r\n", "\r\n"}, WebResponseReader::kHeadSkipped},
        {{"HTTP/1.1 302 Found\r\n", "Location: /other\r\n", "\r\n"}, WebResponseReader::kHeadSkipped},
        {{"HTTP/1.1 302 Found\r\n", "\r\n"}, WebResponseReader::kHeadFinal},
        {{"HTTP/1.1 304 Not Modified\r\n", "Location: /other\r\n", "\r\n"}, WebResponseReader::kHeadFinal},
        {{"HTTP/1.1 401 Unauthorized\r\n", "WWW-Authenticate: Basic realm=\"x\"\r\n", "\r\n"},
         WebResponseReader::kHeadChallenge},
        {{"HTTP/2 401\r\n", "www-authenticate: Digest realm=\"x\", basic realm=\"y\"\r\n", "\r\n"},
         WebResponseReader::kHeadChallenge},
        {{"HTTP/1.1 401 Unauthorized\r\n", "WWW-Authenticate: Basicish\r\n", "\r\n"}, WebResponseReader::kHeadFinal},
        {{"HTTP/1.1 401 Unauthorized\r\n", "\r\n"}, WebResponseReader::kHeadFinal},
        {{"HTTP/1.1 500 Internal Server Error\r\n", "\r\n"}, WebResponseReader::kHeadFinal},
    };
    for (const auto& c : cases)
    {
        WebResponseReader reader(1000);
        ASSERT_TRUE(Feed(reader, c.lines)) << c.lines[0];
        // The message prints the second line too, so each case needs at least two lines.
        EXPECT_EQ(reader.GetHeadKind(), c.kind) << c.lines[0] << c.lines[1];
    }
}

TEST(WebResponseReader, TheNextHeadReplacesTheLast)
{
    WebResponseReader reader(1000);
    // The first head has a length and two fields. A length of 0 and a single field afterwards show
    // that nothing of it was carried over.
    ASSERT_TRUE(Feed(reader, {"HTTP/1.1 301 Moved\r\n", "Location: /b\r\n", "Content-Length: 3\r\n", "\r\n",
                              "HTTP/1.1 404 Not Found\r\n", "X: y\r\n", "\r\n"}));
    EXPECT_EQ(reader.GetResponse().status, 404);
    EXPECT_EQ(reader.GetResponse().expectedLength, 0u);
    EXPECT_EQ(reader.GetResponse().headers.size(), 1u);
}

TEST(WebResponseReader, MalformedStatusLinesAndOversizedHeadsAreRefused)
{
    // Besides lines without HTTP or without a code, these hold codes of two and four digits, one
    // below 100 and one that is no number.
    const std::vector<std::string> badStatusLines = {"SMTP ready\r\n",       "HTTP/1.1\r\n",
                                                     "HTTP/1.1 20\r\n",      "HTTP/1.1 2000 Big\r\n",
                                                     "HTTP/1.1 099 Low\r\n", "HTTP/1.1 abc\r\n"};
    for (const std::string& line : badStatusLines)
    {
        WebResponseReader reader(1000);
        EXPECT_FALSE(Feed(reader, {line})) << line;
        EXPECT_EQ(reader.GetError(), "Malformed response") << line;
        // The same reader gets a good status line after the bad one, to show that it does not
        // recover.
        EXPECT_FALSE(Feed(reader, {"HTTP/1.1 200 OK\r\n"})) << "a refused response stays refused";
    }

    WebResponseReader reader(1000);
    const std::string field = "X: " + std::string(1000, 'y') + "\r\n";
    std::vector<std::string> lines = {"HTTP/1.1 200 OK\r\n"};
    // Each field is 1005 bytes, and fields are added until they alone pass the limit, whatever its
    // value. No blank line follows, so the refusal has to come while the head is still open.
    for (size_t bytes = 0; bytes <= WebResponseReader::kMaxHeadBytes; bytes += field.size())
        lines.push_back(field);
    EXPECT_FALSE(Feed(reader, lines));
    EXPECT_EQ(reader.GetError(), "Response header too large");
}

TEST(WebResponseReader, TheBodyStopsAtTheCap)
{
    WebResponseReader reader(10);
    // 6 and 4 fill the cap of 10 exactly and are accepted; the refused byte is not added to the
    // count.
    EXPECT_TRUE(reader.AddBody(6));
    EXPECT_TRUE(reader.AddBody(4));
    EXPECT_FALSE(reader.AddBody(1));
    EXPECT_EQ(reader.GetError(), "Download too large");
    EXPECT_EQ(reader.GetBodyBytes(), 10u);
}

TEST(WebResponseReader, StatusTextsComeFromTheStatusOrItsClass)
{
    EXPECT_STREQ(GetHttpStatusText(500), "Internal Server Error");
    EXPECT_STREQ(GetHttpStatusText(404), "Not Found");
    // Codes without a text of their own fall back to their hundreds class, and 999 has no class to
    // fall back to.
    EXPECT_STREQ(GetHttpStatusText(599), "Server Error");
    EXPECT_STREQ(GetHttpStatusText(299), "Success");
    EXPECT_STREQ(GetHttpStatusText(999), "Unknown Status");
}
} // namespace
