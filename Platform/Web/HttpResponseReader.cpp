/*
 * Splits an HTTP/1.x response into head and body while its bytes arrive in ranges of any size.
 * Feed gathers bytes in m_Head until the blank line, has ParseHead read the status and length, and
 * from then on passes body bytes straight to the sink. Finish must come after the last range,
 * since only the end of the connection shows that something is missing.
 */
#include "Platform/Web/HttpResponseReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace
{
bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string Trim(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::string();
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}
} // namespace

bool HttpResponseReader::Refuse(const char* error)
{
    // A refused response reports no status, even when the status line had already been read.
    m_StatusCode = 0;
    m_Error = error;
    return false;
}

bool HttpResponseReader::Feed(const uint8_t* data, size_t length)
{
    if (!m_InBody)
    {
        // The end marker may straddle the previous range.
        const size_t searchFrom = m_Head.size() < 3 ? 0 : m_Head.size() - 3;
        // Room for the largest head plus its four-byte end marker, so m_Head stays bounded however
        // long the range is.
        const size_t room = kMaxHeadBytes + 4 - m_Head.size();
        const size_t taken = std::min(length, room);
        m_Head.append(reinterpret_cast<const char*>(data), taken);
        const size_t end = m_Head.find("\r\n\r\n", searchFrom);
        if (end == std::string::npos)
            return m_Head.size() < kMaxHeadBytes + 4 || Refuse("Response header too large");
        if (end > kMaxHeadBytes)
            return Refuse("Response header too large");
        // What follows the head in this range is the body's start.
        const size_t bodyInHead = m_Head.size() - (end + 4);
        // Skips only the bytes that belonged to the head. If 50 were taken and 4 of them follow
        // the marker, data moves on by 46 and those 4 go to the sink.
        data += taken - bodyInHead;
        length -= taken - bodyInHead;
        m_Head.resize(end);
        m_InBody = true;
        if (!ParseHead())
            return false;
    }
    // Bytes past the declared length are dropped: with 4 declared and 9 arriving, the sink gets 4,
    // and later ranges shrink to 0.
    if (m_ContentLength)
        length = std::min(length, *m_ContentLength - m_BodyBytes);
    if (length == 0)
        return true;
    m_BodyBytes += length;
    return m_Sink(data, length);
}

// "HTTP/1.x CODE reason", then "Name: value" lines.
bool HttpResponseReader::ParseHead()
{
    const size_t lineEnd = m_Head.find("\r\n");
    const std::string statusLine = m_Head.substr(0, lineEnd);
    const size_t codeStart = statusLine.find(' ');
    if (statusLine.compare(0, 5, "HTTP/") != 0 || codeStart == std::string::npos)
        return Refuse("Malformed response");
    const char* codeBegin = statusLine.data() + codeStart + 1;
    const auto [codeEnd, codeError] = std::from_chars(codeBegin, statusLine.data() + statusLine.size(), m_StatusCode);
    if (codeError != std::errc() || m_StatusCode < 100 || m_StatusCode > 999)
        return Refuse("Malformed response");
    // Here at points to the line break before the next field, hence the steps of 2; npos ends the
    // loop after the last line.
    for (size_t at = lineEnd; at != std::string::npos;)
    {
        const size_t next = m_Head.find("\r\n", at + 2);
        const std::string line = m_Head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        at = next;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        if (EqualsIgnoringCase(name, "Transfer-Encoding") && !EqualsIgnoringCase(value, "identity"))
            return Refuse("Unsupported transfer encoding");
        if (EqualsIgnoringCase(name, "Content-Length"))
        {
            size_t declared = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), declared);
            // The whole value has to be digits that fit size_t; "12x" or an empty value refuses
            // the response.
            if (error != std::errc() || end != value.data() + value.size())
                return Refuse("Malformed response");
            m_ContentLength = declared;
        }
    }
    // Keeps code and reason, such as "404 Not Found". Reading goes on, and Finish leaves this text
    // in place if the body is also cut short.
    if (m_StatusCode >= 400)
        m_Error = statusLine.substr(codeStart + 1);
    return true;
}

void HttpResponseReader::Finish()
{
    if (!m_InBody)
        Refuse("Malformed response");
    else if (m_ContentLength && m_BodyBytes < *m_ContentLength && m_Error.empty())
        m_Error = "Connection closed before the end of the body";
}
