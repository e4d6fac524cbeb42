/*
 * Encodes view IDs in 16 or 32 bits, depending on their kind and size, and decodes them again.
 * Leading tag bits tell the forms apart: 00 is a short scene ID, 01 a short allocated one, 100 a
 * long scene ID and 101 a long allocated one. 11 opens a 64-bit form that is read but not written
 * here. Write and Read must agree on every tag and width.
 */
#include "Runtime/Network/NetworkViewID.h"

#include "Platform/Net/BitStream.h"

#include <cstdio>

namespace
{
// This limit is exclusive, as 10 bits hold 0 to 1023; the next two are the largest values that 4
// and 14 bits hold.
constexpr uint32_t kShortSceneIDLimit = 1024;
constexpr uint32_t kShortLevelPrefixLimit = 15;
constexpr uint32_t kShortAllocatedIDLimit = 16383;
constexpr size_t kShortFormBits = 16;
// Bits that must remain after the first two tag bits of the longer forms.
constexpr size_t kLongFormRest = 30;
constexpr size_t kWideFormRest = 62;
} // namespace

void NetworkViewID::Write(BitStream& stream) const
{
    if (isSceneID != 0)
    {
        // Scene ID 1000 with prefix 3 takes 2 + 4 + 10 = 16 bits; scene ID 1024 needs the long
        // form, 3 + 15 + 14 = 32.
        if (id < kShortSceneIDLimit && levelPrefix <= kShortLevelPrefixLimit)
        {
            stream.WriteBit(false);
            stream.WriteBit(false);
            stream.WriteNarrow(levelPrefix, 4);
            stream.WriteNarrow(id, 10);
        }
        else if (id <= kMaxSceneID && levelPrefix <= kMaxLevelPrefix)
        {
            stream.WriteBit(true);
            stream.WriteBit(false);
            stream.WriteBit(false);
            stream.WriteNarrow(levelPrefix, 15);
            stream.WriteNarrow(id, 14);
        }
        return;
    }
    if (id <= kShortAllocatedIDLimit)
    {
        stream.WriteBit(false);
        stream.WriteBit(true);
        stream.WriteNarrow(id, 14);
    }
    else if (id <= kMaxAllocatedID)
    {
        stream.WriteBit(true);
        stream.WriteBit(false);
        stream.WriteBit(true);
        stream.WriteNarrow(id, 29);
    }
}

bool NetworkViewID::Read(BitStream& stream)
{
    *this = NetworkViewID();
    // No form is shorter than this, so the short reads below cannot run out of bits.
    if (stream.GetNumberOfUnreadBits() < kShortFormBits)
        return false;
    bool longForm = false, wideForm = false, allocated = false;
    stream.ReadBit(longForm);
    if (!longForm)
    {
        stream.ReadBit(allocated);
        if (allocated)
            return stream.ReadNarrow(id, 14);
        isSceneID = 1;
        return stream.ReadNarrow(levelPrefix, 4) && stream.ReadNarrow(id, 10);
    }
    stream.ReadBit(wideForm);
    if (stream.GetNumberOfUnreadBits() < (wideForm ? kWideFormRest : kLongFormRest))
        return false;
    stream.ReadBit(allocated);
    if (wideForm)
    {
        // Only the kind of a 64-bit ID is taken; the rest of its 64 bits is
        // passed over so that the next field is read from where it starts.
        isSceneID = allocated ? 0 : 1;
        // The kind bit is already read, which leaves 61 of the 62.
        return stream.IgnoreBits(kWideFormRest - 1);
    }
    if (allocated)
        return stream.ReadNarrow(id, 29);
    isSceneID = 1;
    return stream.ReadNarrow(levelPrefix, 15) && stream.ReadNarrow(id, 14);
}

std::string NetworkViewID::ToString() const
{
    char text[128];
    if (isSceneID != 0)
        std::snprintf(text, sizeof(text), "SceneID: %u Level Prefix: %u", id, levelPrefix);
    else
        std::snprintf(text, sizeof(text), "AllocatedID: %u", id);
    return text;
}
