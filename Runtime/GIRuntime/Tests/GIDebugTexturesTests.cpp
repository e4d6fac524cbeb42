/*
 * Checks the textures that show a system's GI data: their size, hash, texels, format and filter,
 * and the cases that give no texture. The fixture writes a system's files into the memory file
 * system, loads them into the data manager and maps the kit's input hash to the data hash, the
 * step by which later lookups find the data. Outputs also need an atlased system, and input
 * lighting needs an update manager that has run; albedo and emission images come from the data
 * manager alone.
 */
#include "Platform/GI/GIKitUpdateManager.h"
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
    // Makes value-initialized points, all zero, for tests where just their number counts.
    void Load(int32_t points) { Load(std::vector<GIKit::InputWorkspaceDebugPoint>(size_t(points))); }
    // The kit knows the system by its input system hash.
    void Load(const std::vector<GIKit::InputWorkspaceDebugPoint>& points)
    {
        // WriteSystemFiles writes a complete system whose workspace has a single point. The
        // workspace file is then written again with the caller's points, while the core keeps its
        // 8 x 6 output. The kit's hash and the file hash differ on purpose, so that mixing them up
        // makes a lookup fail.
        GISystemFileShape shape;
        shape.kitGuid = kInput;
        WriteSystemFiles(kData, "", shape);
        std::vector<GIDataBlockSource> blocks(6, {1, 5, {}});
        blocks[0].payload = EncodeInputPoints(points);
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

    GIDebugTextureSources Sources(GIKit::UpdateManager* updateManager = nullptr)
    {
        return {m_Mapping, m_Store, m_SystemHashes, m_Systems, updateManager};
    }

    const Hash128 kInput = MakeHash(0xd1);
    const Hash128 kData = MakeHash(0xd2);
    RadiosityDataManager m_Store;
    GISystemHashes m_SystemHashes;
    EnlightenSceneMapping m_Mapping;
    GIKitSystemsByData m_Systems;
};
} // namespace

// The sizes have three sources: the number of input points, the output size in the system core,
// and the albedo image. Ten points give 3 x 4 = 12 texels, two more than needed. Albedo has no
// size until its image has been asked for, and afterwards emission has one too.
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
    // Byte 5 is the second byte of the second texel, at four bytes a texel, and has to arrive at
    // the same index in the copy.
    albedo[5] = 77;
    ASSERT_TRUE(Size(kGIDebugEmission, width, height));
    EXPECT_EQ(width * height, 12);
    std::vector<uint8_t> texels(12 * 4, 0xff);
    ASSERT_TRUE(FillGIDebugTexels(Sources(), kInput, kGIDebugAlbedo, texels.data(), 12));
    EXPECT_EQ(texels[5], 77);
    // The last argument counts texels, not bytes: the image has 12, so 11 is refused as a whole
    // instead of being filled in part.
    EXPECT_FALSE(FillGIDebugTexels(Sources(), kInput, kGIDebugAlbedo, texels.data(), 11)) << "a destination too small";
    EXPECT_EQ(FindSystemDataHash(m_SystemHashes, MakeHash(0x01)), Hash128()) << "a system the kit was not given";
}

TEST_F(GIDebugTexturesTest, InputPointsCountedPastTheirBlockGiveNoTexture)
{
    Load(0);
    int width = 0, height = 0;
    EXPECT_FALSE(Size(kGIDebugInputLightingPoints, width, height));
    GIKit::InputWorkspace workspace;
    // The block says it holds two points but is just these 8 bytes long, with no room for their
    // positions and normals. The count has to be checked against the block size, and -1 tells a
    // bad block from one with no points.
    int32_t claimed[2] = {2, 0};
    workspace.blocks[0] = {claimed, int32_t(sizeof(claimed)), 1, 5};
    EXPECT_EQ(GIKit::GetNumberOfPointsInInputWorkspace(&workspace), -1);
    EXPECT_EQ(GetNumberOfInputPoints(m_Store, m_SystemHashes, MakeHash(0x01)), -1) << "a system the kit was not given";
}

// The first counter belongs to albedo and the second to the outputs. Raising the other counter
// leaves the hash as it was, so a change of one kind of image does not make the textures of the
// other look outdated. The system's hash counts as well.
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
    // Six faces of 8 x 8 texels at 4 bytes are 1536 bytes, which leaves no room for smaller mip
    // levels.
    EXPECT_EQ(data.GetDataSize(), 6u * 8 * 8 * 4);
    EXPECT_TRUE(std::all_of(data.GetData(), data.GetData() + data.GetDataSize(), [](uint8_t b) { return b == 0; }));
    DeleteObject(cubemap);
}

// The map of kit systems stays empty here: albedo is read from the data manager and does not need
// it, while output 0 gives null without it. Types 0, 5 and 6 give null as well.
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
    // Texel 11 is the last of the 4 x 3 image, so finding its value in the texture shows that the
    // copy reaches the end.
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

