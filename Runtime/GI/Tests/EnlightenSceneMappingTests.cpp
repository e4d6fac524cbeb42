/*
 * Exercises EnlightenSceneMapping with small synthetic scenes and one hand-written byte stream.
 * The scenes are laid out so that the position of a renderer, system, atlas or terrain can be
 * worked out from the base ID, which lets the tests state exact indices before and after scenes
 * are appended and removed. Where renderers are written straight into the table, the renderer map
 * is rebuilt afterwards, because lookups by instance ID use it. The byte tests store the same
 * values in both byte orders and expect the same mapping from the matching reader.
 */
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/Serialize/BinaryObjectReader.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/SerializeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
// Keeps the low 16 bits of the ID, so the IDs used here, negative ones included, give distinct
// hashes: -2 becomes bytes FE FF. The fixed byte 8 keeps the hash of ID 0 from being all zeroes.
Hash128 SystemHash(int id)
{
    Hash128 hash;
    hash.bytes[0] = uint8_t(id);
    hash.bytes[1] = uint8_t(id >> 8);
    hash.bytes[8] = 0x5A;
    return hash;
}

// One scene's own mapping: systems of two renderers each, two systems per
// atlas, and one terrain whose chunks are all the systems. Renderer IDs and
// input hashes count up from base.
EnlightenSceneMapping MakeScene(int base, int systems)
{
    EnlightenSceneMapping scene;
    for (int s = 0; s < systems; ++s)
    {
        for (int r = 0; r < 2; ++r)
        {
            // With base 100, system 1 gets renderers 102 and 103, stored at indices 2 and 3.
            const InstanceID renderer = base + s * 2 + r;
            scene.GetRenderers().push_back({PPtr<Object>(renderer), Vector4f(1, 1, 0, 0), s, SystemHash(renderer)});
        }
        // Run starts (s * 2) and atlas indices (s / 2) never decrease from one system to the next,
        // an order that appending insists on. System 3 gets renderers 6 and 7 and atlas 1.
        scene.GetSystems().push_back({uint32_t(s * 2), 2, s / 2, s * 8, 0, SystemHash(base + s), SystemHash(-s)});
        // Only even systems open an atlas: systems 0 and 1 share atlas 0 and system 2 starts atlas
        // 1. An odd count leaves the last atlas with a single system.
        if (s % 2 == 0)
            scene.GetSystemAtlases().push_back({128, SystemHash(base + 50 + s), s});
    }
    scene.GetTerrainChunks().push_back({0, systems, 1});
    scene.RebuildRendererMap();
    return scene;
}

// Every stored index points at the record it names within the scene's runs.
void ExpectConsistent(const EnlightenSceneMapping& mapping)
{
    EXPECT_TRUE(mapping.HasValidIndices());
    const auto& systems = mapping.GetSystems();
    for (size_t s = 0; s < systems.size(); ++s)
    {
        // Each renderer in a system's run must name that system in return, which catches a removal
        // that moved one table but not the indices into it.
        for (uint32_t r = 0; r < systems[s].rendererSize; ++r)
            EXPECT_EQ(mapping.GetRenderers()[systems[s].rendererIndex + r].systemId, int32_t(s));
        // Only an upper bound, because two systems share an atlas: system 1 sits in an atlas whose
        // first system is 0.
        EXPECT_LE(mapping.GetSystemAtlases()[size_t(systems[s].atlasIndex)].firstSystemId, int32_t(s));
    }
}

// A mapping's bytes as a file stores them, written by hand, in either byte
// order: one renderer, one system, one atlas and one terrain.
class MappingBytes
{
public:
    explicit MappingBytes(bool bigEndian) : m_BigEndian(bigEndian) {}

