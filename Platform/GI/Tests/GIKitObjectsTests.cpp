/*
 * Checks the accessors that read the GI core structures straight from memory, and the small output
 * interface of a CpuSystem. The tests build a core by hand: header fields are copied in at their
 * byte offsets and a block descriptor is pointed at a local buffer. They then ask an accessor for
 * the decoded value, and mostly vary one length, count or index at a time to find where it starts
 * to refuse. The last test runs a system's outputs through an allocator that counts, from creation
 * to release.
 */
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
    // The offset of the descriptors is the header size, so a field added ahead of them in one of
    // these structures shows up here.
    EXPECT_EQ(offsetof(GIKit::InputWorkspace, blocks), 16u);
    EXPECT_EQ(offsetof(GIKit::RadSystemCore, blocks), 48u);
    EXPECT_EQ(offsetof(GIKit::RadProbeSetCore, blocks), 128u);
}

TEST(GIKitObjectsTests, AlbedoSizeIsHalfTheOutputOfACoreWithItsData)
{
    GIKit::RadSystemCore core;
    SetOutputSize(core, 64, 33);
    int width = 0, height = 0;
    // A valid output size is not enough: block 0 still has no data pointer at this point, and the
    // same size is accepted once one is set.
    EXPECT_FALSE(GIKit::GetTextureAlbedoSize(&core, width, height)) << "no core data block";
    EXPECT_FALSE(GIKit::GetTextureAlbedoSize(nullptr, width, height));

    alignas(16) uint8_t payload[16] = {};
    core.blocks[0].data = payload;
    ASSERT_TRUE(GIKit::GetTextureAlbedoSize(&core, width, height));
    EXPECT_EQ(width, 32);
    // Halving rounds down: 33 / 2 gives 16.
    EXPECT_EQ(height, 16);

    // A width of 1 halves to 0 although the height would still give 4, so one empty side is enough
    // to refuse.
    SetOutputSize(core, 1, 8);
    EXPECT_FALSE(GIKit::GetTextureAlbedoSize(&core, width, height)) << "an output too small for an albedo texel";
}

