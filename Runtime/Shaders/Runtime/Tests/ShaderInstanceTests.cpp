/*
 * Covers what a built shader derives from its subshaders: the render queue, the active subshader,
 * the subshader per render path family, and the flags and masks summed up from tags and passes.
 * Most tests build a short text through ShaderTextLibrary and read the values from the instance,
 * which has already been through PostLoad. Light modes decide most outcomes, since passes are
 * grouped into families by them and a refused pass affects its whole group. In the result lists -1
 * stands for none.
 */
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/Runtime/Tests/ShaderBuildTestSupport.h"
#include "Runtime/Shaders/Runtime/Tests/ShaderTestDevice.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

namespace Lumacode
{
namespace
{
// A vertexText containing BROKEN makes the test device refuse the pass while its tag stays valid.
std::string TaggedPass(const char* lightMode, const std::string& vertexText = "!!GLES vp")
{
    return ProgramPass(std::string("Tags { \"LightMode\" = \"") + lightMode + "\" }", vertexText);
}

// The position in the result is the family number. In the cases below Vertex fills entry 0,
// VertexLM entry 1 and ForwardBase entry 2.
std::vector<int> PathSubShaders(const ShaderInstance& shader)
{
    std::vector<int> paths;
    for (int family = 0; family < kRenderPathFamilyCount; ++family)
        paths.push_back(shader.GetPathSubShader(family));
    return paths;
}
} // namespace

TEST(RenderQueueTest, QueueNamesWithOffsets)
{
    // The offset is added to the queue's base: transparent-100 is 3000 - 100 = 2900, and the name
    // may be in any case. A space works like a plus sign, and text after the digits is ignored, so
    // "AlphaTest+1x" is 2450 + 1.
    const std::pair<const char*, int> cases[] = {
        {"Geometry+1", 2001}, {"transparent-100", 2900}, {"Overlay", 4000},
        {"Geometry 5", 2005}, {"AlphaTest+1x", 2451},    {"Background", 1000},
    };
    for (const auto& [text, expected] : cases)
    {
        // Matches no expected result, so the failing cases can show that the output is left
        // untouched.
        int value = -7;
        EXPECT_TRUE(ParseRenderQueue(text, value)) << text;
        EXPECT_EQ(value, expected) << text;
    }
    // The name has to match in full: neither a prefix of a queue name nor a queue name with more
    // letters is accepted.
    for (const char* text : {"Geo", "Transparentish", ""})
    {
        int value = -7;
        EXPECT_FALSE(ParseRenderQueue(text, value)) << text;
        EXPECT_EQ(value, -7) << text;
    }
}

TEST(RenderQueueTest, UndefinedQueueIsReportedAndKeepsTheDefault)
{
    ShaderTestDevice device;
    ShaderTextLibrary library;
    ShaderErrors errors;
    LogCapture log;
    const auto shader =
        library.Build(ShaderText("Q", "SubShader { Tags { \"Queue\" = \"Geo\" } " + ProgramPass("") + " }"), errors);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetRenderQueue(), 2000);
    // The subshader records that it has no queue of its own, while the shader answers with the
    // default of 2000.
    EXPECT_EQ(shader->GetSubShader(0).GetOwnQueue(), -1);
    // The count is exact: one build together with its PostLoad reports the bad name twice.
    EXPECT_EQ(log.Count("Undefined Queue: 'Geo'"), 2);
}