    MappingBytes& Word(uint32_t value)
    {
        // The shifts run 24, 16, 8, 0 for big-endian and 0, 8, 16, 24 otherwise: 256 is written as
        // 00 00 01 00 or as 00 01 00 00.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (m_BigEndian ? 24 - 8 * i : 8 * i)));
        return *this;
    }
    MappingBytes& Float(float value)
    {
        uint32_t word;
        std::memcpy(&word, &value, sizeof(word));
        return Word(word);
    }
    // Hash bytes are single bytes: never swapped.
    MappingBytes& Hash(uint8_t first)
    {
        for (int i = 0; i < 16; ++i)
            bytes.push_back(uint8_t(first + i));
        return *this;
    }

    std::vector<uint8_t> bytes;

private:
    bool m_BigEndian;
};

std::vector<uint8_t> HandWrittenMapping(bool bigEndian)
{
    // Each table is preceded by its count, here 1, and the tables follow in the order the reader
    // consumes them. The hashes start at 0x10, 0x20, 0x30 and 0x40, so their 16-byte sequences
    // share no value and a hash read from the wrong place shows up.
    MappingBytes out(bigEndian);
    // Renderer: the instance ID, 8 bytes the in-memory form ignores, the
    // scale-offset, the system and the instance hash.
    out.Word(1).Word(77).Word(0xDEADBEEF).Word(0xDEADBEEF);
    out.Float(0.5f).Float(0.25f).Float(0.125f).Float(2.0f).Word(0).Hash(0x10);
    // System: renderer run, atlas, offsets, input and radiosity hashes.
    out.Word(1).Word(0).Word(1).Word(0).Word(8).Word(16).Hash(0x20).Hash(0x30);
    // Atlas: size, hash, first system.
    out.Word(1).Word(256).Hash(0x40).Word(0);
    // Terrain: first system, chunks in x and y.
    out.Word(1).Word(0).Word(1).Word(1);
    return out.bytes;
}

Hash128 CountingHash(uint8_t first)
{
    Hash128 hash;
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = uint8_t(first + i);
    return hash;
}

template<class Reader>
void ExpectHandWrittenMapping(const std::vector<uint8_t>& bytes)
{
    EnlightenSceneMapping mapping;
    // Consuming exactly the full size shows that no field was skipped and none was read with the
    // wrong width.
    EXPECT_EQ(ReadFromBytes<Reader>(bytes, mapping), bytes.size());
    ASSERT_EQ(mapping.GetRenderers().size(), 1u);
    ASSERT_EQ(mapping.GetSystems().size(), 1u);
    ASSERT_EQ(mapping.GetSystemAtlases().size(), 1u);
    ASSERT_EQ(mapping.GetTerrainChunks().size(), 1u);
    const EnlightenRendererInformation& renderer = mapping.GetRenderers()[0];
    EXPECT_EQ(renderer.renderer.GetInstanceID(), 77);
    EXPECT_EQ(renderer.dynamicLightmapSTInSystem, Vector4f(0.5f, 0.25f, 0.125f, 2.0f));
    EXPECT_EQ(renderer.instanceHash, CountingHash(0x10));
    const EnlightenSystemInformation& system = mapping.GetSystems()[0];
    EXPECT_EQ(system.rendererSize, 1u);
    EXPECT_EQ(system.atlasOffsetX, 8);
    EXPECT_EQ(system.atlasOffsetY, 16);
    EXPECT_EQ(system.inputSystemHash, CountingHash(0x20));
    EXPECT_EQ(system.radiositySystemHash, CountingHash(0x30));
    EXPECT_EQ(mapping.GetSystemAtlases()[0].atlasSize, 256);
    EXPECT_EQ(mapping.GetSystemAtlases()[0].atlasHash, CountingHash(0x40));
    EXPECT_EQ(mapping.GetTerrainChunks()[0].numChunksInY, 1);
    // The read rebuilt the renderer map.
    EXPECT_EQ(mapping.FindRendererInformation(77), &renderer);
    // Scene ranges are not among the stored bytes, so a freshly read mapping has none.
    EXPECT_TRUE(mapping.GetSceneRanges().empty());
}
} // namespace

