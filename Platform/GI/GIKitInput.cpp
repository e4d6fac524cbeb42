/*
 * Repaints material colours in albedo and emission images, interpolates light falloff tables and
 * pairs debug points with their lit colours. For a repaint, the caller first asks for the
 * workspace size, then passes a workspace that large with the same material data. Both steps read
 * the instance count through one checked function, so they agree on how many records there are.
 */
#include "Platform/GI/GIKitInput.h"

#include "Platform/GI/GIKitAllocator.h"

#include <algorithm>
#include <cstring>

namespace GIKit
{
namespace
{
// One record as it lies in block 0 after the 4-byte count. The rect holds x, y, width and height
// in pixels.
struct MaterialInstance
{
    Guid guid;
    int32_t rect[4];
};
static_assert(sizeof(MaterialInstance) == kMaterialInstanceBytes);

// -1 when the block is missing or too short for the instances it counts.
int CountMaterialInstances(const TextureAlbedoWorkspaceMaterialData* materialData)
{
    if (materialData == nullptr || materialData->blocks[0].data == nullptr || materialData->blocks[0].length < 4)
        return -1;
    int32_t count;
    std::memcpy(&count, materialData->blocks[0].data, sizeof(count));
    // Rounds down, so a record cut off at the end of the block has no room and a count that
    // includes it is refused.
    const size_t room = (size_t(materialData->blocks[0].length) - sizeof(count)) / kMaterialInstanceBytes;
    return count >= 0 && size_t(count) <= room ? count : -1;
}

void FillRect(uint8_t* image, int width, int height, const int32_t (&rect)[4], const float (&color)[4])
{
    if (image == nullptr)
        return;
    // Clips to the image in 64 bits, so x plus width cannot overflow. An x of -2 with width 5
    // fills columns 0 to 2; a negative width fills nothing.
    const int64_t x0 = std::max<int64_t>(rect[0], 0), y0 = std::max<int64_t>(rect[1], 0);
    const int64_t x1 = std::min<int64_t>(int64_t(rect[0]) + rect[2], width);
    const int64_t y1 = std::min<int64_t>(int64_t(rect[1]) + rect[3], height);
    const uint8_t bytes[4] = {UnitToByte(color[0]), UnitToByte(color[1]), UnitToByte(color[2]), UnitToByte(color[3])};
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x)
            std::memcpy(image + (y * width + x) * 4, bytes, sizeof(bytes));
}

bool IsWildcard(const Guid& guid)
{
    return guid.a == ~uint64_t(0) && guid.b == ~uint64_t(0);
}
} // namespace

// Finds the first segment whose lower distance is not above share and blends its two entries,
// which relies on distances falling as the index grows. Between distances 0.5 and 0.25, a share of
// 0.3 takes 0.2 of the farther entry. Shares past the first segment's far end are held to its
// farther entry; those below the last distance get the last entry.
float EvaluateLightFalloff(const float (&entries)[kLightFalloffTableSize], float share)
{
    for (int i = 1; i < kLightFalloffTableSize - 1; ++i)
    {
        const float nearer = kLightFalloffSampleDistances[i + 1], farther = kLightFalloffSampleDistances[i];
        if (share >= nearer)
        {
            const float along = std::min((share - nearer) / (farther - nearer), 1.0f);
            return entries[i + 1] + (entries[i] - entries[i + 1]) * along;
        }
    }
    return entries[kLightFalloffTableSize - 1];
}

// Room for one index per instance, since all of them may match: 10 instances need 40 bytes. No
// instances still give 4, keeping the size positive.
int CalcMaterialGuidsLookupWorkspaceSize(const TextureAlbedoWorkspaceMaterialData* materialData)
{
    const int count = CountMaterialInstances(materialData);
    return count < 0 ? -1 : std::max(count, 1) * int(sizeof(int32_t));
}

// Succeeds even when nothing matches, and either image may be null. Where matching rects overlap,
// the later record wins.
bool UpdateMaterialInAlbedoTextures(const TextureAlbedoWorkspaceMaterialData* materialData, uint8_t* albedo,
                                    uint8_t* emission, int width, int height, const Guid& instanceGuid, const Guid&,
                                    const Guid&, const MaterialColors& colors, void* workspace)
{
    const int count = CountMaterialInstances(materialData);
    if (count < 0 || workspace == nullptr || width < 0 || height < 0)
        return false;
    // The matching instances are gathered first, as the kit looks them up.
    auto* matches = static_cast<int32_t*>(workspace);
    int matched = 0;
    const auto* records = static_cast<const uint8_t*>(materialData->blocks[0].data) + sizeof(int32_t);
    for (int i = 0; i < count; ++i)
    {
        MaterialInstance instance;
        // Copied out because a record that follows a 4-byte count may not be aligned for the
        // struct.
        std::memcpy(&instance, records + size_t(i) * kMaterialInstanceBytes, sizeof(instance));
        if (IsWildcard(instanceGuid) || instance.guid == instanceGuid)
            matches[matched++] = i;
    }
    for (int i = 0; i < matched; ++i)
    {
        MaterialInstance instance;
        std::memcpy(&instance, records + size_t(matches[i]) * kMaterialInstanceBytes, sizeof(instance));
        FillRect(albedo, width, height, instance.rect, colors.albedo);
        FillRect(emission, width, height, instance.rect, colors.emission);
    }
    return true;
}

// The buffer must have been made by New, and is gone after this call.
void InputLightingBuffer::Release()
{
    Delete(this);
}

const float* InputLightingBuffer::GetColor(int point) const
{
    return point >= 0 && point < GetPointCount() ? &m_Colors[size_t(point) * 4] : nullptr;
}

// The colour is written only when both the buffer and the workspace have the point.
bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, InputWorkspaceLitDebugPoint& lit, int index,
                                    const InputLightingBuffer* buffer)
{
    const float* color = buffer != nullptr ? buffer->GetColor(index) : nullptr;
    if (color == nullptr || !GetInputWorkspaceDebugPoint(workspace, lit.point, index))
        return false;
    std::memcpy(lit.color, color, sizeof(lit.color));
    return true;
}
} // namespace GIKit
