#include "Platform/GI/GIKitObjects.h"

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
    if (stored[0] < 1 || stored[1] < 1 || stored[0] > kMaxOutputSide || stored[1] > kMaxOutputSide)
        return false;
    width = stored[0];
    height = stored[1];
    return true;
}

bool GetTextureAlbedoSize(const RadSystemCore* core, int& width, int& height)
{
    int outputWidth = 0, outputHeight = 0;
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
} // namespace GIKit
