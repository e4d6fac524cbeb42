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

TEST(RealtimeGITextTests, SystemsLieInTheirAtlasWithTheirRadianceAndRenderer)
{
    RealtimeGIDescription gi;
    std::string error;
    ASSERT_TRUE(ParseRealtimeGI(Block({"atlas 16", "system 8 at 0 0 radiance #FF804020", "atlas 4",
                                       "system 4 at 0 0 radiance #102030 renderer Room/Floor Tile"}),
                                "Scenes/Lit.scene", gi, error))
        << error;
    ASSERT_EQ(gi.atlases.size(), 2u);
    ASSERT_EQ(gi.systems.size(), 2u);
    EXPECT_EQ(gi.systems[0].radiance, (GIRadiance{0xFF, 0x80, 0x40, 0x20}));
    EXPECT_EQ(gi.systems[1].radiance, (GIRadiance{0x10, 0x20, 0x30, 0xFF}));
    EXPECT_EQ(gi.systems[1].atlas, 1);
    EXPECT_EQ(gi.systems[1].rendererPath, "Room/Floor Tile");
    EXPECT_NE(gi.systems[0].inputSystemHash, gi.systems[1].inputSystemHash);
    EXPECT_NE(gi.systems[0].inputSystemHash, gi.systems[0].radiositySystemHash);

    RealtimeGIDescription again;
    ASSERT_TRUE(
        ParseRealtimeGI(Block({"atlas 16", "system 8 at 0 0 radiance #FF804020"}), "Scenes/Lit.scene", again, error));
    EXPECT_EQ(again.systems[0].radiositySystemHash, gi.systems[0].radiositySystemHash) << "stable across builds";

    // Behind a mapping that has one atlas already: the new records point at
    // their own atlases and renderers.
    EnlightenSceneMapping mapping;
    mapping.GetSystemAtlases().push_back({8, {}, 0});
    mapping.GetSystems().push_back({});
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
        {{"system 4 at 0 0 radiance #FFFFFF"}, "line 4: a system comes after its atlas"},
        {{"atlas 8", "system 4 at 6 0 radiance #FFFFFF"}, "line 5: the system does not lie inside its atlas of 8"},
        {{"atlas 8", "system 4 at 0 0 #FFFFFF"}, "line 5: a system is"},
        {{"atlas 8", "system 4 at 0 0 radiance #FFFFFF lamp X"}, "line 5: after the radiance only"},
        {{"atlas 1"}, "line 4: an atlas is"},
        {{"probe 3"}, "line 4: a RealtimeGI entry is 'atlas' or 'system', not 'probe'"},
        {{"atlas 8", "system 4 at 0 0 radiance #FFFFFF", "atlas 8"}, "atlas 1 has no system"},
    };
    for (const auto& [lines, expected] : kCases)
    {
        RealtimeGIDescription gi;
        std::string error;
        EXPECT_FALSE(ParseRealtimeGI(Block(lines), "Scenes/Lit.scene", gi, error)) << expected;
        EXPECT_NE(error.find(expected), std::string::npos) << error;
        EXPECT_EQ(error.find("Scenes/Lit.scene: "), 0u) << error;
    }
}
