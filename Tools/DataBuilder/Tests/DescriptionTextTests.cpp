/*
 * Checks how the indented text that describes objects is read, and the two operations that work on
 * the result. String literals go through ParseDescription, which fills trees of ObjectDescription
 * or refuses the text with a message. MergeDescription then joins one tree to another, and
 * RebaseReferences rewrites paths inside field texts, both changing their first argument in place.
 * Texts expected to parse without settings go through the helper Parse, while the tests of
 * refusals and settings call ParseDescription themselves. The tests share no state.
 */
#include "Tools/DataBuilder/DescriptionText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Reads a text that is expected to be valid. The check inside doesn't end the test, so after a
// refusal the caller still gets whatever roots holds; a caller that indexes the result directly
// must pass a text with at least one object.
std::vector<ObjectDescription> Parse(const std::string& text)
{
    std::vector<ObjectDescription> roots;
    std::string error;
    EXPECT_TRUE(ParseDescription(text, roots, error)) << error;
    return roots;
}

// The depth of a block is free as long as its lines agree: the child's component stands at 6
// spaces and its field at 9. AudioListener, back at 2 spaces, closes both and belongs to Main
// Camera again.
TEST(DescriptionText, ReadsObjectsWithTheirEntriesChildrenAndFieldsByIndentation)
{
    const std::vector<ObjectDescription> roots = Parse("# a comment\n"
                                                       "object Main Camera\n"
                                                       "  tag MainCamera\n"
                                                       "  layer UI\n"
                                                       "  active false\n"
                                                       "  Camera\n"
                                                       "    # inside a component\n"
                                                       "    orthographic size 5\n"
                                                       "    m_BackGroundColor #102030\n"
                                                       "\n"
                                                       "  object Child\n"
                                                       "      OrvexEngine.UI.Image\n"
                                                       "         m_Color 1 0 0 1\n"
                                                       "  AudioListener\n"
                                                       "object Second\n");
    ASSERT_EQ(roots.size(), 2u);
    const ObjectDescription& camera = roots[0];
    EXPECT_EQ(camera.name, "Main Camera");
    EXPECT_EQ(camera.line, 2);
    EXPECT_EQ(camera.tag, "MainCamera");
    EXPECT_EQ(camera.layer, "UI");
    EXPECT_EQ(camera.active, std::optional<bool>(false));
    ASSERT_EQ(camera.components.size(), 2u);
    EXPECT_EQ(camera.components[0].className, "Camera");
    ASSERT_EQ(camera.components[0].fields.size(), 2u);
    // A field keeps its line whole, without the indentation; name and value aren't split at this
    // stage, so "orthographic size 5" stays one text.
    EXPECT_EQ(camera.components[0].fields[0].text, "orthographic size 5");
    // Seven lines stand before this one, including the comment inside the component.
    EXPECT_EQ(camera.components[0].fields[0].line, 8);
    EXPECT_EQ(camera.components[0].fields[1].text, "m_BackGroundColor #102030");
    EXPECT_EQ(camera.components[1].className, "AudioListener");
    ASSERT_EQ(camera.children.size(), 1u);
    EXPECT_EQ(camera.children[0].name, "Child");
    ASSERT_EQ(camera.children[0].components.size(), 1u);
    EXPECT_EQ(camera.children[0].components[0].fields[0].text, "m_Color 1 0 0 1");
    EXPECT_EQ(roots[1].name, "Second");
    // Without an active line the value stays unset, which keeps "not given" apart from an explicit
    // true or false.
    EXPECT_FALSE(roots[1].active.has_value());
}

// The object's name runs to the end of its line, spaces included. The copy line goes to copyOf and
// isn't counted as a component, so Animator is the one component left.
TEST(DescriptionText, ACopyLineNamesThePrefabAsTheFirstEntry)
{
    const std::vector<ObjectDescription> roots = Parse("object Row 1\n"
                                                       "  copy Prefabs/Row.prefab\n"
                                                       "  Animator\n");
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].copyOf, "Prefabs/Row.prefab");
    EXPECT_EQ(roots[0].components.size(), 1u);
}