TEST(EnlightenSceneMappingTest, HandWrittenBytesReadInBothByteOrders)
{
    // 4 counts + 48 + 52 + 24 + 12 bytes, no padding.
    ASSERT_EQ(HandWrittenMapping(false).size(), 16u + 48 + 52 + 24 + 12);
    ExpectHandWrittenMapping<BinaryObjectReader>(HandWrittenMapping(false));
    ExpectHandWrittenMapping<SwappedBinaryObjectReader>(HandWrittenMapping(true));
}

TEST(EnlightenSceneMappingTest, AnEmptyMappingAnswersNone)
{
    EnlightenSceneMapping mapping;
    Vector4f scaleOffset(7, 7, 7, 7);
    int first = -5;
    int x = -5;
    int y = -5;
    EXPECT_EQ(mapping.GetRendererInformationOfSystem(0), nullptr);
    EXPECT_EQ(mapping.GetRendererCountOfSystem(0), 0u);
    EXPECT_EQ(mapping.FindRendererInformation(3), nullptr);
    EXPECT_EQ(mapping.GetInputSystemHashOfRenderer(3), Hash128());
    EXPECT_EQ(mapping.FindSystemIndex(SystemHash(1)), -1);
    EXPECT_EQ(mapping.FindAtlas(SystemHash(1)), nullptr);
    EXPECT_FALSE(mapping.GetTerrainChunksOfRenderer(3, first, &x, &y));
    EXPECT_FALSE(mapping.GetTerrainChunkCounts(SystemHash(1), x, y));
    EXPECT_FALSE(mapping.GetTerrainChunkScaleOffset(3, SystemHash(1), scaleOffset));
    EXPECT_EQ(scaleOffset, Vector4f(7, 7, 7, 7));
    EXPECT_EQ(mapping.FindSceneRange(1), -1);
    // Starts with three elements to show that the call empties the array instead of leaving or
    // extending what it held.
    dynamic_array<Hash128> hashes(3);
    mapping.GetRadiositySystemHashes(hashes);
    EXPECT_TRUE(hashes.empty());
    mapping.ResetSceneRanges(4);
    EXPECT_TRUE(mapping.GetSceneRanges().empty());
}

TEST(EnlightenSceneMappingTest, LookupsFollowTheStoredIndices)
{
    EnlightenSceneMapping mapping = MakeScene(100, 3);
    mapping.ResetSceneRanges(9);
    ASSERT_EQ(mapping.GetSceneRanges().size(), 1u);
    EXPECT_EQ(mapping.GetSceneRanges()[0].count, 3);
    EXPECT_EQ(mapping.GetRendererInformationOfSystem(2), &mapping.GetRenderers()[4]);
    EXPECT_EQ(mapping.GetRendererInformationOfSystem(3), nullptr);
    EXPECT_EQ(mapping.GetRendererInformationOfSystem(-1), nullptr);
    EXPECT_EQ(mapping.GetRendererCountOfSystem(1), 2u);
    // 103 is 100 + 1 * 2 + 1, the second renderer of system 1, whose input hash is made from 100 +
    // 1.
    EXPECT_EQ(mapping.GetInputSystemHashOfRenderer(103), SystemHash(101));
    EXPECT_EQ(mapping.FindSystemIndex(SystemHash(102)), 2);
    EXPECT_EQ(mapping.FindAtlas(SystemHash(102)), &mapping.GetSystemAtlases()[1]);
    dynamic_array<Hash128> hashes;
    mapping.GetRadiositySystemHashes(hashes);
    ASSERT_EQ(hashes.size(), 3u);
    EXPECT_EQ(hashes[2], SystemHash(-2));
    int x = 0;
    int y = 0;
    EXPECT_TRUE(mapping.GetTerrainChunkCounts(SystemHash(100), x, y));
    EXPECT_EQ(x, 3);
    // 101 is the hash of a system inside the terrain but not of its first one, and does not
    // identify the terrain.
    EXPECT_FALSE(mapping.GetTerrainChunkCounts(SystemHash(101), x, y));

    // A record whose index points past its table is not followed.
    mapping.GetSystems()[1].rendererIndex = 6;
    mapping.GetSystems()[2].atlasIndex = 2;
    mapping.GetRenderers()[0].systemId = 3;
    mapping.RebuildRendererMap();
    EXPECT_EQ(mapping.GetRendererInformationOfSystem(1), nullptr);
    EXPECT_EQ(mapping.FindAtlas(SystemHash(102)), nullptr);
    EXPECT_EQ(mapping.GetInputSystemHashOfRenderer(100), Hash128());
}

