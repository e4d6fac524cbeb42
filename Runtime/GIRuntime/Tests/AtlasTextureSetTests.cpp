/*
 * Checks how systems share the textures of an atlas, first through AcquireAtlasOutput and then
 * through AtlasedSystem objects. The fixture describes systems in a mapping, writes their files
 * and keeps the store and the atlas sets; a test adds systems, loads the cores where normals are
 * needed, and acquires outputs. The checks follow the use count, the byte offsets into the shared
 * pixels, the dirty flags and the lifetime of the textures, along with systems that have no valid
 * place in an atlas.
 */
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GIRuntime/AtlasTextureSet.h"
#include "Runtime/GIRuntime/AtlasedSystem.h"
#include "Runtime/GIRuntime/RadiosityDataManager.h"
#include "Runtime/GIRuntime/Tests/GIDataTestSupport.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "TestSupport/LogCapture.h"

namespace
{
constexpr int kAtlasSize = 16;

// A mapping of one 16 x 16 atlas with the systems added to it; the store
// holds the systems' cores with 2 x 2 outputs and normal textures of their
// own colour.
class AtlasTextureSetTest : public GIDataFilesTest
{
protected:
    void SetUp() override
    {
        GIDataFilesTest::SetUp();
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = kAtlasSize;
        atlas.atlasHash = MakeHash(0xa7);
        m_Mapping.GetSystemAtlases().push_back(atlas);
    }
    void TearDown() override
    {
        for (auto& [hash, set] : m_Sets)
        {
            // ReleaseAtlasTextureSet refuses a set in use, and tests may end with uses still
            // counted.
            set->useCount = 0;
            ReleaseAtlasTextureSet(*set);
            DeleteWithLabel(set, kMemGI);
        }
        GIDataFilesTest::TearDown();
    }

    // Lists the system in the mapping and writes its files under the radiosity hash. The input
    // hash is returned because outputs are acquired by it. LoadCores covers just the systems added
    // before it is called.
    Hash128 AddSystem(uint8_t id, int x, int y)
    {
        EnlightenSystemInformation system;
        system.inputSystemHash = MakeHash(id, 0x01);
        system.radiositySystemHash = MakeHash(id, 0x02);
        system.atlasOffsetX = x;
        system.atlasOffsetY = y;
        m_Mapping.GetSystems().push_back(system);
        WriteSystemFiles(system.radiositySystemHash, "", {2, 2, 2, id});
        m_Loaded.push_back(system.radiositySystemHash);
        return system.inputSystemHash;
    }

    // The systems' cores with 2 x 2 outputs and normal textures.
    void LoadCores()
    {
        for (const Hash128& hash : m_Loaded)
            ASSERT_TRUE(m_Store.LoadSystemCore(kGITestFolder, hash));
    }

    uint8_t* Acquire(const Hash128& system, int output, AtlasTextureSet*& place)
    {
        return AcquireAtlasOutput(m_Mapping, m_Store, m_Sets, system, place, output);
    }

    Texture2D* TextureIn(const AtlasTextureSet& set, int slot)
    {
        return static_cast<Texture2D*>(PPtrToObject(set.textures[slot]));
    }

    EnlightenSceneMapping m_Mapping;
    RadiosityDataManager m_Store;
    AtlasTextureSets m_Sets;
    std::vector<Hash128> m_Loaded;
};
} // namespace

TEST_F(AtlasTextureSetTest, SystemsOfOneAtlasShareItsSetAndWriteAtTheirOffsets)
{
    // No cores are loaded in this test, so output 0 must work without them.
    Hash128 first = AddSystem(1, 0, 0);
    Hash128 second = AddSystem(2, 4, 3);
    AtlasTextureSet* firstPlace = nullptr;
    AtlasTextureSet* secondPlace = nullptr;
    uint8_t* firstTexels = Acquire(first, 0, firstPlace);
    uint8_t* secondTexels = Acquire(second, 0, secondPlace);
    ASSERT_NE(firstTexels, nullptr);
    ASSERT_EQ(firstPlace, secondPlace);
    EXPECT_EQ(firstPlace->useCount.load(), 2);
    EXPECT_EQ(m_Sets.size(), 1u);
    // The second system starts 3 rows of 64 bytes and 4 texels of 4 bytes further on: 192 + 16 =
    // 208.
    EXPECT_EQ(secondTexels - firstTexels, 3 * kAtlasSize * 4 + 4 * 4);
    EXPECT_EQ(GetAtlasRowBytes(m_Mapping, second), kAtlasSize * 4);

    Texture2D* rgbm = TextureIn(*firstPlace, AtlasTextureSet::kSlotOutput);
    ASSERT_NE(rgbm, nullptr);
    EXPECT_STREQ(rgbm->GetName(), "Orvex GI SystemTex RGBM");
    EXPECT_EQ(rgbm->GetUsageMode(), 2);
    EXPECT_EQ(rgbm->GetHideFlags(), kGITextureHideFlags);
    EXPECT_EQ(rgbm->GetTextureData()->GetData(), firstTexels);
    EXPECT_TRUE(firstPlace->dirty[AtlasTextureSet::kSlotOutput]);
    EXPECT_EQ(firstPlace->textures[AtlasTextureSet::kSlotSecondOutput], 0) << "output 1 was not asked for";
}