TEST(DescriptionText, RefusesWhatItDoesNotUnderstandWithTheLine)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // Each message is compared whole, so a change of wording in the parser must be made here too.
    // In the indentation case, Camera opens the object's block at 4 spaces; Light at 2 fits
    // neither that block nor the top level at 0. In the case before it, m_Depth stands deeper than
    // m_Enabled, but a field can't hold entries.
    const Case cases[] = {
        {"", "the description holds no object"},
        {"Camera\n", "line 1: a description holds objects at its top level, not 'Camera'"},
        {"object\n", "line 1: an object needs a name"},
        {"object A\n\tCamera\n", "line 2: indent with spaces, not tabs"},
        {"object A\n  Camera extra\n", "line 2: 'Camera' is not an entry of an object: a component line holds its "
                                       "class name alone"},
        {"object A\n  Camera\n    m_Enabled\n", "line 3: the field m_Enabled needs a value"},
        {"object A\n  Camera\n    m_Enabled 1\n      m_Depth 2\n",
         "line 4: this line is indented below an entry that holds nothing"},
        {"object A\n    Camera\n  Light\n", "line 3: this line's indentation matches no open block"},
        {"object A\n  active maybe\n", "line 2: active is true or false"},
        {"object A\n  layer\n", "line 2: layer needs a name"},
        {"object A\n  Camera\n  copy Prefabs/B.prefab\n",
         "line 3: copy names a prefab, once, as the object's first entry"},
    };
    for (const Case& c : cases)
    {
        // Fresh for each case, so nothing a refused text leaves behind reaches the next one.
        std::vector<ObjectDescription> roots;
        std::string error;
        EXPECT_FALSE(ParseDescription(c.text, roots, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// A scene gives its own settings at the top level, beside its objects and
// without any; a prefab's text (no settings asked for) refuses them.
TEST(DescriptionText, ASceneGivesItsSettingsAsTopLevelBlocksOncePerClass)
{
    std::vector<ObjectDescription> roots;
    std::vector<ComponentDescription> settings;
    std::string error;
    ASSERT_TRUE(ParseDescription("LightmapSettings\n"
                                 "  m_Lightmaps[1].m_Lightmap asset Lightmaps/B.texture\n"
                                 "object Quad\n"
                                 "  SpriteRenderer\n"
                                 "    m_LightmapIndex 1\n"
                                 "RenderSettings\n",
                                 roots, error, &settings))
        << error;
    // Blocks before and after the object are both collected, in the order of the text.
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_EQ(settings[0].className, "LightmapSettings");
    EXPECT_EQ(settings[0].line, 1);
    ASSERT_EQ(settings[0].fields.size(), 1u);
    EXPECT_EQ(settings[0].fields[0].text, "m_Lightmaps[1].m_Lightmap asset Lightmaps/B.texture");
    EXPECT_EQ(settings[1].className, "RenderSettings");
    // A settings block may stand without fields, unlike a field, which needs a value.
    EXPECT_TRUE(settings[1].fields.empty());
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].components[0].fields[0].text, "m_LightmapIndex 1");

    // Emptied so that the counts below can come from the next text alone.
    roots.clear();
    settings.clear();
    EXPECT_TRUE(ParseDescription("LightmapSettings\n  m_LightmapsMode 0\n", roots, error, &settings)) << error;
    EXPECT_TRUE(roots.empty());
    EXPECT_EQ(settings.size(), 1u);

    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "the description holds no object"},
        {"LightmapSettings\nobject A\nLightmapSettings\n", "line 3: the scene's LightmapSettings are given on line 1"},
        {"LightmapSettings now\n", "line 1: a scene holds objects and settings blocks (a class name alone) at its top "
                                   "level, not 'LightmapSettings now'"},
        {"LightmapSettings\n  m_LightmapsMode\n", "line 2: the field m_LightmapsMode needs a value"},
    };
    for (const Case& c : cases)
    {
        roots.clear();
        settings.clear();
        EXPECT_FALSE(ParseDescription(c.text, roots, error, &settings)) << c.text;
        // The string error isn't emptied between cases, so this exact comparison also requires the
        // parser to replace the old message rather than add to it.
        EXPECT_EQ(error, c.error) << c.text;
    }
    EXPECT_FALSE(ParseDescription("LightmapSettings\nobject A\n", roots, error));
    EXPECT_EQ(error, "line 1: a description holds objects at its top level, not 'LightmapSettings'");
}

