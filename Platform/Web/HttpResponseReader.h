#pragma once

// Reads an HTTP/1.x response as its bytes arrive: a head bounded in size,
// then the body, cut at the declared length. The bytes are untrusted: no
// declared length is believed beyond the bytes that really come.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class HttpResponseReader
{
public:
    // Takes each range of the body; false stops the reading.
    using BodySink = std::function<bool(const uint8_t* data, size_t length)>;

    static constexpr size_t kMaxHeadBytes = 64 * 1024;

    explicit HttpResponseReader(BodySink sink) : m_Sink(std::move(sink)) {}

    // The next bytes of the connection. False once the response is refused
    // (GetError says why) or the sink stopped the reading.
    bool Feed(const uint8_t* data, size_t length);
    // The connection ended: a response without a complete head, or whose body
    // is shorter than declared, gets its error now.
    void Finish();

    // Valid once the head has been read; 0 before.
    int GetStatusCode() const { return m_StatusCode; }
    // Empty when none; a status of 400 or more is an error whose body still
    // reaches the sink.
    const std::string& GetError() const { return m_Error; }

private:
    bool ParseHead();
    bool Refuse(const char* error);

    BodySink m_Sink;
    std::string m_Head;
    bool m_InBody = false;
    std::optional<size_t> m_ContentLength;
    size_t m_BodyBytes = 0;
    int m_StatusCode = 0;
    std::string m_Error;
};