// The shared texture is made for the first system, yet the second must still add its own normals
// to it.
TEST_F(AtlasTextureSetTest, SecondOutputCopiesEachSystemsNormalsIntoTheDirectionalityTexture)
{
    Hash128 first = AddSystem(1, 0, 0);
    Hash128 second = AddSystem(2, 10, 5);
    LoadCores();
    AtlasTextureSet* place = nullptr;
    ASSERT_NE(Acquire(first, 1, place), nullptr);
    InstanceID directionality = place->textures[AtlasTextureSet::kSlotDirectionality];
    ASSERT_NE(Acquire(second, 1, place), nullptr);
    EXPECT_EQ(place->textures[AtlasTextureSet::kSlotDirectionality], directionality) << "slot 2 already existed";

    Texture2D* texture = TextureIn(*place, AtlasTextureSet::kSlotDirectionality);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "Orvex GI SystemTex Directionality");
    const uint8_t* texels = texture->GetTextureData()->GetData();
    // Reads the first byte of a texel, which holds the id of the system whose normals were copied
    // there.
    auto texel = [&](int x, int y) { return texels[(y * kAtlasSize + x) * 4]; };
    // The first system fills columns and rows 0 to 1, the second columns 10 to 11 and rows 5 to 6;
    // the zeros checked lie one column past each.
    EXPECT_EQ(texel(1, 1), 1);
    EXPECT_EQ(texel(11, 6), 2) << "the second system's normals at its own rectangle";
    EXPECT_EQ(texel(12, 6), 0);
    EXPECT_EQ(texel(2, 0), 0);
}

TEST_F(AtlasTextureSetTest, SystemsOutsideTheirAtlasGetNoOutput)
{
    Hash128 unmapped = MakeHash(0x99);
    Hash128 pastTheEdge = AddSystem(3, kAtlasSize, 0);
    // Column 15 is inside the atlas, but normals 2 texels wide would end at 17, past 16; asking
    // for output 1 is what brings them in.
    Hash128 normalsPastTheEdge = AddSystem(4, kAtlasSize - 1, 0);
    Hash128 negative = AddSystem(5, 0, -1);
    LoadCores();
    for (const Hash128& system : {unmapped, pastTheEdge, negative, normalsPastTheEdge})
    {
        // Starts as some non-null address, so the null found afterwards must have been written by
        // the call.
        AtlasTextureSet* place = reinterpret_cast<AtlasTextureSet*>(this);
        EXPECT_EQ(Acquire(system, 1, place), nullptr);
        EXPECT_EQ(place, nullptr);
    }
    EXPECT_TRUE(m_Sets.empty()) << "no use was counted";
    EXPECT_EQ(GetAtlasRowBytes(m_Mapping, unmapped), 0);
}

TEST_F(AtlasTextureSetTest, SetsInUseAreNotReleased)
{
    Hash128 system = AddSystem(1, 0, 0);
    LoadCores();
    AtlasTextureSet* place = nullptr;
    ASSERT_NE(Acquire(system, 0, place), nullptr);
    // Output 1 brings two textures, its own and the directionality, so both calls together fill
    // the three slots.
    ASSERT_NE(Acquire(system, 1, place), nullptr);
    // Copied so that the checks after a release do not depend on what it leaves in the slots.
    const std::vector<InstanceID> textures(std::begin(place->textures), std::end(place->textures));
    // Set by hand to show that a single use is enough for a refusal.
    place->useCount = 1;
    {
        LogCapture log;
        ReleaseAtlasTextureSet(*place);
        EXPECT_EQ(log.Count("Attempting to release atlas texture that is in use. Cannot release texture."), 1);
    }
    for (InstanceID texture : textures)
        EXPECT_NE(PPtrToObject(texture), nullptr) << "all three textures stay";

    place->useCount = 0;
    ReleaseAtlasTextureSet(*place);
    for (InstanceID texture : textures)
        EXPECT_EQ(PPtrToObject(texture), nullptr);

    place->useCount = 1;
    ASSERT_NE(Acquire(system, 0, place), nullptr) << "a destroyed texture is made again";
    EXPECT_NE(PPtrToObject(place->textures[AtlasTextureSet::kSlotOutput]), nullptr);
}

