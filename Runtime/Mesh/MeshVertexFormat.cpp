/*
 * Turns vertex layouts into device vertex declarations and supplies the extra streams those
 * declarations read. The manager hands out one format per distinct layout, and each format caches
 * its declarations by wanted channels and second format. When a declaration is built, a channel
 * comes from the layouts if they have it, then from a lower texture coordinate, then from a
 * default buffer. The draw code must append the default buffers after its own streams, because the
 * declaration numbers them last.
 */
#include "Runtime/Mesh/MeshVertexFormat.h"

#include "Runtime/Core/Startup/LazyGlobalObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstring>

namespace
{
LazyGlobalObject<MeshVertexFormatManager> gMeshVertexFormatManager(kMemDefault, kCreateAtStartup, "Managers",
                                                                   "MeshVertexFormatManager");

constexpr ChannelMask kNormalTangentMask = (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);

ChannelMask DefaultChannelMask()
{
    return ChannelMask(GetGraphicsCaps().extraVertexChannelMask) & kAllChannelsMask;
}

// The default buffers come in two kinds: normal and tangent share one, every other channel the other.
int DefaultBufferKind(int channel)
{
    return (kNormalTangentMask >> channel & 1) ? 1 : 0;
}

// Where a channel reads its default inside the 8-byte default vertex.
uint8_t DefaultOffset(int channel)
{
    return channel == kShaderChannelNormal || channel == kShaderChannelColor ? 0 : 4;
}

bool IsTexCoord(int channel)
{
    return (kTexCoordChannelsMask >> channel & 1) != 0;
}
} // namespace

MeshVertexFormat::MeshVertexFormat(uint32_t id, const VertexChannelLayout& layout, bool useRealDevice)
    : m_ID(id), m_Layout(layout), m_UseRealDevice(useRealDevice)
{
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (layout.channels[c].dimension != 0)
            m_ChannelMask |= 1u << c;
    }
}

int MeshVertexFormat::GetStreamCount() const
{
    int count = 1;
    for (const VertexChannelInfo& channel : m_Layout.channels)
    {
        if (channel.dimension != 0)
            count = std::max(count, channel.stream + 1);
    }
    return count;
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(ChannelMask wanted, const MeshVertexFormat* second)
{
    // Texture coordinates can always be satisfied by aliasing a lower one; a
    // second format's channels are as usable as this one's.
    const ChannelMask secondChannels = second != nullptr ? second->m_ChannelMask : 0;
    // Channels that no source can supply are cleared first, so requests differing only in those
    // share one cached declaration.
    wanted &= m_ChannelMask | secondChannels | DefaultChannelMask() | kTexCoordChannelsMask;
    // A later device (a test's own, a device made again) starts anew: the
    // declarations of the one that made them went with it.
    const uint64_t device = GetDevice().GetSerialNumber();
    if (device != m_DeclarationsDevice)
    {
        m_Declarations.clear();
        m_DeclarationsDevice = device;
    }
    // The manager numbers its formats from 1, so an upper half of zero means no second format. A
    // second id of 3 with wanted mask 0x5 gives the key 0x300000005.
    const uint64_t key = (second != nullptr ? uint64_t(second->m_ID) << 32 : 0) | wanted;
    // The position found serves twice: as the hit if its key matches, otherwise as the place where
    // inserting keeps the list sorted.
    auto at = std::lower_bound(m_Declarations.begin(), m_Declarations.end(), key,
                               [](const auto& entry, uint64_t value) { return entry.first < value; });
    if (at != m_Declarations.end() && at->first == key)
        return at->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(wanted, second);
    m_Declarations.insert(at, {key, declaration});
    return declaration;
}

VertexDeclaration* MeshVertexFormat::CreateVertexDeclaration(ChannelMask wanted, const MeshVertexFormat* second)
{
    // Streams are numbered first format, second format, defaults. If the first format has two
    // streams, stream 0 of the second becomes stream 2.
    int nextStream = GetStreamCount();
    VertexChannelLayout source = m_Layout;
    if (second != nullptr)
    {
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            VertexChannelInfo channel = second->m_Layout.channels[c];
            if (channel.dimension == 0)
                continue;
            channel.stream = uint8_t(channel.stream + nextStream);
            // A channel that both formats hold is read from the second.
            source.channels[c] = channel;
        }
        nextStream += second->GetStreamCount();
    }

    const ChannelMask defaults = DefaultChannelMask();
    VertexChannelLayout output;
    VertexChannelInfo lastTexCoord;
    int defaultStream[2] = {-1, -1};
    // The shift test ends the walk after the highest wanted channel, and at once for an empty
    // mask.
    for (int c = 0; c < kShaderChannelCount && (1u << c) <= wanted; ++c)
    {
        const VertexChannelInfo& channel = source.channels[c];
        // Noted before the wanted test, so a texture coordinate that is present but not asked for
        // can still stand in for a higher one that is.
        if (IsTexCoord(c) && channel.dimension != 0)
            lastTexCoord = channel;
        if ((wanted >> c & 1) == 0)
            continue;
        if (channel.dimension != 0)
            output.channels[c] = channel;
        else if (IsTexCoord(c) && lastTexCoord.dimension != 0)
            output.channels[c] = lastTexCoord;
        else if (defaults >> c & 1)
        {
            // Channels of one kind share a stream, which is opened by the first of them that needs
            // a default.
            int& stream = defaultStream[DefaultBufferKind(c)];
            if (stream < 0)
                stream = nextStream++;
            output.channels[c] = {uint8_t(stream), DefaultOffset(c), kVertexFormatColor, 4};
        }
    }
    return GetDevice().GetVertexDeclaration(output);
}

