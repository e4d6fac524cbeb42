/*
 * Turns the header lines and body sizes of one HTTP transfer into a checked WebResponse.
 * AddHeaderLine takes a line at a time: the first of a head must parse as a status line, later
 * ones become fields, and the empty line runs FinishHead, which reads the declared length.
 * GetHeadKind then sorts the head by status and fields into one to skip, a Basic challenge or the
 * final answer. The first refusal stays in m_Error, and from then on AddHeaderLine and AddBody
 * both return false. GetHttpStatusText stands apart and uses none of this state.
 */
#include "Platform/Web/WebResponseReader.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace
{
char ToLowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i]))
            return false;
    }
    return true;
}

// The result points into the caller's text and must not outlive it. Text of nothing but spaces and
// tabs gives an empty view.
std::string_view Trim(std::string_view text)
{
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// "HTTP/<version> <three digits>[ <reason>]"; 0 when the line is not one.
int ParseStatusLine(std::string_view line)
{
    if (line.substr(0, 5) != "HTTP/")
        return 0;
    // The version may have any length. In "HTTP/2 200" the space is at 6, and the 10 characters
    // are just enough for three digits.
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4)
        return 0;
    const std::string_view digits = line.substr(space + 1, 3);
    // Without this check "HTTP/1.1 2000" would be read as 200.
    if (line.size() > space + 4 && line[space + 4] != ' ')
        return 0;
    int status = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), status);
    // from_chars stops at the first character it can't use, so "20x" gives 20 and fails the end
    // check. It also accepts a minus sign; the lower bound turns away "-12" as well as "099".
    if (error != std::errc() || end != digits.data() + digits.size() || status < 100)
        return 0;
    return status;
}

// A challenge list ("Digest realm=..., Basic realm=...") that offers HTTP Basic.
bool OffersBasic(std::string_view challenges)
{
    for (size_t at = 0; at < challenges.size();)
    {
        const size_t comma = challenges.find(',', at);
        // For the last item comma is npos, and the oversized count makes substr take the rest.
        const std::string_view item = Trim(challenges.substr(at, comma - at));
        // The name must end after five characters, so "Basicx" doesn't count as Basic.
        if (item.size() >= 5 && EqualsIgnoringCase(item.substr(0, 5), "basic") && (item.size() == 5 || item[5] == ' '))
            return true;
        if (comma == std::string_view::npos)
            break;
        at = comma + 1;
    }
    return false;
}

bool IsFollowedRedirect(int status)
{
    return status == 300 || status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
} // namespace

// Keeps only the first reason. The text must not be empty, because an empty m_Error means that
// nothing was refused.
bool WebResponseReader::Refuse(const char* error)
{
    if (m_Error.empty())
        m_Error = error;
    return false;
}

// Repeated fields are joined on arrival, so the first match is the only one. The pointer leads
// into m_Response and is good only until the headers change.
const std::string* WebResponseReader::FindHeader(const char* name) const
{
    for (const auto& [field, value] : m_Response.headers)
    {
        if (EqualsIgnoringCase(field, name))
            return &value;
    }
    return nullptr;
}

bool WebResponseReader::AddHeaderLine(const char* line, size_t length)
{
    if (!m_Error.empty())
        return false;
    if (m_HeadComplete)
    {
        // The next head: a redirect's target or the answer after an interim one.
        m_Response = WebResponse();
        // The limit counts for each head by itself, so a chain of redirects doesn't use it up
        // together.
        m_HeadBytes = 0;
        m_HeadComplete = false;
    }
    // m_HeadBytes never exceeds the limit, so the subtraction can't wrap. With 65000 bytes taken,
    // 536 more fit and 537 are refused.
    if (length > kMaxHeadBytes - m_HeadBytes)
        return Refuse("Response header too large");
    m_HeadBytes += length;

    std::string_view text(line, length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    // Status 0 stands for "no status line yet", which works because ParseStatusLine gives either 0
    // or at least 100. An empty line at this point is malformed, not the end of a head.
    if (m_Response.status == 0)
    {
        m_Response.status = ParseStatusLine(text);
        return m_Response.status != 0 || Refuse("Malformed response");
    }
    if (text.empty())
    {
        FinishHead();
        return true;
    }
    if (text.front() == ' ' || text.front() == '\t')
    {
        // A folded line continues the field before it.
        if (!m_Response.headers.empty())
            m_Response.headers.back().second.append(" ").append(Trim(text));
        return true;
    }
    const size_t colon = text.find(':');
    // A line without a field name is passed over and doesn't fail the head.
    if (colon == std::string_view::npos || colon == 0)
        return true;
    const std::string_view name = text.substr(0, colon);
    const std::string_view value = Trim(text.substr(colon + 1));
    for (auto& [field, joined] : m_Response.headers)
    {
        if (EqualsIgnoringCase(field, name))
        {
            joined.append(", ").append(value);
            return true;
        }
    }
    m_Response.headers.emplace_back(std::string(name), std::string(value));
    return true;
}

void WebResponseReader::FinishHead()
{
    m_HeadComplete = true;
    // A length given for an encoded transfer is not the body's.
    const std::string* length = FindHeader("Content-Length");
    if (length == nullptr || FindHeader("Transfer-Encoding") != nullptr)
        return;
    uint64_t value = 0;
    const char* end = length->data() + length->size();
    const auto [stop, error] = std::from_chars(length->data(), end, value);
    // The whole value must be one number. Two lengths joined as "5, 5" stop at the comma, and a
    // number beyond 64 bits gives an error; both leave expectedLength at 0.
    if (error == std::errc() && stop == end && !length->empty())
        m_Response.expectedLength = value;
}

WebResponseReader::HeadKind WebResponseReader::GetHeadKind() const
{
    const int status = m_Response.status;
    if (status < 200 || (IsFollowedRedirect(status) && FindHeader("Location") != nullptr))
        return kHeadSkipped;
    // A redirect status without "Location" and a 401 without a Basic offer fall through to
    // kHeadFinal, so they are reported like other answers.
    const std::string* challenges = FindHeader("WWW-Authenticate");
    if (status == 401 && challenges != nullptr && OffersBasic(*challenges))
        return kHeadChallenge;
    return kHeadFinal;
}

bool WebResponseReader::AddBody(size_t length)
{
    if (!m_Error.empty())
        return false;
    // m_BodyBytes never exceeds the cap, so the difference can't wrap. A refused range isn't
    // counted, and a new head doesn't reset the count.
    if (length > m_MaxBodyBytes - m_BodyBytes)
        return Refuse("Download too large");
    m_BodyBytes += length;
    return true;
}

const char* GetHttpStatusText(int status)
{
    struct Phrase
    {
        int status;
        const char* text;
    };
    static constexpr Phrase kPhrases[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Content Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Content"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
    };
    for (const Phrase& phrase : kPhrases)
    {
        if (phrase.status == status)
            return phrase.text;
    }
    static constexpr const char* kClasses[] = {"Informational", "Success", "Redirection", "Client Error",
                                               "Server Error"};
    // The first digit picks the class: 418 isn't in the table, 418 / 100 - 1 is 3, and the result
    // is "Client Error". The range check keeps the index between 0 and 4.
    return status >= 100 && status < 600 ? kClasses[status / 100 - 1] : "Unknown Status";
}
