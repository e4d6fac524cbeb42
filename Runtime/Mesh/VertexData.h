#pragma once

#include "Runtime/GfxDevice/VertexChannelLayout.h"

#include <cstddef>
#include <cstdint>

// Bit c is channel c (ShaderChannel); only bits 0 to 7 are used.
using ChannelMask = uint32_t;

constexpr ChannelMask ChannelBit(int channel)
{
    return 1u << channel;
}

constexpr ChannelMask kTexCoordChannelsMask = 0x78;
constexpr ChannelMask kAllChannelsMask = 0xFF;
constexpr int kMaxVertexStreams = 4;

// A channel's component format and count; dimension 0 means absent.
struct ChannelFormat
{
    uint8_t format = kVertexFormatFloat;
    uint8_t dimension = 0;
};

// Position, normal float x 3; colour unorm8 x 4; texture coordinates float x 2; tangent float x 4.
extern const ChannelFormat kDefaultChannelFormats[kShaderChannelCount];
// Which stream each channel goes to: everything in stream 0, or position,
// normal and tangent in stream 0 and the rest in stream 1 (skinned and
// blend-shape meshes rewrite stream 0 only).
extern const ChannelMask kDefaultStreamMasks[kMaxVertexStreams];
extern const ChannelMask kSplitStreamMasks[kMaxVertexStreams];

// Bytes of one component; 0 for a format byte outside the known formats.
uint32_t GetVertexFormatSize(uint32_t format);
// The running offset of each channel of the mask packed in channel order; the
// stride is returned. Entries of absent channels are left alone.
uint32_t ComputeVertexChannelOffsets(ChannelMask mask, const ChannelFormat formats[kShaderChannelCount],
                                     uint8_t offsets[kShaderChannelCount]);
// The same walk, writing stream-0 records; records of absent channels are left alone.
uint32_t BuildVertexChannelLayout(ChannelMask mask, const ChannelFormat formats[kShaderChannelCount],
                                  VertexChannelInfo channels[kShaderChannelCount]);

inline uint32_t GetChannelByteSize(const VertexChannelInfo& channel)
{
    return GetVertexFormatSize(channel.format) * channel.dimension;
}

struct VertexStreamInfo
{
    ChannelMask channelMask = 0;
    // Of the stream's first vertex inside the data block; a multiple of 16.
    uint32_t offset = 0;
    uint8_t stride = 0;

    friend bool operator==(const VertexStreamInfo&, const VertexStreamInfo&) = default;
};

// The vertices of a mesh: up to four interleaved streams in one zero-filled
// block of 32-byte alignment with 16 spare zero bytes at its end.
class VertexData
{
public:
    VertexData() = default;
    // A view of one channel over the caller's memory, which it never frees.
    VertexData(void* data, uint32_t vertexCount, int channel, ChannelFormat format);
    // A copy holding the given channels of the source, in its streams and formats.
    VertexData(const VertexData& source, ChannelMask channels);
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;
    ~VertexData();

    void Swap(VertexData& other);

    // Sets the layout only: channels of `add` take their format from
    // `formats`, kept ones keep theirs. Returns the bytes the layout needs,
    // which the data size holds whenever they fit in 32 bits.
    uint64_t ComputeLayout(uint32_t vertexCount, ChannelMask add, ChannelMask remove,
                           const ChannelMask streamMasks[kMaxVertexStreams],
                           const ChannelFormat formats[kShaderChannelCount]);
    // Sets the layout and keeps the data of the channels that survive.
    void Resize(uint32_t vertexCount, ChannelMask add, ChannelMask remove,
                const ChannelMask streamMasks[kMaxVertexStreams], const ChannelFormat formats[kShaderChannelCount]);
    // Frees the block; the layout stays.
    void FreeData();

    void GetChannelFormats(ChannelFormat formats[kShaderChannelCount]) const;
    void GetStreamMasks(ChannelMask masks[kMaxVertexStreams]) const;
    // Colours become white (0xFF bytes), everything else zero.
    void ResetChannels(uint32_t firstVertex, uint32_t count, ChannelMask mask);
    // Reverses float and half components; byte and integer channels stay as stored.
    void SwapEndianness();

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
    static const char* GetTypeString() { return "VertexData"; }

    const VertexChannelLayout& GetLayout() const { return m_Channels; }
    const VertexChannelInfo& GetChannel(int channel) const { return m_Channels.channels[channel]; }
    const VertexStreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const VertexStreamInfo* GetStreams() const { return m_Streams; }
    bool HasChannel(int channel) const { return (m_CurrentChannels >> channel & 1) != 0; }
    ChannelMask GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint64_t GetVertexSize() const { return m_VertexSize; }
    uint32_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    // The channel's bytes of vertex 0, or null when absent or without data.
    uint8_t* GetChannelPointer(int channel);
    const uint8_t* GetChannelPointer(int channel) const;
    uint32_t GetChannelStride(int channel) const { return m_Streams[m_Channels.channels[channel].stream].stride; }

private:
    void AllocateData(uint32_t dataSize);
    // The read half of Serialize once the stored channels are known; returns
    // the bytes the rebuilt layout needs.
    uint64_t RebuildLayoutFromStored(const VertexChannelInfo* stored, size_t storedCount);

    VertexChannelLayout m_Channels;
    VertexStreamInfo m_Streams[kMaxVertexStreams];
    uint64_t m_VertexSize = 0;
    uint8_t* m_Data = nullptr;
    ChannelMask m_CurrentChannels = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_DataSize = 0;
    bool m_OwnsData = true;
};
