#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GIRuntime/AtlasedSystem.h"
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

TEST_F(GIDebugTexturesTest, AlbedoDebugTextureShowsTheAlbedoImagePointFiltered)
{
    Load(1);
    EnlightenSceneMapping mapping;
    EnlightenSystemInformation system;
    system.inputSystemHash = kInput;
    system.radiositySystemHash = kData;
    mapping.GetSystems().push_back(system);
    GIKitSystemsByData systems;
    GIDebugTextureSources sources{mapping, m_Store, m_SystemHashes, systems};
    EXPECT_EQ(CreateGIDebugTexture(sources, kInput, kGIDebugAlbedo), nullptr) << "no albedo image yet";
    uint8_t* albedo = RadiosityDataManager::GetAlbedoTextureData(*m_Store.FindSystemData(kData));
    albedo[4 * 11] = 200;
    for (int type : {0, 5, 6, int(kGIDebugOutput0)})
        EXPECT_EQ(CreateGIDebugTexture(sources, kInput, type), nullptr) << type;

    Texture2D* texture = CreateGIDebugTexture(sources, kInput, kGIDebugAlbedo);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "Orvex GI textype:1 (4x3)");
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 0);
    EXPECT_EQ(texture->GetStoredColorSpace(), 1);
    EXPECT_EQ(texture->GetTextureData()->GetData()[4 * 11], 200);
    DeleteObject(texture);
}

TEST_F(GIDebugTexturesTest, OutputDebugTextureOfASplitTerrainSharesChunkBorders)
{
    const Hash128 kTerrainData = MakeHash(0xe2);
    WriteSystemFiles(kTerrainData, "", {17, 17, 1, 1});
    ASSERT_TRUE(m_Store.LoadSystemCore(kGITestFolder, kTerrainData));
    m_SystemHashes[kInput] = kTerrainData;
    EnlightenSceneMapping mapping;
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 64;
    mapping.GetSystemAtlases().push_back(atlas);
    EnlightenSystemInformation system;
    system.inputSystemHash = kInput;
    system.radiositySystemHash = kTerrainData;
    system.atlasOffsetX = 4;
    mapping.GetSystems().push_back(system);
    EnlightenTerrainChunksInformation chunks;
    chunks.numChunksInX = chunks.numChunksInY = 2;
    mapping.GetTerrainChunks().push_back(chunks);

    AtlasTextureSets sets;
    AtlasOutputContext context{mapping, m_Store, sets};
    AtlasedSystem* kitSystem = GIKit::New<AtlasedSystem>(HashToGuid(kInput), nullptr, context);
    ASSERT_TRUE(kitSystem->CreateOutput(nullptr, 0));
    kitSystem->GetOutputData(0)[32 * 64 * 4 + 32 * 4] = 99;
    GIKitSystemsByData systems{{kTerrainData, kitSystem}};
    GIDebugTextureSources sources{mapping, m_Store, m_SystemHashes, systems};

    Texture2D* texture = CreateGIDebugTexture(sources, kInput, kGIDebugOutput0);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "Orvex GI textype:3 (33x33)");
    EXPECT_EQ(texture->GetUsageMode(), 2);
    EXPECT_EQ(texture->GetTextureData()->GetData()[(33 * 33 - 1) * 4], 99) << "the last texel of the read area";
    DeleteObject(texture);

    kitSystem->Release();
    AtlasTextureSet* set = sets.begin()->second;
    ReleaseAtlasTextureSet(*set);
    DeleteWithLabel(set, kMemGI);
}
