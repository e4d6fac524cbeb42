/*
 * Checks the path of a RealtimeGI block from text to scene mapping. Block() wraps lines of text as
 * a component description, ParseRealtimeGI turns that into atlases, systems, points and probes,
 * and AddRealtimeGIToMapping appends the result to a mapping that may already hold records. The
 * entries depend on their order: a system belongs to the atlas before it and a point to the system
 * before it, so the refused cases are mostly entries out of place or badly formed.
 */
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Tools/DataBuilder/RealtimeGIText.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
ComponentDescription Block(const std::vector<const char*>& lines)
{
    ComponentDescription block{kRealtimeGIBlockName, {}, "Scenes/Lit.scene", 3};
    int line = 4;
    for (const char* text : lines)
        block.fields.push_back({text, "Scenes/Lit.scene", line++});
    return block;
}
} // namespace

TEST(RealtimeGITextTests, SystemsLieInTheirAtlasWithTheirPointsAndRenderer)
{
    RealtimeGIDescription gi;
    std::string error;
    ASSERT_TRUE(ParseRealtimeGI(
        Block({"atlas 16", "system 8 at 0 0", "point 1 2 3 normal 0 0 -1", "point 4 5 6 normal 0 1 0", "atlas 4",
               "system 4 at 0 0 renderer Room/Floor Tile", "point 0 0 0 normal 1 0 0", "probe 0 1 -2", "probe 3 4 5"}),
        "Scenes/Lit.scene", gi, error))
        << error;
    ASSERT_EQ(gi.atlases.size(), 2u);
    ASSERT_EQ(gi.systems.size(), 2u);
    ASSERT_EQ(gi.systems[0].points.size(), 2u);
    EXPECT_EQ(gi.systems[0].points[1].position[2], 6.0f);
    EXPECT_EQ(gi.systems[0].points[0].normal[2], -1.0f);
    ASSERT_EQ(gi.systems[1].points.size(), 1u);
    // The system follows the second "atlas" line, so it carries index 1, counted within this
    // description only.
    EXPECT_EQ(gi.systems[1].atlas, 1);
    // The path runs to the end of the line, so an object name may contain a blank.
    EXPECT_EQ(gi.systems[1].rendererPath, "Room/Floor Tile");
    ASSERT_EQ(gi.probes.size(), 2u);
    EXPECT_EQ(gi.probes[0].position[2], -2.0f);
    EXPECT_NE(gi.systems[0].inputSystemHash, gi.systems[1].inputSystemHash);
    EXPECT_NE(gi.systems[0].inputSystemHash, gi.systems[0].radiositySystemHash);
    EXPECT_NE(gi.probeSetHash, Hash128());

    // The point differs from the first block's and there are no probes here, yet the two hashes
    // compared below must come out the same.
    RealtimeGIDescription again;
    ASSERT_TRUE(ParseRealtimeGI(Block({"atlas 16", "system 8 at 0 0", "point 0 0 0 normal 0 1 0"}), "Scenes/Lit.scene",
                                again, error));
    EXPECT_EQ(again.systems[0].radiositySystemHash, gi.systems[0].radiositySystemHash) << "stable across builds";
    EXPECT_EQ(again.probeSetHash, gi.probeSetHash);

    // Two points share a 4 x 4 system's texels half and half, row by row.
    const std::vector<int32_t> halves = GetRealtimeGITexelPoints(
        {0, 4, 0, 0, {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}}}, "", Hash128(), Hash128()});
    EXPECT_EQ(halves, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}));

    // Behind a mapping that has one atlas already: the new records point at
    // their own atlases and renderers.
    EnlightenSceneMapping mapping;
    // One atlas and one system are there beforehand, so each parsed index moves up by one: the
    // parsed system 1 in atlas 1 becomes system 2 in atlas 2.
    mapping.GetSystemAtlases().push_back({8, {}, 0});
    mapping.GetSystems().push_back({});
    // The instance IDs run parallel to gi.systems. InstanceID(0) means no renderer: that system
    // gets a rendererSize of 0 and adds no renderer record, so the mapping ends with a single
    // renderer.
    AddRealtimeGIToMapping(gi, {InstanceID(0), InstanceID(77)}, mapping);
    ASSERT_EQ(mapping.GetSystemAtlases().size(), 3u);
    EXPECT_EQ(mapping.GetSystemAtlases()[1].firstSystemId, 1);
    EXPECT_EQ(mapping.GetSystemAtlases()[2].firstSystemId, 2);
    ASSERT_EQ(mapping.GetSystems().size(), 3u);
    EXPECT_EQ(mapping.GetSystems()[2].atlasIndex, 2);
    EXPECT_EQ(mapping.GetSystems()[1].rendererSize, 0u);
    EXPECT_EQ(mapping.GetSystems()[2].rendererSize, 1u);
    ASSERT_EQ(mapping.GetRenderers().size(), 1u);
    EXPECT_EQ(mapping.GetRenderers()[0].renderer.GetInstanceID(), InstanceID(77));
    EXPECT_EQ(mapping.GetRenderers()[0].systemId, 2);
    EXPECT_TRUE(mapping.HasValidIndices());
}

TEST(RealtimeGITextTests, EntriesItDoesNotUnderstandAreRefusedWithTheirLine)
{
    // Vectors, not initializer lists: a list's elements would not outlive the
    // initialisation of its pair.
    const std::pair<std::vector<const char*>, const char*> kCases[] = {
        {{"system 4 at 0 0"}, "line 4: a system comes after its atlas"},
        {{"atlas 8", "system 4 at 6 0"}, "line 5: the system does not lie inside its atlas of 8"},
        {{"atlas 8", "system 4 0 0"}, "line 5: a system is"},
        {{"atlas 8", "system 4 at 0 0 lamp X"}, "line 5: after the system's place only"},
        {{"atlas 1"}, "line 4: an atlas is"},
        {{"point 0 0 0 normal 0 1 0"}, "line 4: a point comes after its system"},
        {{"atlas 8", "system 4 at 0 0", "point 0 0 0 0 1 0"}, "line 6: a point is"},
        {{"atlas 8", "system 4 at 0 0", "point 0 0 0 normal 0 1 0 more"}, "line 6: a point is"},
        {{"probe 3"}, "line 4: a probe is"},
        {{"lamp 3"}, "line 4: a RealtimeGI entry is 'atlas', 'system', 'point' or 'probe', not 'lamp'"},
        {{"atlas 8", "system 4 at 0 0"}, "system 0 has no point"},
        {{"atlas 8", "system 4 at 0 0", "point 0 0 0 normal 0 1 0", "atlas 8"}, "atlas 1 has no system"},
    };
    for (const auto& [lines, expected] : kCases)
    {
        RealtimeGIDescription gi;
        std::string error;
        EXPECT_FALSE(ParseRealtimeGI(Block(lines), "Scenes/Lit.scene", gi, error)) << expected;
        EXPECT_NE(error.find(expected), std::string::npos) << error;
        // Position 0 means that the message opens with the scene's path, including the messages
        // without a line number.
        EXPECT_EQ(error.find("Scenes/Lit.scene: "), 0u) << error;
    }
}