// The images of emission and output 0 are RGBM; the others are plain and
// stored in gamma space; only the outputs are filtered.
TEST_F(GIDebugTexturesTest, DebugTexturesTakeTheEncodingColourSpaceAndFilterOfTheirType)
{
    Load(1);
    EnlightenSceneMapping mapping;
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 16;
    mapping.GetSystemAtlases().push_back(atlas);
    EnlightenSystemInformation system;
    system.inputSystemHash = kInput;
    system.radiositySystemHash = kData;
    mapping.GetSystems().push_back(system);
    RadiosityData& data = *m_Store.FindSystemData(kData);
    // Asking for the two images brings them into being; until then their debug textures would be
    // null.
    ASSERT_NE(RadiosityDataManager::GetAlbedoTextureData(data), nullptr);
    ASSERT_NE(RadiosityDataManager::GetEmissiveTextureData(data), nullptr);
    AtlasTextureSets sets;
    AtlasOutputContext context{mapping, m_Store, sets};
    AtlasedSystem* kitSystem = GIKit::New<AtlasedSystem>("AtlasedSystem", 8, HashToGuid(kInput), nullptr, context);
    ASSERT_TRUE(kitSystem->CreateOutput(nullptr, 0));
    ASSERT_TRUE(kitSystem->CreateOutput(nullptr, 1));
    GIKitSystemsByData systems{{kData, kitSystem}};
    GIDebugTextureSources sources{mapping, m_Store, m_SystemHashes, systems};

    struct Case
    {
        int type;
        int lightmapFormat;
        int colorSpace;
        int filterMode;
    };
    for (const Case& c : {Case{kGIDebugAlbedo, 0, 1, 0}, Case{kGIDebugEmission, 2, 0, 0},
                          Case{kGIDebugOutput0, 2, 0, 1}, Case{kGIDebugOutput1, 0, 1, 1}})
    {
        Texture2D* texture = CreateGIDebugTexture(sources, kInput, c.type);
        ASSERT_NE(texture, nullptr) << c.type;
        EXPECT_EQ(texture->GetUsageMode(), c.lightmapFormat) << c.type;
        EXPECT_EQ(texture->GetStoredColorSpace(), c.colorSpace) << c.type;
        EXPECT_EQ(texture->GetSettings().m_FilterMode, c.filterMode) << c.type;
        EXPECT_EQ(texture->GetHideFlags(), kGITextureHideFlags) << c.type;
        DeleteObject(texture);
    }

    // The map holds plain pointers to the texture sets that creating the outputs put there, so
    // after the kit system is released the test has to empty and delete them itself.
    kitSystem->Release();
    for (auto& [hash, set] : sets)
    {
        ReleaseAtlasTextureSet(*set);
        DeleteWithLabel(set, kMemGI);
    }
}

// Neighbouring chunks of a split terrain share their border texels, so two chunks of 17 texels
// cover 17 + 17 - 1 = 33 on an axis, not 34. The system sits 4 texels into a 64 texel atlas, so a
// read from the wrong corner or with the wrong row length would miss the marked texel.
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
    AtlasedSystem* kitSystem = GIKit::New<AtlasedSystem>("AtlasedSystem", 8, HashToGuid(kInput), nullptr, context);
    ASSERT_TRUE(kitSystem->CreateOutput(nullptr, 0));
    // Marks row 32, column 32, the last texel of the 33 x 33 area. Rows are 64 texels apart, as in
    // the atlas, and the offset of 4 is not added, because the pointer already starts where the
    // read area starts. In the packed texture the same texel is number 33 x 33 - 1 = 1088.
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

namespace
{
// Ten input points in a kit without worker threads, lit from above by a
// light brighter than white in red and negative in blue.
class GIInputLightingPointsTest : public GIDebugTexturesTest
{
protected:
    void SetUp() override
    {
        GIDebugTexturesTest::SetUp();
        // All ten points face down, away from the light, until the first two are replaced. Point 0
        // faces straight up, and the normal of point 1 has length 1 and a cosine of 0.8 to the
        // light.
        std::vector<GIKit::InputWorkspaceDebugPoint> points(10, {{}, {0, -1, 0}});
        points[0] = {{1, 2, 3}, {0, 1, 0}};
        points[1] = {{4, 5, 6}, {0.6f, 0.8f, 0}};
        Load(points);
        EnlightenSystemInformation system;
        system.inputSystemHash = kInput;
        system.radiositySystemHash = kData;
        m_Mapping.GetSystems().push_back(system);
        m_Manager = GIKit::New<GIKit::UpdateManager>("UpdateManager", 16, GIKit::UpdateManagerProperties());
        RadiosityData& data = *m_Store.FindSystemData(kData);
        ASSERT_TRUE(m_Manager->AddSystem(m_Manager->CreateSystem(data.systemCore, data.inputWorkspace, nullptr, 0)));
        GIKit::InputLight light;
        light.type = GIKit::kDirectionalInputLight;
        light.enabled = 1;
        // The direction is the way the light travels, so -1 on y shines down onto points that face
        // up.
        light.direction[1] = -1.0f;
        light.color[0] = 2.0f;
        light.color[1] = 0.5f;
        light.color[2] = -1.0f;
        m_Manager->AddOrUpdateLight({1, 0}, light, {});
        // The system and the light are both added before this update, so that the tests find the
        // points already lit.
        m_Manager->Update();
    }
    // The manager was given pointers into the data that m_Store holds. It is released here, while
    // the store, a member of the fixture, still exists.
    void TearDown() override
    {
        if (m_Manager != nullptr)
            m_Manager->Release();
        GIDebugTexturesTest::TearDown();
    }

