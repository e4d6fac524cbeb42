// Hands arbitrary bytes to a transfer's response reader as libcurl would:
// header lines (status lines, fields, folded lines, the empty line that ends
// a head) and body ranges, and checks that the reader keeps to its bounds.
// Each record is a kind byte (even: header line, odd: body range), a length
// byte and that many bytes.
#include "Platform/Web/WebResponseReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kCap = 1000;
    WebResponseReader reader(kCap);
    size_t at = 0;
    while (at + 2 <= size)
    {
        const bool isBody = (data[at] & 1) != 0;
        const size_t length = data[at + 1] < size - at - 2 ? data[at + 1] : size - at - 2;
        const char* bytes = reinterpret_cast<const char*>(data + at + 2);
        at += 2 + length;
        if (isBody)
        {
            reader.AddBody(length);
            continue;
        }
        if (!reader.AddHeaderLine(bytes, length) || !reader.IsHeadComplete())
            continue;
        const WebResponseReader::HeadKind kind = reader.GetHeadKind();
        const WebResponse& response = reader.GetResponse();
        size_t headBytes = 0;
        for (const auto& [name, value] : response.headers)
            headBytes += name.size() + value.size();
        // Joined values add ", " per repeat, at most as much as the repeated lines took.
        if (headBytes > 2 * WebResponseReader::kMaxHeadBytes || response.status < 100 || response.status > 999 ||
            kind > WebResponseReader::kHeadFinal)
            std::abort();
    }
    if (reader.GetBodyBytes() > kCap)
        std::abort();
    return 0;
}
