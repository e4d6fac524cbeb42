// Reads arbitrary bytes as the response to a web request, arriving in ranges
// whose size the first byte sets, and checks that the body handed on never
// exceeds what arrived.
#include "Platform/Web/HttpResponseReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t range = size_t(data[0]) + 1;
    ++data;
    --size;
    size_t body = 0;
    HttpResponseReader reader([&](const uint8_t*, size_t length) {
        body += length;
        return true;
    });
    bool reading = true;
    for (size_t at = 0; at < size && reading; at += range)
        reading = reader.Feed(data + at, size - at < range ? size - at : range);
    if (reading)
        reader.Finish();
    if (body > size)
        std::abort();
    return 0;
}
