// Reads network view IDs from arbitrary bits until the stream runs out. Every
// ID read in the 16- or 32-bit form must be written back to the same bits.
#include "Platform/Net/BitStream.h"
#include "Runtime/Network/NetworkViewID.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BitStream stream(data, size);
    while (true)
    {
        const size_t start = stream.GetReadOffset();
        NetworkViewID id;
        if (!id.Read(stream))
        {
            if (!id.IsZero())
                std::abort();
            return 0;
        }
        const size_t bits = stream.GetReadOffset() - start;
        if (bits > 32)
            continue;
        BitStream written;
        id.Write(written);
        BitStream original(data, size);
        original.IgnoreBits(start);
        for (size_t i = 0; i < bits; ++i)
        {
            bool expected = false, actual = false;
            original.ReadBit(expected);
            if (!written.ReadBit(actual) || expected != actual)
                std::abort();
        }
    }
}
