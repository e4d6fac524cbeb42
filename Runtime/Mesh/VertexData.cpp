/*
 * Keeps mesh vertices as interleaved streams inside one block and works out where each channel
 * lies in it. ComputeLayout is the centre: it turns channel masks, stream masks and formats into
 * offsets, strides and a total size without touching the bytes. Resize and the copying constructor
 * call it first, then allocate by the resulting size and have the format conversion code move the
 * surviving channels. Code that calls ComputeLayout alone must bring the block into line itself,
 * because the pointer getters trust the layout.
 */
#include "Runtime/Mesh/VertexData.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Mesh/VertexFormatConversion.h"
#include "Runtime/Serialize/TransferBase.h"

#include <algorithm>
#include <cstring>
#include <utility>

const ChannelFormat kDefaultChannelFormats[kShaderChannelCount] = {
    {kVertexFormatFloat, 3}, {kVertexFormatFloat, 3}, {kVertexFormatColor, 4}, {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 2}, {kVertexFormatFloat, 2}, {kVertexFormatFloat, 2}, {kVertexFormatFloat, 4},
};
const ChannelMask kDefaultStreamMasks[kMaxVertexStreams] = {kAllChannelsMask, 0, 0, 0};
// 0x83 is bits 0, 1 and 7 and 0x7C is bits 2 to 6. The two are disjoint and together make 0xFF; a
// channel left out of both would be dropped by ComputeLayout.
const ChannelMask kSplitStreamMasks[kMaxVertexStreams] = {0x83, 0x7C, 0, 0};

namespace
{
constexpr uint32_t kDataPadding = 16;
constexpr int kDataAlignment = 32;

uint64_t RoundUpTo16(uint64_t value)
{
    // Adds 15 and clears the low four bits: 40 becomes 55 and then 48, while 48 stays 48.
    return (value + 15) & ~uint64_t(15);
}
} // namespace

uint32_t GetVertexFormatSize(uint32_t format)
{
    // Indexed by the format value, so the entries must stay in the order of the format constants.
    static const uint8_t kSizes[kVertexFormatCount] = {4, 2, 1, 1, 4};
    return format < kVertexFormatCount ? kSizes[format] : 0;
}

uint32_t ComputeVertexChannelOffsets(ChannelMask mask, const ChannelFormat formats[kShaderChannelCount],
                                     uint8_t offsets[kShaderChannelCount])
{
    // With the default formats and mask 0x0B (position, normal, first texture coordinates) the
    // offsets are 0, 12 and 24 and the stride is 32.
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((mask >> c & 1) == 0)
            continue;
        // Null is allowed for a caller that wants just the stride.
        if (offsets != nullptr)
            offsets[c] = uint8_t(stride);
        stride += GetVertexFormatSize(formats[c].format) * formats[c].dimension;
    }
    return stride;
}

uint32_t BuildVertexChannelLayout(ChannelMask mask, const ChannelFormat formats[kShaderChannelCount],
                                  VertexChannelInfo channels[kShaderChannelCount])
{
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((mask >> c & 1) == 0)
            continue;
        channels[c] = {0, uint8_t(stride), formats[c].format, formats[c].dimension};
        stride += GetVertexFormatSize(formats[c].format) * formats[c].dimension;
    }
    return stride;
}

VertexData::VertexData(void* data, uint32_t vertexCount, int channel, ChannelFormat format)
    : m_Data(static_cast<uint8_t*>(data)), m_CurrentChannels(1u << channel), m_VertexCount(vertexCount),
      m_OwnsData(false)
{
    m_Channels.channels[channel] = {0, 0, format.format, format.dimension};
    const uint32_t stride = GetChannelByteSize(m_Channels.channels[channel]);
    // The stride is the size of the one channel, so the caller's elements have to be tightly
    // packed: a float x 3 view steps 12 bytes per vertex.
    m_Streams[0] = {m_CurrentChannels, 0, uint8_t(stride)};
    m_VertexSize = stride;
    m_DataSize = vertexCount * stride;
}

VertexData::VertexData(const VertexData& source, ChannelMask channels)
{
    ChannelMask streamMasks[kMaxVertexStreams];
    ChannelFormat formats[kShaderChannelCount];
    source.GetStreamMasks(streamMasks);
    source.GetChannelFormats(formats);
    // The current mask is still empty here, so the layout holds requested channels only. One that
    // the source lacks is in none of its stream masks and drops out.
    ComputeLayout(source.m_VertexCount, channels, 0, streamMasks, formats);
    AllocateData(m_DataSize);
    if (source.m_Data == nullptr)
        return;
    if (m_DataSize == source.m_DataSize)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        CopyVertexDataChannels(m_VertexCount, channels & source.m_CurrentChannels, source, *this);
}

