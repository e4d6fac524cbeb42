/*
 * Reads values out of the raw headers and data blocks of the kit's objects. Numbers are taken with
 * memcpy because the storage is plain bytes, and a stored count is compared with the block's
 * length before anything is read by it. The albedo size and the texel list build on
 * GetSystemOutputSize, and the debug point takes its range check from the point count.
 */
#include "Platform/GI/GIKitObjects.h"

#include <algorithm>
#include <cstring>

namespace GIKit
{
constexpr int kMaxOutputSide = 16384;

bool GetSystemOutputSize(const RadSystemCore* core, int& width, int& height)
{
    if (core == nullptr)
        return false;
    int32_t stored[2];
    std::memcpy(stored, core->header + kSystemCoreOutputWidthOffset, sizeof(stored));
    // The upper limit also bounds the area: 16384 x 16384 is 2^28 texels, which still fits a
    // signed 32-bit number.
    if (stored[0] < 1 || stored[1] < 1 || stored[0] > kMaxOutputSide || stored[1] > kMaxOutputSide)
        return false;
    width = stored[0];
    height = stored[1];
    return true;
}

bool GetTextureAlbedoSize(const RadSystemCore* core, int& width, int& height)
{
    int outputWidth = 0, outputHeight = 0;
    // A side of 1 would halve to 0; an odd side rounds down, so 5 gives 2.
    if (core == nullptr || core->blocks[0].data == nullptr || !GetSystemOutputSize(core, outputWidth, outputHeight) ||
        outputWidth < 2 || outputHeight < 2)
        return false;
    width = outputWidth / 2;
    height = outputHeight / 2;
    return true;
}

int GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace)
{
    if (workspace == nullptr || workspace->blocks[0].data == nullptr || workspace->blocks[0].length < 4)
        return -1;
    int32_t count;
    std::memcpy(&count, workspace->blocks[0].data, sizeof(count));
    // Whole points that fit after the count: a block of 60 bytes has room for (60 - 4) / 24 = 2,
    // so a stored count of 3 gives -1.
    size_t room = (size_t(workspace->blocks[0].length) - sizeof(count)) / kInputPointBytes;
    return count >= 0 && size_t(count) <= room ? count : -1;
}

bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint& point, int index)
{
    if (index < 0 || index >= GetNumberOfPointsInInputWorkspace(workspace))
        return false;
    const uint8_t* stored =
        static_cast<const uint8_t*>(workspace->blocks[0].data) + sizeof(int32_t) + size_t(index) * kInputPointBytes;
    std::memcpy(point.position, stored, sizeof(point.position));
    std::memcpy(point.normal, stored + sizeof(point.position), sizeof(point.normal));
    return true;
}

std::vector<int32_t> GetOutputTexelPoints(const RadSystemCore* core)
{
    int width = 0, height = 0;
    if (!GetSystemOutputSize(core, width, height))
        return {};
    std::vector<int32_t> points(size_t(width) * size_t(height), kNoInputPoint);
    const DataBlock& block = core->blocks[0];
    if (block.data != nullptr && block.length > 0)
    {
        // A short block fills the first texels and a long one is cut to the image; the rest keep
        // kNoInputPoint.
        const size_t stored = std::min(points.size(), size_t(block.length) / sizeof(int32_t));
        std::memcpy(points.data(), block.data, stored * sizeof(int32_t));
    }
    return points;
}

bool GetProbeSetPositions(const RadProbeSetCore* core, std::vector<ProbePosition>& positions)
{
    if (core == nullptr)
        return false;
    int32_t count;
    std::memcpy(&count, core->header + kProbeSetCoreProbeCountOffset, sizeof(count));
    const DataBlock& block = core->blocks[0];
    const size_t room = block.data != nullptr && block.length > 0 ? size_t(block.length) / kProbePositionBytes : 0;
    // A count of 0 is valid even without a block and empties the list; on failure the list stays
    // as it was.
    if (count < 0 || size_t(count) > room)
        return false;
    positions.resize(size_t(count));
    if (count > 0)
        std::memcpy(positions.data(), block.data, size_t(count) * kProbePositionBytes);
    return true;
}
} // namespace GIKit
