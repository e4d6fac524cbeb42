/*
 * Checks what happens when a shader is given its text: a successful build yields name, passes and
 * queue, and a failed one puts the shader on the default with a warning. Fallbacks are resolved
 * during that build, through the name map or, for a baked shader, through its stored references,
 * so whatever a text falls back to has to exist beforehand. The remaining tests ask finished
 * shaders about batching and subshader tags.
 */
#include "Runtime/Shaders/Assets/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Shaders/Runtime/ShaderInstance.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Lumacode::ShaderText;

TEST_F(ShaderAssetTest, TextThatBuildsGivesTheShaderItsParsedNameAndPasses)
{
    Shader& shader = MakeShader(
        ShaderText("Custom/Lit", "SubShader { Tags { \"Queue\"=\"Transparent\" } " + Lumacode::ProgramPass("") +
                                     Lumacode::ProgramPass("Tags { \"LightMode\"=\"ShadowCaster\" }") + " }"));
    EXPECT_TRUE(shader.IsSupported());
    EXPECT_STREQ(shader.GetName(), "Custom/Lit");
    // The text asset's name query answers the parsed name, through the base class too.
    const TextAsset& asText = shader;
    EXPECT_EQ(asText.GetScriptClassName(), "Custom/Lit");
    EXPECT_EQ(shader.GetPassCount(), 2);
    EXPECT_EQ(shader.GetRenderQueue(), 3000);
    // The plain pass has index 0 and the one tagged ShadowCaster index 1, so the second is chosen
    // for this subshader.
    const Shader::ShadowCasterPass caster = shader.GetShadowCasterPassToUse(0);
    EXPECT_EQ(caster.index, 1);
    EXPECT_EQ(caster.pass, &shader.GetShaderInstance()->GetSubShader(0).GetPass(1));
}