VertexData::~VertexData()
{
    FreeData();
}

void VertexData::Swap(VertexData& other)
{
    // No vertex bytes move. The ownership flag travels with its pointer, so each object later
    // frees just what it owns; a new member has to be swapped here too.
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    std::swap(m_OwnsData, other.m_OwnsData);
}

void VertexData::FreeData()
{
    if (m_OwnsData && m_Data != nullptr)
        FreeWithLabel(m_Data, kMemVertexData);
    m_Data = nullptr;
    // Borrowed memory is merely forgotten above. The flag goes back to true because the next block
    // comes from AllocateData.
    m_OwnsData = true;
}

void VertexData::AllocateData(uint32_t dataSize)
{
    FreeData();
    // Widened before the addition so that a size near the 32-bit limit does not wrap where size_t
    // has 64 bits. m_DataSize is left to the callers and does not count the padding.
    m_Data = static_cast<uint8_t*>(AllocateRequired(size_t(dataSize) + kDataPadding, kDataAlignment, kMemVertexData));
    std::memset(m_Data, 0, size_t(dataSize) + kDataPadding);
}

uint8_t* VertexData::GetChannelPointer(int channel)
{
    // The mask decides presence: the record of an absent channel would still produce a non-null
    // address.
    if (m_Data == nullptr || !HasChannel(channel))
        return nullptr;
    const VertexChannelInfo& info = m_Channels.channels[channel];
    return m_Data + m_Streams[info.stream].offset + info.offset;
}

const uint8_t* VertexData::GetChannelPointer(int channel) const
{
    return const_cast<VertexData*>(this)->GetChannelPointer(channel);
}

uint64_t VertexData::ComputeLayout(uint32_t vertexCount, ChannelMask add, ChannelMask remove,
                                   const ChannelMask streamMasks[kMaxVertexStreams],
                                   const ChannelFormat formats[kShaderChannelCount])
{
    // Removal comes before addition, so a channel in both masks stays and takes its format from
    // `formats`. Passing kAllChannelsMask as `remove` therefore rebuilds the layout from `add`
    // alone.
    const ChannelMask wanted = (add | (m_CurrentChannels & ~remove)) & kAllChannelsMask;
    // Refilled below with the channels actually placed; a wanted channel that no stream mask names
    // disappears.
    m_CurrentChannels = 0;
    m_VertexCount = vertexCount;
    m_VertexSize = 0;
    // 64 bits wide because 100,000,000 vertices of 48 bytes already need 4,800,000,000 bytes.
    uint64_t dataOffset = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        VertexStreamInfo& stream = m_Streams[s];
        stream = VertexStreamInfo();
        // A channel named by two stream masks goes to the first.
        const ChannelMask mask = wanted & streamMasks[s] & ~m_CurrentChannels;
        if (mask == 0)
            continue;
        m_CurrentChannels |= mask;
        uint32_t stride = 0;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((mask >> c & 1) == 0)
                continue;
            // For a kept channel the record still holds its old format and dimension; just the
            // stream and offset are replaced.
            VertexChannelInfo& channel = m_Channels.channels[c];
            channel.stream = uint8_t(s);
            channel.offset = uint8_t(stride);
            if (add >> c & 1)
            {
                channel.format = formats[c].format;
                channel.dimension = formats[c].dimension;
            }
            stride += GetChannelByteSize(channel);
        }
        // With 3 vertices and strides 12 and 8, stream 0 ends at byte 36, stream 1 starts at 48
        // and the total is 72. The end of the last stream is not rounded.
        dataOffset = RoundUpTo16(dataOffset);
        stream = {mask, uint32_t(dataOffset), uint8_t(stride)};
        m_VertexSize += stride;
        dataOffset += uint64_t(vertexCount) * stride;
    }
    // Stale records of absent channels would make Resize see a difference between equal layouts.
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((m_CurrentChannels >> c & 1) == 0)
            m_Channels.channels[c] = VertexChannelInfo();
    }
    m_DataSize = uint32_t(std::min<uint64_t>(dataOffset, UINT32_MAX));
    return dataOffset;
}