TEST_F(AtlasTextureSetTest, AtlasedSystemsWriteIntoTheirAtlasAndGiveTheirUsesBack)
{
    Hash128 first = AddSystem(1, 0, 0);
    Hash128 second = AddSystem(2, 8, 8);
    LoadCores();
    AtlasOutputContext context{m_Mapping, m_Store, m_Sets};
    AtlasedSystem* system = GIKit::New<AtlasedSystem>("AtlasedSystem", 8, HashToGuid(first), nullptr, context);
    AtlasedSystem* other = GIKit::New<AtlasedSystem>("AtlasedSystem", 8, HashToGuid(second), nullptr, context);
    ASSERT_TRUE(system && other);
    for (int output = 0; output < GIKit::CpuSystem::kOutputCount; ++output)
        ASSERT_TRUE(system->CreateOutput(nullptr, output)) << output;
    ASSERT_TRUE(other->CreateOutput(nullptr, 0));
    ASSERT_TRUE(other->CreateOutput(nullptr, 1));
    AtlasTextureSet& set = *system->GetAtlasTextureSet();
    // One use per created output: five from the first system and two from the other.
    EXPECT_EQ(set.useCount.load(), 7);
    EXPECT_EQ(system->GetOutputRowBytes(3), kAtlasSize * 4);
    EXPECT_NE(system->GetOutputData(1), system->GetOutputData(0)) << "output 1 has a texture of its own";
    EXPECT_EQ(system->GetOutputData(4), system->GetOutputData(0)) << "outputs 2 to 4 share output 0's";
    EXPECT_EQ(other->GetOutputData(0) - system->GetOutputData(0), (8 * kAtlasSize + 8) * 4);

    // Creating the outputs marked slots dirty, so the flags are cleared to see what a commit sets.
    set.dirty[AtlasTextureSet::kSlotOutput] = set.dirty[AtlasTextureSet::kSlotSecondOutput] = false;
    // Output 3 writes into output 0's texture, so the commit must mark that slot and leave output
    // 1's alone.
    system->SetOutputUpdated(3, true);
    EXPECT_FALSE(system->IsIdle());
    system->CommitUpdatedOutputs();
    EXPECT_TRUE(set.dirty[AtlasTextureSet::kSlotOutput]);
    EXPECT_FALSE(set.dirty[AtlasTextureSet::kSlotSecondOutput]);
    EXPECT_TRUE(system->IsIdle());
    system->SetOutputUpdated(1, true);
    system->CommitUpdatedOutputs();
    EXPECT_TRUE(set.dirty[AtlasTextureSet::kSlotSecondOutput]);

    // Stands for the same system as `other`, but creates no output and so takes no use.
    AtlasedSystem* unused = GIKit::New<AtlasedSystem>("AtlasedSystem", 8, HashToGuid(second), nullptr, context);
    unused->Release();
    EXPECT_EQ(set.useCount.load(), 7) << "a system without outputs gives nothing back";
    // Its five uses go back, 7 - 5 = 2. The set must outlive both systems, as its count is read
    // after the last release.
    system->Release();
    EXPECT_EQ(set.useCount.load(), 2);
    other->Release();
    EXPECT_EQ(set.useCount.load(), 0) << "outputs 0 and 1 gave back two uses";
}

TEST_F(AtlasTextureSetTest, AtlasedSystemsWithoutAnAtlasWriteNowhere)
{
    AtlasOutputContext context{m_Mapping, m_Store, m_Sets};
    // The mapping is empty, so no system has this GUID. Marking and committing an output must
    // still work with no set to mark.
    AtlasedSystem* system = GIKit::New<AtlasedSystem>("AtlasedSystem", 8, GIKit::Guid{5, 5}, nullptr, context);
    EXPECT_FALSE(system->CreateOutput(nullptr, 0));
    EXPECT_EQ(system->GetOutputData(0), nullptr);
    EXPECT_EQ(system->GetOutputRowBytes(0), 0);
    system->SetOutputUpdated(0, true);
    system->CommitUpdatedOutputs();
    EXPECT_EQ(system->GetAtlasTextureSet(), nullptr);
    system->Release();
    EXPECT_TRUE(m_Sets.empty());
}