TEST(EnlightenSceneMappingTest, TerrainChunksMapIntoTheTerrainsUVSpace)
{
    EnlightenSceneMapping mapping = MakeScene(100, 6);
    // Rearranges the same six systems from one row of six chunks into two rows of three.
    mapping.GetTerrainChunks()[0] = {0, 3, 2};
    int first = -1;
    int x = 0;
    int y = 0;
    EXPECT_TRUE(mapping.GetTerrainChunksOfRenderer(100, first, &x, &y));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 2);
    EXPECT_FALSE(mapping.GetTerrainChunksOfRenderer(102, first));
    Vector4f scaleOffset;
    EXPECT_TRUE(mapping.GetTerrainChunkScaleOffset(100, SystemHash(104), scaleOffset));
    // System 4 is column 4 % 3 = 1 and row 4 / 3 = 1 of the grid, and a chunk covers a third by a
    // half of the terrain's UV space.
    EXPECT_EQ(scaleOffset, Vector4f(1 / 3.0f, 1 / 2.0f, 1 / 3.0f, 1 / 2.0f));
    // Renderer 101 shares system 0 with renderer 100 but comes second in its run, and it does not
    // stand for the terrain.
    EXPECT_FALSE(mapping.GetTerrainChunkScaleOffset(101, SystemHash(104), scaleOffset));

    // Without a renderer of its own scale-offset the record's is used unchanged.
    const EnlightenRendererInformation record{PPtr<Object>(InstanceID(1)), Vector4f(0.5f, 0.25f, 0.1f, 0.2f), 0, {}};
    EXPECT_EQ(EnlightenSceneMapping::ComputeDynamicLightmapST(nullptr, record), record.dynamicLightmapSTInSystem);
    const Vector4f own(2, 4, 0.5f, 0.25f);
    // The result undoes the renderer's own scale-offset and then applies the record's. For u, the
    // own transform followed by the mapped one is (2u + 0.5) * 0.25 - 0.025 = 0.5u + 0.1, which is
    // the record's scale and offset.
    const Vector4f mapped = EnlightenSceneMapping::ComputeDynamicLightmapST(&own, record);
    EXPECT_FLOAT_EQ(mapped.x, 0.25f);
    EXPECT_FLOAT_EQ(mapped.y, 0.0625f);
    EXPECT_FLOAT_EQ(mapped.z, 0.1f - 0.5f * 0.5f / 2);
    EXPECT_FLOAT_EQ(mapped.w, 0.2f - 0.25f * 0.25f / 4);
}