GfxDevice& MeshVertexFormat::GetDevice() const
{
    return m_UseRealDevice ? GetRealGfxDevice() : GetGfxDevice();
}

MeshVertexFormat* MeshVertexFormatManager::GetVertexFormat(const VertexChannelLayout& layout)
{
    LayoutKey key;
    std::memcpy(key.data(), &layout, sizeof(layout));
    // Indexing inserts an empty entry for a new layout, filled just below. The key is the layout's
    // raw bytes, so layouts share a format only if all their bytes agree.
    std::unique_ptr<MeshVertexFormat>& format = m_Formats[key];
    if (format == nullptr)
        format = std::make_unique<MeshVertexFormat>(++m_LastID, layout, false);
    return format.get();
}

MeshVertexFormat* MeshVertexFormatManager::GetVertexFormat(ChannelMask channels)
{
    VertexChannelLayout layout;
    BuildVertexChannelLayout(channels, kDefaultChannelFormats, layout.channels);
    return GetVertexFormat(layout);
}

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    return gMeshVertexFormatManager.Get();
}

int AddDefaultVertexStreams(VertexStreamSource* streams, int streamCount, uint32_t vertexCount, ChannelMask wanted,
                            ChannelMask present)
{
    const ChannelMask missing = wanted & ~present & DefaultChannelMask();
    bool added[2] = {};
    GfxDevice& device = GetGfxDevice();
    // Channels are walked upward as in CreateVertexDeclaration, since the first missing channel of
    // either kind decides which default buffer comes first.
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const int kind = DefaultBufferKind(c);
        if ((missing >> c & 1) == 0 || added[kind])
            continue;
        added[kind] = true;
        // The device takes the count as an int, so larger values are capped rather than turned
        // negative.
        streams[streamCount++] = {device.GetNullChannelBuffer(kind, int(std::min<uint32_t>(vertexCount, INT32_MAX))),
                                  GfxDevice::kNullChannelStride};
    }
    return streamCount;
}

int AddDefaultVertexStreams(VertexStreamSource* streams, int streamCount, const DrawBuffersRange& range,
                            ChannelMask wanted, ChannelMask present)
{
    // Summed in 64 bits and then capped, so that a large range does not wrap round to a small
    // vertex count.
    const uint64_t vertices = uint64_t(range.firstVertex) + range.vertexCount + range.baseVertex;
    return AddDefaultVertexStreams(streams, streamCount, uint32_t(std::min<uint64_t>(vertices, UINT32_MAX)), wanted,
                                   present);
}
