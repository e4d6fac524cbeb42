#pragma once

#include "Runtime/Core/Containers/EngineString.h"

#include <cstdint>

// Bytes kept outside an asset's own data: the file that holds them (as
// stored in the asset, not made absolute), their offset in it and their
// count. Whoever owns the reference reads the bytes when it needs them.
struct StreamedResource
{
    EngineString m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    static const char* GetTypeString() { return "StreamedResource"; }

    // Stored as the string (length, characters, padding to 4), then the two
    // 8-byte values. A field missing from a stored layout keeps its value.
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Source, "m_Source", 1);
        transfer.Transfer(m_Offset, "m_Offset", 1);
        transfer.Transfer(m_Size, "m_Size", 1);
    }

    friend bool operator==(const StreamedResource&, const StreamedResource&) = default;
};