TEST(EnlightenSceneMappingTest, RemovingAMiddleSceneKeepsTheLaterScenesConsistent)
{
    EnlightenSceneMapping mapping;
    mapping.AppendSceneMapping(1, MakeScene(100, 2));
    mapping.AppendSceneMapping(2, MakeScene(200, 3));
    mapping.AppendSceneMapping(3, MakeScene(300, 2));
    ExpectConsistent(mapping);
    ASSERT_EQ(mapping.GetSystems().size(), 7u);
    EXPECT_EQ(mapping.GetSystemAtlases().size(), 4u);
    // The three scenes hold 4, 6 and 4 renderers, so 301, the second one of the last scene, is at
    // 4 + 6 + 1 = 11. Removing the middle scene later brings it to 11 - 6 = 5.
    EXPECT_EQ(mapping.FindRendererInformation(301), &mapping.GetRenderers()[11]);
    EXPECT_EQ(mapping.GetSceneRanges()[2].firstIndex, 5);

    // The middle scene's atlases are 1 and 2: those after them move down by 2.
    const IndexShift atlases = mapping.RemoveSceneRange(mapping.FindSceneRange(2));
    EXPECT_EQ(atlases.firstIndex, 3u);
    EXPECT_EQ(atlases.shift, -2);
    ExpectConsistent(mapping);
    ASSERT_EQ(mapping.GetSystems().size(), 4u);
    ASSERT_EQ(mapping.GetRenderers().size(), 8u);
    ASSERT_EQ(mapping.GetSystemAtlases().size(), 2u);
    // Three systems went, so the last scene's first system moved from 5 to 2, and the atlas has to
    // follow it.
    EXPECT_EQ(mapping.GetSystemAtlases()[1].firstSystemId, 2);
    EXPECT_EQ(mapping.FindRendererInformation(301), &mapping.GetRenderers()[5]);
    EXPECT_EQ(mapping.FindRendererInformation(201), nullptr);
    EXPECT_EQ(mapping.FindSystemIndex(SystemHash(301)), 3);
    EXPECT_EQ(mapping.GetSceneRanges()[1].firstIndex, 2);
    // The middle scene's terrain went; the last one's moved down.
    ASSERT_EQ(mapping.GetTerrainChunks().size(), 2u);
    EXPECT_EQ(mapping.GetTerrainChunks()[1].firstSystemId, 2);
    Vector4f scaleOffset;
    // System 301 is the second chunk of a 2 by 1 terrain: half the width, the full height, and an
    // offset of a half in u. The lookup works only if the terrain's first system was shifted along
    // with the systems.
    EXPECT_TRUE(mapping.GetTerrainChunkScaleOffset(300, SystemHash(301), scaleOffset));
    EXPECT_EQ(scaleOffset, Vector4f(0.5f, 1, 0.5f, 0));

    // The last range leaves nothing behind it to shift.
    const IndexShift last = mapping.RemoveSceneRange(mapping.FindSceneRange(3));
    // The largest uint32_t, which no index in these tables reaches, so applying this shift moves
    // nothing.
    EXPECT_EQ(last.firstIndex, 0xFFFFFFFFu);
    EXPECT_EQ(last.shift, 0);
    ExpectConsistent(mapping);
    EXPECT_EQ(mapping.GetSystems().size(), 2u);
    EXPECT_EQ(mapping.GetTerrainChunks().size(), 1u);
}

TEST(EnlightenSceneMappingTest, EmptyOrInconsistentMappingsAreNotAppended)
{
    EnlightenSceneMapping mapping = MakeScene(100, 2);
    EnlightenSceneMapping broken = MakeScene(200, 2);
    broken.GetSystems()[1].atlasIndex = 5;
    LogCapture console;
    mapping.AppendSceneMapping(2, broken);
    EXPECT_TRUE(console.Contains("The GI scene mapping refers past its own records"));
    EXPECT_EQ(mapping.GetSystems().size(), 2u);
    EXPECT_EQ(mapping.FindSceneRange(2), -1);

    // Systems whose runs go backwards, each index in range: removing their
    // scene would cut a run of negative length.
    for (const bool atlases : {false, true})
    {
        // Four systems give renderer runs at 0, 2, 4, 6 and atlases 0, 0, 1, 1. Swapping the first
        // and last system's value keeps each index in range and breaks only the order.
        EnlightenSceneMapping backwards = MakeScene(300, 4);
        if (atlases)
            std::swap(backwards.GetSystems()[0].atlasIndex, backwards.GetSystems()[3].atlasIndex);
        else
            std::swap(backwards.GetSystems()[0].rendererIndex, backwards.GetSystems()[3].rendererIndex);
        EXPECT_FALSE(backwards.HasValidIndices()) << atlases;
        mapping.AppendSceneMapping(4, backwards);
        EXPECT_EQ(mapping.FindSceneRange(4), -1) << atlases;
    }

    // A scene without systems gets no range, so that every range has a system to remove.
    mapping.AppendSceneMapping(3, EnlightenSceneMapping());
    EXPECT_EQ(mapping.FindSceneRange(3), -1);
}
