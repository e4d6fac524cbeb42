#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace GIKit
{
// The 128-bit identifier under which the kit knows a system or probe set.
struct Guid
{
    uint64_t a = 0;
    uint64_t b = 0;

    friend bool operator==(const Guid&, const Guid&) = default;
};

// Unsigned order of the first word, then the second.
inline bool operator<(const Guid& left, const Guid& right)
{
    return left.a != right.a ? left.a < right.a : left.b < right.b;
}

// One data block of a kit object: a payload buffer of exactly `length` bytes
// (16-byte aligned, from the kit's allocator), or none.
struct DataBlock
{
    void* data = nullptr;
    int32_t length = 0;
    uint16_t type = 0;
    uint16_t platform = 0;
};

// The kit's run-time objects share one frame: a fixed header whose first 16
// bytes are the object's identifier, then one descriptor per data block, in
// the order the object's file holds them.
template<uint32_t Kind, size_t HeaderBytes, size_t BlockCount>
struct FramedObject
{
    static constexpr uint32_t kKind = Kind;
    static constexpr size_t kHeaderBytes = HeaderBytes;
    static constexpr size_t kBlockCount = BlockCount;

    uint8_t header[HeaderBytes] = {};
    DataBlock blocks[BlockCount] = {};
};

// The kinds and frames of the four objects the GI data files carry.
struct InputWorkspace : FramedObject<15, 16, 6>
{
};
struct TextureAlbedoWorkspaceMaterialData : FramedObject<3, 16, 2>
{
};
struct RadSystemCore : FramedObject<32, 48, 3>
{
};
struct RadProbeSetCore : FramedObject<27, 128, 5>
{
};

// The magic number that starts every kit object file.
constexpr uint32_t kObjectFileMagic = 0xAD105174;

// Byte offsets in a system core's fixed header after its identifier: the
// system's output width and height, signed 32-bit each.
constexpr size_t kSystemCoreOutputWidthOffset = 16;
constexpr size_t kSystemCoreOutputHeightOffset = 20;

// Byte offsets in a probe set core's fixed header after its identifier: the
// number of probes and the most coefficients per channel its data holds,
// signed 32-bit each.
constexpr size_t kProbeSetCoreProbeCountOffset = 16;
constexpr size_t kProbeSetCoreCoefficientCountOffset = 20;

// The identifier in the first 16 bytes of an object's header.
template<class Object>
Guid GetObjectGuid(const Object& object);

// The system's output size stored in its core's header; false for no core or
// a size no image can have.
bool GetSystemOutputSize(const RadSystemCore* core, int& width, int& height);

// An input workspace's first data block starts with the number of its input
// points (signed 32-bit), then holds each point: position and normal, three
// floats each.
constexpr size_t kInputPointBytes = 24;
// -1 without a workspace, without its first block or when the block is too
// short for the points it counts.
int GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace);

// One input point of a workspace as the kit shows it for debugging.
struct InputWorkspaceDebugPoint
{
    float position[3] = {};
    float normal[3] = {};
};
// The point is lit by the system's input lighting: one r, g, b, a colour per
// input point, in the workspace's order.
struct InputWorkspaceLitDebugPoint
{
    InputWorkspaceDebugPoint point;
    float color[4] = {};
};
// False for an index outside the workspace's points.
bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint& point, int index);

// The size of the albedo image the kit reads for a system: half its output
// size. False for a core without its first data block or without an output.
bool GetTextureAlbedoSize(const RadSystemCore* core, int& width, int& height);

// A system core's first data block is the system's precomputed transfer:
// for each output texel, row by row, the input point whose lighting the
// texel shows (signed 32-bit each). Texels past the block's end, and those
// whose entry is not a point of the workspace, show no light.
constexpr int32_t kNoInputPoint = -1;
// The input point of each output texel (kNoInputPoint where the block says
// none or ends); empty for a core without an output size.
std::vector<int32_t> GetOutputTexelPoints(const RadSystemCore* core);

// A probe set core's first data block holds the position of each of its
// probes, three floats each.
constexpr size_t kProbePositionBytes = 12;
struct ProbePosition
{
    float position[3] = {};
};
static_assert(sizeof(ProbePosition) == kProbePositionBytes);
// False for no core, a negative probe count or a block too short for the
// probes the header counts.
bool GetProbeSetPositions(const RadProbeSetCore* core, std::vector<ProbePosition>& positions);
} // namespace GIKit

#include <cstring>

template<class Object>
GIKit::Guid GIKit::GetObjectGuid(const Object& object)
{
    Guid guid;
    std::memcpy(&guid, object.header, sizeof(guid));
    return guid;
}