TEST(SubShaderSelectionTest, ActiveAndPathSubShaders)
{
    ShaderTestDevice device;
    struct Case
    {
        const char* name;
        std::string subShaders;
        int maximumLOD;
        int active;
        std::vector<int> paths;
    };
    // A limit of 200 rules out LOD 300, so subshader 1 is taken. When Vertex and ForwardBase sit
    // in different subshaders, the Vertex one leaves the forward entry at -1; within one subshader
    // both are filled, and VertexLM does not displace forward. With nothing usable the active
    // index is still 0, so an index of 0 does not prove that the subshader can be used.
    const Case cases[] = {
        {"lod",
         "SubShader { LOD 300 " + TaggedPass("ForwardBase") + " } SubShader { LOD 100 " + TaggedPass("Vertex") + " }",
         200,
         1,
         {1, -1, -1, -1, -1}},
        {"earlier family wins",
         "SubShader { " + TaggedPass("Vertex") + " } SubShader { " + TaggedPass("ForwardBase") + " }",
         -1,
         0,
         {0, -1, -1, -1, -1}},
        {"lightmapped kept",
         "SubShader { " + TaggedPass("ForwardBase") + " } SubShader { " + TaggedPass("VertexLM") + " }",
         -1,
         0,
         {-1, 1, 0, -1, -1}},
        {"same subshader",
         "SubShader { " + TaggedPass("Vertex") + TaggedPass("ForwardBase") + " }",
         -1,
         0,
         {0, -1, 0, -1, -1}},
        {"none usable", "SubShader { LOD 500 " + TaggedPass("Vertex") + " }", 100, 0, {-1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases)
    {
        ShaderTextLibrary library;
        ShaderErrors errors;
        auto shader = library.Build(ShaderText("Sel", c.subShaders), errors);
        ASSERT_NE(shader, nullptr) << c.name;
        shader->SetMaximumLOD(c.maximumLOD);
        // Build has already called PostLoad, before the limit was set, so it is called again ahead
        // of reading the selection.
        shader->PostLoad();
        EXPECT_EQ(shader->GetActiveSubShader(), c.active) << c.name;
        EXPECT_EQ(PathSubShaders(*shader), c.paths) << c.name;
    }
}

TEST(SubShaderSelectionTest, ActiveSubShaderTagsSetShaderFlags)
{
    ShaderTestDevice device;
    ShaderTextLibrary library;
    ShaderErrors errors;
    const auto shader = library.Build(
        ShaderText("Flags", "SubShader { Tags { \"IgnoreProjector\" = \"True\" \"DisableBatching\" = \"LodFading\" "
                            "\"Queue\" = \"Transparent+1\" } " +
                                ProgramPass("") + " }"),
        errors);
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(shader->GetIgnoreProjector());
    EXPECT_EQ(shader->GetDisableBatching(), ShaderInstance::kBatchingDisabledWhenLODFading);
    EXPECT_EQ(shader->GetRenderQueue(), 3001);
    // The subshader's own queue and the shader's agree here, because the tag of the active
    // subshader supplies both: 3000 + 1.
    EXPECT_EQ(shader->GetSubShaderQueue(0), 3001);
}

TEST(SubShaderSupportTest, UnsupportedPassTakesItsWholeFamily)
{
    ShaderTestDevice device(kGfxRendererOpenGLES20);
    ShaderTextLibrary library({kGfxRendererOpenGLES20, {"gles "}, true});
    struct Case
    {
        const char* name;
        std::string passes;
        std::vector<int> keptLightModes; // empty: the subshader is removed
        int shadowCaster;
    };
    // A broken ForwardAdd takes ForwardBase with it but spares Vertex. A broken ShadowCaster
    // removes Always, Meta and even the second, working ShadowCaster. A broken pass without a tag
    // takes the whole subshader. In the last case the caster moves from index 1 to 0, so its
    // stored index has to follow the removal.
    const Case cases[] = {
        {"forward add",
         TaggedPass("ForwardBase") + TaggedPass("ForwardAdd", "!!GLES BROKEN") + TaggedPass("Vertex"),
         {kLightModeVertex},
         -1},
        {"family 5",
         TaggedPass("Vertex") + TaggedPass("Always") + TaggedPass("ShadowCaster", "!!GLES BROKEN") +
             TaggedPass("Meta") + TaggedPass("ShadowCaster"),
         {kLightModeVertex},
         -1},
        {"untagged", TaggedPass("ForwardBase") + ProgramPass("", "!!GLES BROKEN"), {}, -1},
        {"caster moves",
         TaggedPass("ForwardAdd", "!!GLES BROKEN") + TaggedPass("ShadowCaster"),
         {kLightModeShadowCaster},
         0},
    };
    for (const Case& c : cases)
    {
        ShaderErrors errors;
        LogCapture log;
        const auto shader = library.Build(
            ShaderText("Support", "SubShader { " + c.passes + " } SubShader { " + ProgramPass("") + " }"), errors);
        ASSERT_NE(shader, nullptr) << c.name;
        EXPECT_EQ(shader->GetSubShaderCount(), c.keptLightModes.empty() ? 1 : 2) << c.name;
        // Holds for the untagged case too, where the whole subshader disappears without this
        // warning.
        EXPECT_FALSE(log.Contains("All passes removed")) << c.name;
        // Index 0 would now be the plain second subshader.
        if (c.keptLightModes.empty())
            continue;
        const SubShader& subShader = shader->GetSubShader(0);
        std::vector<int> kept;
        for (int i = 0; i < subShader.GetPassCount(); ++i)
            kept.push_back(subShader.GetPass(i).GetLightMode());
        EXPECT_EQ(kept, c.keptLightModes) << c.name;
        EXPECT_EQ(subShader.GetShadowCasterPass(), c.shadowCaster) << c.name;
    }
}

TEST(SubShaderSupportTest, SummaryOfAlwaysOnlyAndForwardAddPasses)
{
    ShaderTestDevice device;
    ShaderTextLibrary library;
    ShaderErrors errors;
    const auto shader = library.Build(
        ShaderText("Summary", "SubShader { Tags { \"ForceNoShadowCasting\" = \"true\" } " + TaggedPass("Always") +
                                  TaggedPass("Always") + " } SubShader { " + TaggedPass("ForwardBase") +
                                  ProgramPass("Tags { \"LightMode\" = \"ForwardAdd\" \"ShadowSupport\" = \"x\" }") +
                                  " }"),
        errors);
    ASSERT_NE(shader, nullptr);
    const SubShader& always = shader->GetSubShader(0);
    // Always passes count for families 0 and 2, which gives 1 + 4 = 5, though the subshader has no
    // Vertex or forward pass. ForwardBase with ForwardAdd sets bit 2 alone, hence 4 below.
    EXPECT_EQ(always.GetRenderPathMask(), 5u);
    EXPECT_FALSE(always.GetLighting());
    EXPECT_FALSE(always.CastsShadows());
    const SubShader& forward = shader->GetSubShader(1);
    EXPECT_EQ(forward.GetRenderPathMask(), 4u);
    EXPECT_TRUE(forward.GetLighting());
    EXPECT_TRUE(forward.HasForwardAdd());
    // The tag's value is the arbitrary "x", so its presence is enough.
    EXPECT_TRUE(forward.HasForwardAddShadows());
    // True although subshader 0 has no lighting: the second subshader is enough to set it for the
    // shader.
    EXPECT_TRUE(shader->GetLighting());
}
} // namespace Lumacode