    GIKit::UpdateManager* m_Manager = nullptr;
};
} // namespace

// The colours are the kit's own values, neither clamped nor rounded: red stays 2 and blue stays
// -1. Point 1 gets 2 x 0.8 = 1.6 in red. A request that fails leaves the list empty.
TEST_F(GIInputLightingPointsTest, DebugPointsCarryTheKitsLightingOfEachPoint)
{
    std::vector<GIInputLightingDebugPoint> points;
    ASSERT_TRUE(GetInputLightingDebugPoints(Sources(m_Manager), kInput, points));
    ASSERT_EQ(points.size(), 10u);
    EXPECT_EQ(points[0].color, ColorRGBAf(2.0f, 0.5f, -1.0f, 1.0f));
    EXPECT_EQ(points[0].point.position[1], 2.0f);
    EXPECT_NEAR(points[1].color.r, 1.6f, 1e-5f) << "lit by the cosine of its normal";
    EXPECT_EQ(points[1].point.position[0], 4.0f);
    EXPECT_EQ(points[9].color, ColorRGBAf(0, 0, 0, 1.0f)) << "facing away from the light";

    std::vector<GIInputLightingDebugPoint> none;
    EXPECT_FALSE(GetInputLightingDebugPoints(Sources(), kInput, none)) << "no update manager";
    EXPECT_FALSE(GetInputLightingDebugPoints(Sources(m_Manager), MakeHash(0x01), none)) << "no such system";
    // A second input hash for the same data gets past the data lookup, so the failure below comes
    // from the kit, which does not know a system by that hash.
    m_SystemHashes[MakeHash(0x02)] = kData;
    EXPECT_FALSE(GetInputLightingDebugPoints(Sources(m_Manager), MakeHash(0x02), none)) << "not in the kit";
    EXPECT_TRUE(none.empty());
}

TEST_F(GIInputLightingPointsTest, InputLightingTexelsAreClampedRoundedOpaqueThenZero)
{
    // The fill value is neither 0 nor 255, so a texel left unwritten would show, including the two
    // past the ten points.
    std::vector<uint8_t> texels(12 * 4, 0xee);
    ASSERT_TRUE(FillGIDebugTexels(Sources(m_Manager), kInput, kGIDebugInputLightingPoints, texels.data(), 12));
    const std::vector<uint8_t> expected[] = {
        {255, 128, 0, 255}, // clamped to 1 and 0; 0.5 x 255 + 0.5 truncates to 128
        {255, 102, 0, 255}, // 0.4 x 255 = 102
        {0, 0, 0, 255},     // an unlit point is opaque black
    };
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(std::vector<uint8_t>(texels.begin() + i * 4, texels.begin() + i * 4 + 4), expected[i]) << i;
    EXPECT_EQ(std::vector<uint8_t>(texels.begin() + 40, texels.end()), std::vector<uint8_t>(8, 0))
        << "the texels past the ten points are zero";

    // Unlike albedo, input lighting accepts a destination smaller than the image and fills what
    // fits. Texel 4, in bytes 16 to 19, is the last one and holds an unlit point: black with alpha
    // 255.
    std::vector<uint8_t> few(5 * 4, 0xee);
    ASSERT_TRUE(FillGIDebugTexels(Sources(m_Manager), kInput, kGIDebugInputLightingPoints, few.data(), 5))
        << "points past the destination are left out";
    EXPECT_EQ(few[16], 0);
    EXPECT_EQ(few[19], 255);
}

TEST_F(GIInputLightingPointsTest, InputLightingTextureNeedsTheSystemInTheKit)
{
    Texture2D* texture = CreateGIDebugTexture(Sources(m_Manager), kInput, kGIDebugInputLightingPoints);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "Orvex GI textype:7 (3x4)");
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 0);
    EXPECT_EQ(texture->GetTextureData()->GetData()[0], 255);
    // The alpha of the twelfth texel is 0 because there are ten points, while an unlit point would
    // have 255 there.
    EXPECT_EQ(texture->GetTextureData()->GetData()[11 * 4 + 3], 0);
    DeleteObject(texture);

    EXPECT_EQ(CreateGIDebugTexture(Sources(m_Manager), MakeHash(0x01), kGIDebugInputLightingPoints), nullptr)
        << "a missing system";
    EXPECT_EQ(CreateGIDebugTexture(Sources(), kInput, kGIDebugInputLightingPoints), nullptr) << "no kit";
}
