#pragma once

// Reads what a transfer's server answers, as the transfer library hands it
// over: header lines (each head ends with an empty line; redirects and
// interim answers bring heads of their own before the final one) and ranges
// of the body. The bytes are untrusted: the heads are bounded in size, the
// body by WebTransfer's cap, and a declared length sizes nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The final head of an HTTP response.
struct WebResponse
{
    int status = 0;
    // From "Content-Length" when the body is sent as it is; 0 when unknown.
    uint64_t expectedLength = 0;
    // In the order of their first appearance; a field that came more than
    // once holds its values joined with ", ".
    std::vector<std::pair<std::string, std::string>> headers;
};

class WebResponseReader
{
public:
    static constexpr size_t kMaxHeadBytes = 64 * 1024;

    // What a complete head means for the transfer.
    enum HeadKind
    {
        // Nothing for the delegate: an interim answer (1xx) or a redirect
        // that the transfer follows.
        kHeadSkipped,
        // A request for credentials the delegate can answer (HTTP Basic).
        kHeadChallenge,
        kHeadFinal,
    };

    explicit WebResponseReader(size_t maxBodyBytes) : m_MaxBodyBytes(maxBodyBytes) {}

    // One header line as received, its line break included. False refuses
    // the response (GetError says why).
    bool AddHeaderLine(const char* line, size_t length);
    // Valid after AddHeaderLine took the empty line that ends a head.
    bool IsHeadComplete() const { return m_HeadComplete; }
    HeadKind GetHeadKind() const;
    const WebResponse& GetResponse() const { return m_Response; }

    // Counts a range of the body; false once the body grows past the cap.
    bool AddBody(size_t length);
    uint64_t GetBodyBytes() const { return m_BodyBytes; }

    // Empty while the response is accepted.
    const std::string& GetError() const { return m_Error; }

private:
    bool Refuse(const char* error);
    const std::string* FindHeader(const char* name) const;
    void FinishHead();

    size_t m_MaxBodyBytes;
    WebResponse m_Response;
    size_t m_HeadBytes = 0;
    bool m_HeadComplete = false;
    uint64_t m_BodyBytes = 0;
    std::string m_Error;
};

// The status's reason phrase ("Internal Server Error" for 500); for a number
// without one, that of its class ("Server Error").
const char* GetHttpStatusText(int status);