TEST_F(ShaderAssetTest, TextThatBuildsNothingFallsBackToTheDefaultWithWarning)
{
    struct Case
    {
        const char* what;
        std::string text;
        const char* name;
    };
    // The name is set as soon as it has been parsed, so a later error still leaves "Half".
    // "Broken" parses in full, but its only pass has no program.
    const Case cases[] = {
        {"empty text", "", ""},
        {"not a shader", "hello", ""},
        {"a parse error after the name", "Shader \"Half\" { SubShader { ", "Half"},
        {"no subshader runs", ShaderText("Broken", "SubShader { Pass { } }"), "Broken"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A working shader is built ahead of each failure to show that the failed build does not
        // disturb it.
        Shader& good = MakeShader(ShaderText("Good", RunnableSubShader()));
        LogCapture log;
        // The shader is made without text and given it afterwards because MakeShader skips
        // SetScript for an empty string, which is one of the cases. Calling through the base class
        // shows that the shader's own version runs.
        Shader& shader = MakeShader();
        TextAsset& asText = shader;
        EXPECT_FALSE(asText.SetScript(c.text));
        EXPECT_FALSE(shader.IsSupported());
        EXPECT_STREQ(shader.GetName(), c.name);
        EXPECT_TRUE(
            log.Contains(std::string("WARNING: Shader Unsupported: '") + c.name + "' - Setting to default shader."))
            << log.Text();
        EXPECT_TRUE(good.IsSupported());
    }
}

TEST_F(ShaderAssetTest, FallbackIsFoundByItsOldNameAndBecomesADependency)
{
    Shader& legacy = AddNamedShader(ShaderText(
        "Legacy Shaders/Diffuse", RunnableSubShader("Tags { \"LightMode\"=\"ShadowCaster\" }") + " Fallback Off"));
    // The shader's own pass has no program, so its support comes from the fallback. "Diffuse" is
    // not in the name map, and the rename table leads to the legacy shader, which is recorded as
    // the one dependency.
    Shader& shader =
        MakeShader(ShaderText("Mine", "SubShader { Tags { \"LightMode\"=\"Always\" } Pass { } } Fallback \"Diffuse\""));
    ASSERT_TRUE(shader.IsSupported());
    ASSERT_EQ(shader.GetDependencies().size(), 1u);
    EXPECT_EQ(shader.GetDependencies()[0], PPtr<Shader>(&legacy));
    // The shader-wide shadow caster comes from the fallback's subshader.
    const int last = shader.GetShaderInstance()->GetSubShaderCount() - 1;
    EXPECT_EQ(shader.GetShadowCasterPassToUse(last).pass, &shader.GetShaderInstance()->GetSubShader(last).GetPass(0));
}

TEST_F(ShaderAssetTest, BakedShaderLooksOnlyAmongItsReferencesAndKeepsThem)
{
    // This shader is deliberately left out of the name map, so it can be reached only through a
    // stored reference.
    Shader& stored = MakeShader(ShaderText("Legacy Shaders/Diffuse", RunnableSubShader()));
    AddNamedShader(ShaderText("Other", RunnableSubShader()));
    const std::string text = ShaderText("Mine", "Fallback \"Diffuse\"");

    Shader& baked = MakeShader();
    // The baked flag and the references must be in place before SetScript, which resolves the
    // fallback as it builds.
    baked.SetBaked(true);
    baked.GetDependencies() = {PPtr<Shader>(&stored)};
    baked.SetScript(text);
    EXPECT_TRUE(baked.IsSupported()) << "the renamed name matches the stored reference";
    ASSERT_EQ(baked.GetDependencies().size(), 1u);

    Shader& unbaked = MakeShader();
    // Without the flag the stored reference is ignored, and building replaces the list with what
    // was found, here nothing.
    unbaked.GetDependencies() = {PPtr<Shader>(&stored)};
    LogCapture log;
    unbaked.SetScript(text);
    EXPECT_FALSE(unbaked.IsSupported()) << "the name map does not hold it";
    EXPECT_TRUE(unbaked.GetDependencies().empty());
}

TEST_F(ShaderAssetTest, ShadersFallingBackToEachOtherStopAtTheCycle)
{
    LogCapture log;
    // A names B before B exists and has no subshader of its own. B then names A, and following the
    // two must end, leaving B running on its own subshader.
    AddNamedShader(ShaderText("A", "Fallback \"B\""));
    Shader& b = AddNamedShader(ShaderText("B", RunnableSubShader() + " Fallback \"A\""));
    EXPECT_TRUE(b.IsSupported());
}

TEST_F(ShaderAssetTest, BatchingIsDisabledByTagAndWhenFadingOnlyWhileAFadeIsActive)
{
    Shader& always = MakeShader(
        ShaderText("Always", "SubShader { Tags { \"DisableBatching\"=\"True\" } " + Lumacode::ProgramPass("") + " }"));
    Shader& fading = MakeShader(ShaderText("Fading", "SubShader { Tags { \"DisableBatching\"=\"LodFading\" } " +
                                                         Lumacode::ProgramPass("") + " }"));
    Shader& never = MakeShader(ShaderText("Never", RunnableSubShader()));
    // The argument says how far a fade has gone. At 0 the tag "LodFading" has no effect, at 0.5 it
    // disables batching, and "True" disables it even at 0.
    EXPECT_TRUE(always.GetDisableBatching(0.0f));
    EXPECT_FALSE(fading.GetDisableBatching(0.0f));
    EXPECT_TRUE(fading.GetDisableBatching(0.5f));
    EXPECT_FALSE(never.GetDisableBatching(0.5f));
}

TEST_F(ShaderAssetTest, SubShaderIsFoundByTagValue)
{
    Shader& shader =
        MakeShader(ShaderText("Tagged", RunnableSubShader() + " SubShader { Tags { \"RenderType\"=\"Opaque\" } " +
                                            Lumacode::ProgramPass("") + " }"));
    const int renderType = Lumacode::GetTagID("RenderType");
    // The first subshader has no RenderType tag, so the search passes index 0 and answers 1. A
    // value that no subshader carries gives -1.
    EXPECT_EQ(shader.GetSubShaderWithTagValue(renderType, Lumacode::GetTagID("Opaque")), 1);
    EXPECT_EQ(shader.GetSubShaderWithTagValue(renderType, Lumacode::GetTagID("Transparent")), -1);
}
} // namespace
