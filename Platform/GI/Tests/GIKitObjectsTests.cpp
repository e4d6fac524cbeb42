#include "Platform/GI/GIKitAllocator.h"
#include "Platform/GI/GIKitObjects.h"
#include "Platform/GI/GIKitSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
void SetOutputSize(GIKit::RadSystemCore& core, int32_t width, int32_t height)
{
    std::memcpy(core.header + GIKit::kSystemCoreOutputWidthOffset, &width, 4);
    std::memcpy(core.header + GIKit::kSystemCoreOutputHeightOffset, &height, 4);
}
} // namespace

TEST(GIKitObjectsTests, FramesPutBlockDescriptorsRightAfterTheHeader)
{
    EXPECT_EQ(offsetof(GIKit::InputWorkspace, blocks), 16u);
    EXPECT_EQ(offsetof(GIKit::RadSystemCore, blocks), 48u);
    EXPECT_EQ(offsetof(GIKit::RadProbeSetCore, blocks), 128u);
}

TEST(GIKitObjectsTests, AlbedoSizeIsHalfTheOutputOfACoreWithItsData)
{
    GIKit::RadSystemCore core;
    SetOutputSize(core, 64, 33);
    int width = 0, height = 0;
    EXPECT_FALSE(GIKit::GetTextureAlbedoSize(&core, width, height)) << "no core data block";
    EXPECT_FALSE(GIKit::GetTextureAlbedoSize(nullptr, width, height));

    alignas(16) uint8_t payload[16] = {};
    core.blocks[0].data = payload;
    ASSERT_TRUE(GIKit::GetTextureAlbedoSize(&core, width, height));
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 16);

    SetOutputSize(core, 1, 8);
    EXPECT_FALSE(GIKit::GetTextureAlbedoSize(&core, width, height)) << "an output too small for an albedo texel";
}

TEST(GIKitObjectsTests, DebugPointsAreReadOnlyWithinTheCountedPoints)
{
    const float stored[] = {1, 2, 3, 0, 1, 0, 4, 5, 6, 0, 0, -1};
    std::vector<uint8_t> block(4 + sizeof(stored));
    GIKit::InputWorkspace workspace;
    GIKit::InputWorkspaceDebugPoint point;
    for (int32_t count : {2, 3})
    {
        std::memcpy(block.data(), &count, 4);
        std::memcpy(block.data() + 4, stored, sizeof(stored));
        workspace.blocks[0] = {block.data(), int32_t(block.size()), 1, 5};
        EXPECT_EQ(GIKit::GetInputWorkspaceDebugPoint(&workspace, point, 1), count == 2) << "a count past the block";
    }
    int32_t two = 2;
    std::memcpy(block.data(), &two, 4);
    ASSERT_TRUE(GIKit::GetInputWorkspaceDebugPoint(&workspace, point, 1));
    EXPECT_EQ(std::vector<float>(point.position, point.position + 3), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(point.normal[2], -1.0f);
    EXPECT_FALSE(GIKit::GetInputWorkspaceDebugPoint(&workspace, point, 2));
    EXPECT_FALSE(GIKit::GetInputWorkspaceDebugPoint(nullptr, point, 0));
}

TEST(GIKitObjectsTests, AllocationsAreSixteenByteAligned)
{
    for (size_t size : {0, 1, 17, 4096})
    {
        void* block = GIKit::AlignedAlloc(size, 16);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
        GIKit::AlignedFree(block);
    }
}

namespace
{
class CountingTexelAllocator final : public GIKit::TextureAllocator
{
public:
    void* AllocateTexels(size_t bytes) override
    {
        ++live;
        lastBytes = bytes;
        return GIKit::AlignedAlloc(bytes, 16);
    }
    void FreeTexels(void* texels) override
    {
        --live;
        GIKit::AlignedFree(texels);
    }
    int live = 0;
    size_t lastBytes = 0;
};
} // namespace

TEST(GIKitSystemTests, KitOutputsAreImagesOfTheCoresOutputSize)
{
    GIKit::RadSystemCore core;
    SetOutputSize(core, 6, 3);
    CountingTexelAllocator texels;
    GIKit::CpuSystem* system = GIKit::New<GIKit::CpuSystem>(GIKit::Guid{1, 2}, &core);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetGuid(), (GIKit::Guid{1, 2}));
    EXPECT_FALSE(system->CreateOutput(&texels, GIKit::CpuSystem::kOutputCount));
    ASSERT_TRUE(system->CreateOutput(&texels, 2));
    EXPECT_EQ(texels.lastBytes, 6u * 3u * 4u);
    EXPECT_EQ(system->GetOutputRowBytes(2), 24);
    EXPECT_EQ(system->GetOutputData(0), nullptr);

    system->SetOutputUpdated(2, true);
    EXPECT_FALSE(system->IsIdle());
    system->CommitUpdatedOutputs();
    EXPECT_TRUE(system->IsIdle());
    system->Release();
    EXPECT_EQ(texels.live, 0);
}
