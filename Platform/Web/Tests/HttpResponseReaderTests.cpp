/*
 * Feeds whole responses to HttpResponseReader in ranges of chosen sizes and compares what comes
 * out. Read plays the connection and gathers body, error and status into an Outcome. The last test
 * drives the reader directly, because it needs a sink that stops.
 */
#include "Platform/Web/HttpResponseReader.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Outcome
{
    std::string body;
    std::string error;
    int status = 0;
};

// The response fed in ranges of the given size, as a connection delivers it.
Outcome Read(const std::string& response, size_t range)
{
    Outcome outcome;
    HttpResponseReader reader([&](const uint8_t* data, size_t length) {
        outcome.body.append(reinterpret_cast<const char*>(data), length);
        return true;
    });
    bool reading = true;
    for (size_t at = 0; at < response.size() && reading; at += range)
        reading =
            reader.Feed(reinterpret_cast<const uint8_t*>(response.data()) + at, std::min(range, response.size() - at));
    // Finish is for a connection that ended. After a refusal inside the head it would replace the
    // error with "Malformed response".
    if (reading)
        reader.Finish();
    outcome.error = reader.GetError();
    outcome.status = reader.GetStatusCode();
    return outcome;
}

TEST(HttpResponseReader, HowTheBytesArriveChangesNothing)
{
    const std::string response = "HTTP/1.1 200 OK\r\nServer: test\r\nContent-Length: 4\r\n\r\nbodyEXTRA";
    // A range of 1 splits the end marker over four calls; the largest range delivers everything at
    // once.
    for (size_t range = 1; range <= response.size(); ++range)
    {
        const Outcome outcome = Read(response, range);
        EXPECT_EQ(outcome.body, "body") << range;
        EXPECT_EQ(outcome.error, "") << range;
        EXPECT_EQ(outcome.status, 200) << range;
    }
}

TEST(HttpResponseReader, AHeadAtTheSizeLimitIsReadAndOneByteMoreIsRefused)
{
    const std::string start = "HTTP/1.0 200 OK\r\nX: ";
    // The head is filled to exactly 65536 bytes, not counting the blank line.
    const std::string fits = start + std::string(HttpResponseReader::kMaxHeadBytes - start.size(), 'y');
    for (size_t range : {size_t(1000), size_t(1) << 20})
    {
        EXPECT_EQ(Read(fits + "\r\n\r\nbody", range).body, "body") << range;
        // With one byte more, the 65540 bytes the reader holds end just before the marker's last
        // byte, so no end is found.
        EXPECT_EQ(Read(fits + "y\r\n\r\nbody", range).error, "Response header too large") << range;
    }
}

TEST(HttpResponseReader, ASinkThatStopsEndsTheReading)
{
    int calls = 0;
    HttpResponseReader reader([&](const uint8_t*, size_t) { return ++calls < 2; });
    const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
    // The head alone must not reach the sink; a call for an empty body would use up the one
    // accepted call.
    EXPECT_TRUE(reader.Feed(reinterpret_cast<const uint8_t*>(head.data()), head.size()));
    EXPECT_TRUE(reader.Feed(reinterpret_cast<const uint8_t*>("a"), 1));
    EXPECT_FALSE(reader.Feed(reinterpret_cast<const uint8_t*>("b"), 1));
    EXPECT_EQ(reader.GetError(), "");
}
} // namespace