TEST(GIKitObjectsTests, DebugPointsAreReadOnlyWithinTheCountedPoints)
{
    // Two points of six floats, position first and then normal.
    const float stored[] = {1, 2, 3, 0, 1, 0, 4, 5, 6, 0, 0, -1};
    std::vector<uint8_t> block(4 + sizeof(stored));
    GIKit::InputWorkspace workspace;
    GIKit::InputWorkspaceDebugPoint point;
    // The block is 4 + 2 * 24 = 52 bytes. A count of 3 would need 76, so even point 1, whose bytes
    // are present, is refused.
    for (int32_t count : {2, 3})
    {
        std::memcpy(block.data(), &count, 4);
        std::memcpy(block.data() + 4, stored, sizeof(stored));
        workspace.blocks[0] = {block.data(), int32_t(block.size()), 1, 5};
        EXPECT_EQ(GIKit::GetInputWorkspaceDebugPoint(&workspace, point, 1), count == 2) << "a count past the block";
    }
    // The loop left a count of 3 behind, which would make the reads below fail.
    int32_t two = 2;
    std::memcpy(block.data(), &two, 4);
    ASSERT_TRUE(GIKit::GetInputWorkspaceDebugPoint(&workspace, point, 1));
    EXPECT_EQ(std::vector<float>(point.position, point.position + 3), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(point.normal[2], -1.0f);
    EXPECT_FALSE(GIKit::GetInputWorkspaceDebugPoint(&workspace, point, 2));
    EXPECT_FALSE(GIKit::GetInputWorkspaceDebugPoint(nullptr, point, 0));
}

// The core's transfer names a point per texel; a short block leaves the rest
// without one.
TEST(GIKitObjectsTests, TexelPointsComeFromTheCoresFirstBlock)
{
    GIKit::RadSystemCore core;
    EXPECT_TRUE(GIKit::GetOutputTexelPoints(&core).empty()) << "no output size";
    EXPECT_TRUE(GIKit::GetOutputTexelPoints(nullptr).empty());
    SetOutputSize(core, 2, 2);
    EXPECT_EQ(GIKit::GetOutputTexelPoints(&core), std::vector<int32_t>(4, GIKit::kNoInputPoint)) << "no block";
    alignas(16) int32_t stored[3] = {4, 0, 2};
    // The length is 11 bytes, so the third entry is one byte short and 11 / 4 = 2 entries are
    // taken.
    core.blocks[0] = {stored, int32_t(sizeof(stored)) - 1, 1, 5};
    EXPECT_EQ(GIKit::GetOutputTexelPoints(&core), (std::vector<int32_t>{4, 0, -1, -1})) << "whole entries only";
}

TEST(GIKitObjectsTests, ProbePositionsMustCoverTheProbes)
{
    GIKit::RadProbeSetCore core;
    const float stored[] = {1, 2, 3, 4, 5, 6};
    core.blocks[0] = {const_cast<float*>(stored), int32_t(sizeof(stored)), 1, 5};
    std::vector<GIKit::ProbePosition> positions;
    // Two probes need exactly the 24 bytes stored. No probes is a valid set, three run past the
    // block and a negative count is refused.
    for (auto [count, covered] : {std::pair{2, true}, {0, true}, {3, false}, {-1, false}})
    {
        std::memcpy(core.header + GIKit::kProbeSetCoreProbeCountOffset, &count, 4);
        EXPECT_EQ(GIKit::GetProbeSetPositions(&core, positions), covered) << count;
    }
    const int32_t two = 2;
    std::memcpy(core.header + GIKit::kProbeSetCoreProbeCountOffset, &two, 4);
    ASSERT_TRUE(GIKit::GetProbeSetPositions(&core, positions));
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions[1].position[2], 6.0f);
    EXPECT_FALSE(GIKit::GetProbeSetPositions(nullptr, positions));
}

TEST(GIKitObjectsTests, AllocationsAreSixteenByteAligned)
{
    // Size 0 must still give a block that can be freed, and 17 is no multiple of the alignment.
    for (size_t size : {0, 1, 17, 4096})
    {
        void* block = GIKit::AlignedAlloc(size, 16, "test block");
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
        return GIKit::AlignedAlloc(bytes, 16, "test texels");
    }
    void FreeTexels(void* texels) override
    {
        --live;
        GIKit::AlignedFree(texels);
    }
    // Blocks handed out and not yet given back; zero after a release means nothing leaked.
    int live = 0;
    size_t lastBytes = 0;
};
} // namespace

TEST(GIKitSystemTests, KitOutputsAreImagesOfTheCoresOutputSize)
{
    GIKit::RadSystemCore core;
    SetOutputSize(core, 6, 3);
    CountingTexelAllocator texels;
    GIKit::CpuSystem* system = GIKit::New<GIKit::CpuSystem>("CpuSystem", 16, GIKit::Guid{1, 2}, &core);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetGuid(), (GIKit::Guid{1, 2}));
    // The index one past the last output is refused.
    EXPECT_FALSE(system->CreateOutput(&texels, GIKit::CpuSystem::kOutputCount));
    ASSERT_TRUE(system->CreateOutput(&texels, 2));
    // Four bytes a texel and no row padding: 6 * 3 * 4 = 72 bytes, 24 a row.
    EXPECT_EQ(texels.lastBytes, 6u * 3u * 4u);
    EXPECT_EQ(system->GetOutputRowBytes(2), 24);
    EXPECT_EQ(system->GetOutputData(0), nullptr);

    system->SetOutputUpdated(2, true);
    EXPECT_FALSE(system->IsIdle());
    system->CommitUpdatedOutputs();
    EXPECT_TRUE(system->IsIdle());
    // The system returns its texels through the allocator it was given, so the allocator has to
    // outlive it.
    system->Release();
    EXPECT_EQ(texels.live, 0);
}
