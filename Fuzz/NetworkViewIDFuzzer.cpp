// Reads network view IDs from arbitrary bits until the stream runs out. A
// failed read gives the zero ID; every ID read in the 16- or 32-bit form is
// written again and reads back the same.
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
        if (stream.GetReadOffset() - start > 32)
            continue;
        BitStream written;
        id.Write(written);
        NetworkViewID again;
        if (!again.Read(written) || !(again == id) || written.GetNumberOfUnreadBits() != 0)
            std::abort();
    }
}
