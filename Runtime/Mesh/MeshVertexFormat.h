#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Mesh/VertexData.h"

#include <array>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class GfxDevice;
class VertexDeclaration;

// One distinct vertex layout and the device declarations made for it, one per
// set of channels a shader asks for. Channels the layout lacks read the
// device's default-channel buffers or, for a texture coordinate, the highest
// lower texture coordinate present.
class MeshVertexFormat
{
public:
    // Formats the device makes for itself ask the real device for their
    // declarations, all others the current one.
    MeshVertexFormat(uint32_t id, const VertexChannelLayout& layout, bool useRealDevice);
    MeshVertexFormat(const MeshVertexFormat&) = delete;
    MeshVertexFormat& operator=(const MeshVertexFormat&) = delete;

    // The declaration for the wanted channels; a second format supplies
    // channels from streams after this format's.
    VertexDeclaration* GetVertexDeclaration(ChannelMask wanted, const MeshVertexFormat* second = nullptr);
    // Highest stream holding a channel, plus one; 1 without channels.
    int GetStreamCount() const;

    uint32_t GetID() const { return m_ID; }
    ChannelMask GetChannelMask() const { return m_ChannelMask; }
    const VertexChannelLayout& GetLayout() const { return m_Layout; }

private:
    VertexDeclaration* CreateVertexDeclaration(ChannelMask wanted, const MeshVertexFormat* second);
    GfxDevice& GetDevice() const;

    uint32_t m_ID;
    ChannelMask m_ChannelMask = 0;
    VertexChannelLayout m_Layout;
    // Sorted by key: (second format's id << 32) | wanted channels.
    std::vector<std::pair<uint64_t, VertexDeclaration*>> m_Declarations;
    // The serial number of the device that made them: they belong to that
    // device and go with it.
    uint64_t m_DeclarationsDevice = 0;
    bool m_UseRealDevice;
};

// The process's vertex formats, one per distinct layout, numbered 1, 2, ...
// in order of creation; each lives as long as the manager.
class MeshVertexFormatManager
{
public:
    MeshVertexFormat* GetVertexFormat(const VertexChannelLayout& layout);
    // The default-format layout of the channels, packed in stream 0.
    MeshVertexFormat* GetVertexFormat(ChannelMask channels);

private:
    // Bytewise order of the eight channel records.
    using LayoutKey = std::array<uint8_t, sizeof(VertexChannelLayout)>;
    using FormatEntry = std::pair<const LayoutKey, std::unique_ptr<MeshVertexFormat>>;
    // The map's nodes are geometry memory.
    std::map<LayoutKey, std::unique_ptr<MeshVertexFormat>, std::less<LayoutKey>,
             LabelledStringAllocator<FormatEntry, kMemGeometry>>
        m_Formats;
    uint32_t m_LastID = 0;
};

MeshVertexFormatManager& GetMeshVertexFormatManager();

// A fixed-layout format that code drawing its own geometry keeps in a static.
struct LazyVertexFormat
{
    ChannelMask channels;
    MeshVertexFormat* format = nullptr;

    MeshVertexFormat* Get()
    {
        if (format == nullptr)
            format = GetMeshVertexFormatManager().GetVertexFormat(channels);
        return format;
    }
};

// Appends to a draw's streams the device's default-channel buffers that the
// declaration of `wanted` over `present` reads; returns the new stream count.
// The array must have room for two more streams.
int AddDefaultVertexStreams(VertexStreamSource* streams, int streamCount, uint32_t vertexCount, ChannelMask wanted,
                            ChannelMask present);
// The same for a draw range: the vertices reach first vertex + count + base vertex.
int AddDefaultVertexStreams(VertexStreamSource* streams, int streamCount, const DrawBuffersRange& range,
                            ChannelMask wanted, ChannelMask present);
