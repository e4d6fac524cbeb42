// Arbitrary bytes as the first block of a system's albedo material data
// (loaded from its GI data file unchanged): the instance count must never
// read past the block, and rectangles must never write outside the images.
#include "Platform/GI/GIKitInput.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The kit's blocks are exactly their length, so the copy is too.
    std::vector<uint8_t> block(data, data + size);
    GIKit::TextureAlbedoWorkspaceMaterialData materials;
    materials.blocks[0].data = block.empty() ? nullptr : block.data();
    materials.blocks[0].length = int32_t(block.size());
    const int workspaceSize = GIKit::CalcMaterialGuidsLookupWorkspaceSize(&materials);
    if (workspaceSize < 0)
        return 0;
    std::vector<int32_t> workspace(size_t(workspaceSize) / sizeof(int32_t) + 1);
    constexpr int kSide = 4;
    std::vector<uint8_t> albedo(kSide * kSide * 4), emission(kSide * kSide * 4);
    GIKit::MaterialColors colors;
    colors.emission[0] = 1.0f;
    GIKit::UpdateMaterialInAlbedoTextures(&materials, albedo.data(), emission.data(), kSide, kSide,
                                          GIKit::Guid{~uint64_t(0), ~uint64_t(0)}, {}, {}, colors, workspace.data());
    return 0;
}
