#include "Runtime/GIRuntime/GIDebugTextures.h"
#include "Runtime/GIRuntime/RadiosityDataManager.h"
#include "Runtime/GIRuntime/Tests/GIDataTestSupport.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"

#include <algorithm>
#include <cstring>

namespace
{
// A loaded system with an output of 8 x 6 texels and `points` input points.
class GIDebugTexturesTest : public GIDataFilesTest
{
protected:
    void Load(int32_t points)
    {
        WriteSystemFiles(kData);
        std::vector<uint8_t> pointBlock(4 + size_t(points) * GIKit::kInputPointBytes);
        std::memcpy(pointBlock.data(), &points, 4);
        std::vector<GIDataBlockSource> blocks(6, {1, 5, {}});
        blocks[0].payload = pointBlock;
        ASSERT_TRUE(WriteGIDataFile(kGITestFolder, kData, "iws.neo",
                                    EncodeGIKitObject<GIKit::InputWorkspace>(MakeGIKitHeader({1, 1}), blocks)));
        ASSERT_TRUE(m_Store.LoadInputWorkspace(kGITestFolder, kData));
        ASSERT_TRUE(m_Store.LoadSystemCore(kGITestFolder, kData));
        m_SystemHashes[kInput] = kData;
    }

    bool Size(int type, int& width, int& height)
    {
        return GetGIDebugTextureSize(m_Store, m_SystemHashes, kInput, type, width, height);
    }

    const Hash128 kInput = MakeHash(0xd1);
    const Hash128 kData = MakeHash(0xd2);
    RadiosityDataManager m_Store;
    GISystemHashes m_SystemHashes;
};
} // namespace

TEST_F(GIDebugTexturesTest, SizesFollowTheDebugType)
{
    Load(10);
    int width = 0, height = 0;
    ASSERT_TRUE(Size(kGIDebugInputLightingPoints, width, height));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 4) << "10 points in rows of 3";
    ASSERT_TRUE(Size(kGIDebugOutput1, width, height));
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 6);
    EXPECT_FALSE(Size(kGIDebugAlbedo, width, height)) << "no albedo image yet";
    for (int type : {5, 6, 8, -1})
        EXPECT_FALSE(Size(type, width, height)) << type;

    RadiosityData& data = *m_Store.FindSystemData(kData);
    uint8_t* albedo = RadiosityDataManager::GetAlbedoTextureData(data);
    ASSERT_NE(albedo, nullptr);
    albedo[5] = 77;
    ASSERT_TRUE(Size(kGIDebugEmission, width, height));
    EXPECT_EQ(width * height, 12);
    std::vector<uint8_t> texels(12 * 4, 0xff);
    ASSERT_TRUE(FillGIDebugTexels(m_Store, m_SystemHashes, kInput, kGIDebugAlbedo, texels.data(), 12));
    EXPECT_EQ(texels[5], 77);
    EXPECT_FALSE(FillGIDebugTexels(m_Store, m_SystemHashes, kInput, kGIDebugAlbedo, texels.data(), 11))
        << "a destination too small";
    EXPECT_EQ(FindSystemDataHash(m_SystemHashes, MakeHash(0x01)), Hash128()) << "a system the kit was not given";
}

TEST_F(GIDebugTexturesTest, InputPointsCountedPastTheirBlockGiveNoTexture)
{
    Load(0);
    int width = 0, height = 0;
    EXPECT_FALSE(Size(kGIDebugInputLightingPoints, width, height));
    GIKit::InputWorkspace workspace;
    int32_t claimed[2] = {2, 0};
    workspace.blocks[0] = {claimed, int32_t(sizeof(claimed)), 1, 5};
    EXPECT_EQ(GIKit::GetNumberOfPointsInInputWorkspace(&workspace), -1);
    EXPECT_EQ(GetNumberOfInputPoints(m_Store, m_SystemHashes, MakeHash(0x01)), -1) << "a system the kit was not given";
}

TEST(GIDebugTextureHashTests, HashChangesWithTheCounterOfItsType)
{
    Hash128 system = MakeHash(0x10);
    Hash128 albedo = GetGIDebugTextureHash(system, kGIDebugAlbedo, 1, 1);
    EXPECT_NE(GetGIDebugTextureHash(system, kGIDebugAlbedo, 2, 1), albedo);
    EXPECT_EQ(GetGIDebugTextureHash(system, kGIDebugAlbedo, 1, 2), albedo);
    Hash128 output = GetGIDebugTextureHash(system, kGIDebugOutput0, 1, 1);
    EXPECT_NE(GetGIDebugTextureHash(system, kGIDebugOutput0, 1, 2), output);
    EXPECT_EQ(GetGIDebugTextureHash(system, kGIDebugOutput0, 2, 1), output);
    EXPECT_NE(GetGIDebugTextureHash(MakeHash(0x11), kGIDebugOutput0, 1, 1), output);
}

TEST_F(GIDataFilesTest, GICubemapHasSixZeroedFaces)
{
    Cubemap* cubemap = CreateGICubemap(8, kTexFormatRGBA32, 2, false);
    ASSERT_NE(cubemap, nullptr);
    EXPECT_STREQ(cubemap->GetName(), "Orvex GI cubemap");
    EXPECT_EQ(cubemap->GetImageCount(), Cubemap::kFaceCount);
    EXPECT_EQ(cubemap->GetUsageMode(), 2);
    const SharedTextureData& data = *cubemap->GetTextureData();
    EXPECT_EQ(data.GetDataSize(), 6u * 8 * 8 * 4);
    EXPECT_TRUE(std::all_of(data.GetData(), data.GetData() + data.GetDataSize(), [](uint8_t b) { return b == 0; }));
    DeleteObject(cubemap);
}
