#include "Platform/GI/GIKitObjects.h"

namespace GIKit
{
namespace
{
int32_t ReadHeaderInt(const RadSystemCore& core, size_t offset)
{
    int32_t value;
    std::memcpy(&value, core.header + offset, sizeof(value));
    return value;
}
} // namespace

bool GetTextureAlbedoSize(const RadSystemCore* core, int& width, int& height)
{
    if (core == nullptr || core->blocks[0].data == nullptr)
        return false;
    int32_t outputWidth = ReadHeaderInt(*core, kSystemCoreOutputWidthOffset);
    int32_t outputHeight = ReadHeaderInt(*core, kSystemCoreOutputHeightOffset);
    if (outputWidth < 2 || outputHeight < 2)
        return false;
    width = outputWidth / 2;
    height = outputHeight / 2;
    return true;
}
} // namespace GIKit
