#include "Platform/GI/GIKitAllocator.h"
#include "Platform/GI/GIKitObjects.h"

#include <gtest/gtest.h>

#include <cstring>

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