// A copy of "Base" (a Camera with a depth, a child "Panel" with an image)
// takes the additions: a field for its camera, a new component, a field for
// the existing child's image and a new child.
TEST(DescriptionText, AdditionsJoinTheComponentsAndChildrenOfTheCopyOfTheSameClassAndName)
{
    // Taken by value: the vector Parse returns is gone at the end of this statement, so a
    // reference to its first element would dangle.
    ObjectDescription base = Parse("object Base\n"
                                   "  Camera\n"
                                   "    m_Depth 1\n"
                                   "  object Panel\n"
                                   "    OrvexEngine.UI.Image\n"
                                   "      m_Color #FF0000\n")[0];
    const ObjectDescription additions = Parse("object Copy\n"
                                              "  active false\n"
                                              "  Camera\n"
                                              "    m_Depth 2\n"
                                              "  AudioListener\n"
                                              "  object Panel\n"
                                              "    OrvexEngine.UI.Image\n"
                                              "      m_Color #00FF00\n"
                                              "  object Title\n")[0];
    MergeDescription(base, additions);
    // The copy keeps its own name, while the active value comes from the additions.
    EXPECT_EQ(base.name, "Base");
    EXPECT_EQ(base.active, std::optional<bool>(false));
    ASSERT_EQ(base.components.size(), 2u);
    // The added field is appended, not swapped in: the camera holds "m_Depth 1" and then "m_Depth
    // 2".
    ASSERT_EQ(base.components[0].fields.size(), 2u);
    EXPECT_EQ(base.components[0].fields[1].text, "m_Depth 2");
    EXPECT_EQ(base.components[1].className, "AudioListener");
    ASSERT_EQ(base.children.size(), 2u);
    // Panel was matched by name and its image by class, so the merge went down into the child
    // instead of adding a second image.
    ASSERT_EQ(base.children[0].components.size(), 1u);
    EXPECT_EQ(base.children[0].components[0].fields.back().text, "m_Color #00FF00");
    // Title matches no child of the base, so it is added after Panel.
    EXPECT_EQ(base.children[1].name, "Title");
}

TEST(DescriptionText, RebasedReferencesNameTheCopysObjectsWhereItStands)
{
    ObjectDescription row = Parse("object Row\n"
                                  "  LookAtCamera\n"
                                  "    target ref Row/Icon\n"
                                  "  object Icon\n"
                                  "    LookAtCamera\n"
                                  "      target ref Row\n"
                                  "  object Other\n"
                                  "    LookAtCamera\n"
                                  "      target ref Rows/Icon\n")[0];
    // Replaces the leading path "Row" with the place of the copy, in the object's own fields and
    // in those of its children. "Row/Icon" becomes "Screen/List/Row 1/Icon", and "Row" alone
    // becomes the new path itself.
    RebaseReferences(row, "Row", "Screen/List/Row 1");
    EXPECT_EQ(row.components[0].fields[0].text, "target ref Screen/List/Row 1/Icon");
    EXPECT_EQ(row.children[0].components[0].fields[0].text, "target ref Screen/List/Row 1");
    // The old path must match as a whole name: "Rows/Icon" starts with the same letters but names
    // another object, so it stays unchanged.
    EXPECT_EQ(row.children[1].components[0].fields[0].text, "target ref Rows/Icon");
}
} // namespace
