/*
 * Reads and writes vertex data, rebuilding the layout on reading instead of adopting the stored
 * offsets. Serialize moves the mask, the vertex count, the channel records and then the raw block,
 * in that order. Between records and block, a read passes through RebuildLayoutFromStored, which
 * handles several stored record counts and returns the bytes the layout needs. That number decides
 * whether the block is loaded or the vertices are dropped.
 */
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>
#include <type_traits>

template<>
struct SerializeTraits<VertexChannelInfo>
{
    static constexpr size_t kPlainUnit = 1;
    static const char* GetTypeString() { return "ChannelInfo"; }
    template<class TransferFunction>
    static void Transfer(VertexChannelInfo& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.stream, "stream");
        transfer.Transfer(data.offset, "offset");
        transfer.Transfer(data.format, "format");
        transfer.Transfer(data.dimension, "dimension");
    }
};

namespace
{
constexpr uint32_t kVertexDataMeta = 1;
// Files that stored six channels: position, normal, colour, texture coordinates 0 and 1, tangent.
constexpr size_t kSixChannelRecords = 6;

bool IsValidChannelRecord(const VertexChannelInfo& channel)
{
    // The other bytes of an absent channel do not matter, since dimension 0 keeps it out of the
    // masks built from the records.
    if (channel.dimension == 0)
        return true;
    // The stream becomes an array index and the format selects a size, so both need a range check.
    // Four components of at most 4 bytes in eight channels give 128 bytes, so a stride fits its
    // uint8_t.
    return channel.dimension <= 4 && channel.format < kVertexFormatCount && channel.stream < kMaxVertexStreams;
}
} // namespace

uint64_t VertexData::RebuildLayoutFromStored(const VertexChannelInfo* stored, size_t storedCount)
{
    if (storedCount == 0)
    {
        // The oldest files keep only the mask, with the tangent at bit 5.
        m_CurrentChannels = (m_CurrentChannels & 0x1F) | (m_CurrentChannels >> 5 & 1) << kShaderChannelTangent;
        m_Channels = VertexChannelLayout();
    }
    else if (storedCount == kSixChannelRecords)
    {
        std::copy_n(stored, 5, m_Channels.channels);
        m_Channels.channels[kShaderChannelTexCoord2] = VertexChannelInfo();
        m_Channels.channels[kShaderChannelTexCoord3] = VertexChannelInfo();
        m_Channels.channels[kShaderChannelTangent] = stored[5];
        VertexChannelInfo& color = m_Channels.channels[kShaderChannelColor];
        // A present byte colour counts as four components whatever was stored: a stored 1 adds 4
        // bytes to the stride, not 1. This has to precede the validity check and the stride
        // computation.
        if (color.format == kVertexFormatColor && color.dimension != 0)
            color.dimension = 4;
    }
    else if (storedCount == kShaderChannelCount)
        std::copy_n(stored, kShaderChannelCount, m_Channels.channels);
    else
    {
        ErrorString("Unknown shader channel count");
        m_CurrentChannels = 0;
    }
    // Must run before a record's stream is used as an index below. One bad record discards the
    // whole layout, and with no channels and no vertices the needed size becomes 0.
    if (!std::all_of(m_Channels.channels, m_Channels.channels + kShaderChannelCount, IsValidChannelRecord))
    {
        ErrorString("Corrupt vertex channel layout");
        m_Channels = VertexChannelLayout();
        m_CurrentChannels = 0;
        m_VertexCount = 0;
    }

    // Offsets are recomputed from the channels, never taken from the file.
    ChannelMask present = 0;
    ChannelMask streamMasks[kMaxVertexStreams] = {};
    ChannelFormat formats[kShaderChannelCount];
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const VertexChannelInfo& channel = m_Channels.channels[c];
        formats[c] = {channel.format, channel.dimension};
        if (channel.dimension != 0)
        {
            present |= 1u << c;
            streamMasks[channel.stream] |= 1u << c;
        }
    }
    // Once any record is present, the records define the channels and the stored mask is ignored.
    // Otherwise the mask is combined with the default streams and formats.
    if (present != 0)
        return ComputeLayout(m_VertexCount, present, kAllChannelsMask, streamMasks, formats);
    return ComputeLayout(m_VertexCount, m_CurrentChannels & kAllChannelsMask, kAllChannelsMask, kDefaultStreamMasks,
                         kDefaultChannelFormats);
}

template<class TransferFunction>
void VertexData::Serialize(TransferFunction& transfer)
{
    transfer.Transfer(m_CurrentChannels, "m_CurrentChannels", kVertexDataMeta);
    transfer.Transfer(m_VertexCount, "m_VertexCount", kVertexDataMeta);

    dynamic_array<VertexChannelInfo> channels(kMemTempAlloc);
    // Absent channels are written too, so a file written here is read through the full-count
    // branch.
    if (!TransferFunction::IsReading())
        channels.assign(m_Channels.channels, m_Channels.channels + kShaderChannelCount);
    transfer.Transfer(channels, "m_Channels", kVertexDataMeta);

    uint64_t needed = m_DataSize;
    if (TransferFunction::IsReading())
        needed = RebuildLayoutFromStored(channels.data(), channels.size());

    int32_t size = TransferFunction::IsReading() ? 0 : int32_t(m_Data != nullptr ? m_DataSize : 0);
    bool stored = true;
    // Transfer types differ in what the header call returns; one that does not return bool counts
    // as having stored the block.
    if constexpr (std::is_same_v<decltype(transfer.TypelessDataHeader(&size, "")), bool>)
        stored = transfer.TypelessDataHeader(&size, "m_DataSize", kVertexDataMeta);
    else
        transfer.TypelessDataHeader(&size, "m_DataSize", kVertexDataMeta);
    if (!TransferFunction::IsReading())
    {
        transfer.TypelessDataBytes(size, m_Data);
        return;
    }
    if (!stored)
        return;
    // Going through uint32_t restores sizes of 2 GiB and more, which the signed field holds as
    // negative numbers. The 64-bit comparison also rejects a layout needing more than 32 bits can
    // express, even though m_DataSize was clamped.
    if (uint64_t(uint32_t(size)) < needed)
    {
        // A block smaller than its layout: nothing may reach past it, so the vertices are dropped.
        if (m_VertexCount != 0 && m_CurrentChannels != 0)
            ErrorString("Vertex data is smaller than its channel layout");
        transfer.TypelessDataBytes(size, nullptr);
        FreeData();
        m_Channels = VertexChannelLayout();
        // Leaves no channels, no vertices and a data size of 0, in agreement with the freed block.
        ComputeLayout(0, 0, kAllChannelsMask, kDefaultStreamMasks, kDefaultChannelFormats);
        return;
    }
    AllocateData(uint32_t(size));
    // The stored block may be larger than the layout needs; its full size is kept, so writing it
    // again keeps the extra bytes.
    m_DataSize = uint32_t(size);
    transfer.TypelessDataBytes(size, m_Data);
}

INSTANTIATE_OBJECT_SERIALIZE(VertexData)