void VertexData::Resize(uint32_t vertexCount, ChannelMask add, ChannelMask remove,
                        const ChannelMask streamMasks[kMaxVertexStreams],
                        const ChannelFormat formats[kShaderChannelCount])
{
    // ComputeLayout overwrites these members, but the old block can only be read through the old
    // layout.
    const VertexChannelLayout oldChannels = m_Channels;
    VertexStreamInfo oldStreams[kMaxVertexStreams];
    std::copy_n(m_Streams, kMaxVertexStreams, oldStreams);
    const ChannelMask oldMask = m_CurrentChannels;
    const uint32_t oldCount = m_VertexCount;
    const uint32_t oldSize = m_DataSize;

    ComputeLayout(vertexCount, add, remove, streamMasks, formats);
    if (vertexCount == 0)
    {
        FreeData();
        return;
    }
    // Stream offsets take part in the comparison. A single stream stays at offset 0 and can grow
    // in place, but with strides 12 and 8, going from 3 to 5 vertices moves stream 1 from 48 to 64
    // and forces a copy.
    const bool sameLayout = std::memcmp(&oldChannels, &m_Channels, sizeof(m_Channels)) == 0 &&
                            std::equal(oldStreams, oldStreams + kMaxVertexStreams, m_Streams);
    // Borrowed memory must not reach the reallocation, so a view takes the copying path and ends
    // up owning its block.
    if (m_Data != nullptr && m_OwnsData && sameLayout)
    {
        m_Data = static_cast<uint8_t*>(
            ReallocateRequired(m_Data, size_t(m_DataSize) + kDataPadding, kDataAlignment, kMemVertexData));
        // From the old end (or, when shrinking, the new one) so that the
        // spare bytes after the data stay zero as well.
        const uint32_t from = std::min(oldSize, m_DataSize);
        std::memset(m_Data + from, 0, m_DataSize - from + kDataPadding);
        return;
    }
    uint8_t* oldData = m_Data;
    const bool ownedOld = m_OwnsData;
    // Detached first, because AllocateData calls FreeData, which would release the old bytes
    // before they are copied.
    m_Data = nullptr;
    m_OwnsData = true;
    AllocateData(m_DataSize);
    if (oldData == nullptr)
        return;
    // Only channels in both layouts have bytes to bring over; added ones keep the zeros from
    // AllocateData.
    CopyChannels(std::min(oldCount, vertexCount), oldMask & m_CurrentChannels, oldStreams, oldChannels, oldData,
                 m_Streams, m_Channels, m_Data);
    if (ownedOld)
        FreeWithLabel(oldData, kMemVertexData);
}

void VertexData::GetChannelFormats(ChannelFormat formats[kShaderChannelCount]) const
{
    for (int c = 0; c < kShaderChannelCount; ++c)
        formats[c] = {m_Channels.channels[c].format, m_Channels.channels[c].dimension};
}

void VertexData::GetStreamMasks(ChannelMask masks[kMaxVertexStreams]) const
{
    for (int s = 0; s < kMaxVertexStreams; ++s)
        masks[s] = m_Streams[s].channelMask;
}

void VertexData::ResetChannels(uint32_t firstVertex, uint32_t count, ChannelMask mask)
{
    // Leaves just channels that exist, so GetChannelPointer below cannot return null.
    mask &= m_CurrentChannels;
    if (m_Data == nullptr || firstVertex >= m_VertexCount)
        return;
    // Limited by the remainder, not by a sum that could wrap: from vertex 90 of 100, a count of 50
    // becomes 10.
    count = std::min(count, m_VertexCount - firstVertex);
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((mask >> c & 1) == 0)
            continue;
        const uint32_t stride = GetChannelStride(c);
        const uint32_t bytes = GetChannelByteSize(m_Channels.channels[c]);
        uint8_t* at = GetChannelPointer(c) + size_t(firstVertex) * stride;
        for (uint32_t v = 0; v < count; ++v, at += stride)
            std::memset(at, c == kShaderChannelColor ? 0xFF : 0, bytes);
    }
}

void VertexData::SwapEndianness()
{
    if (m_Data == nullptr)
        return;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const VertexChannelInfo& channel = m_Channels.channels[c];
        if (!HasChannel(c) || (channel.format != kVertexFormatFloat && channel.format != kVertexFormatFloat16))
            continue;
        const uint32_t stride = GetChannelStride(c);
        const uint32_t bytes = GetChannelByteSize(channel);
        uint8_t* at = GetChannelPointer(c);
        // Goes vertex by vertex because interleaved neighbours may be byte channels that must keep
        // their order.
        for (uint32_t v = 0; v < m_VertexCount; ++v, at += stride)
            SwapWords(at, bytes, GetVertexFormatSize(channel.format));
    }
}
