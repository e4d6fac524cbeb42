/*
 * Shader texts are run through the real parse and build path here, and each test checks the
 * instance that comes out, the errors collected and the text printed. A ShaderTestDevice stands
 * for the context and a ShaderTextLibrary answers the names that Fallback, UsePass and Dependency
 * refer to. The text under test goes to Build and stays out of the library, while the shaders it
 * refers to are registered with Add first and built at their first lookup. The device is declared
 * ahead of library and shaders, so it is destroyed after them. Many texts carry a second, plain
 * subshader, which keeps the build successful when the first one is dropped.
 */
#include "Runtime/Core/Log/LogAssert.h"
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
// Keeps the message texts in their order and leaves out the other fields, so a whole error list
// can be compared with an expected vector; an empty vector then demands that no error was
// reported.
std::vector<std::string> Messages(const ShaderErrors& errors)
{
    std::vector<std::string> messages;
    for (const ShaderError& error : errors)
        messages.push_back(error.message);
    return messages;
}

// The two variants of each stage differ in keyword as well as in program name, so the keyword of a
// variant that survives the build tells which SubProgram block it came from.
const std::string kPlatformPass = R"(Pass {
    Program "vp" {
        SubProgram "gles " { Keywords { "FOG_LINEAR" } "!!GLES vp" }
        SubProgram "gles3 " { Keywords { "FOG_EXP2" } "!!GLES3 vp" }
    }
    Program "fp" {
        SubProgram "gles " { Keywords { "FOG_LINEAR" } "!!GLES fp" }
        SubProgram "gles3 " { Keywords { "FOG_EXP2" } "!!GLES3 fp" }
    }
})";
} // namespace

TEST(ShaderBuildTest, SubProgramsAreKeptByTheContextsProgramNames)
{
    struct Case
    {
        GfxRendererType renderer;
        std::vector<std::string> accepted;
        std::vector<const char*> keptKeywords;
    };
    // A GLES context keeps the one block whose name it accepts. The null renderer is given an
    // empty list and keeps both blocks, in the order they are written.
    const Case cases[] = {
        {kGfxRendererOpenGLES20, {"gles "}, {"FOG_LINEAR"}},
        {kGfxRendererOpenGLES3x, {"gles3 "}, {"FOG_EXP2"}},
        {kGfxRendererNull, {}, {"FOG_LINEAR", "FOG_EXP2"}},
    };
    for (const Case& c : cases)
    {
        ShaderTestDevice device(c.renderer);
        ShaderTextLibrary library({c.renderer, c.accepted, true});
        ShaderErrors errors;
        const auto shader = library.Build(ShaderText("P", "SubShader { " + kPlatformPass + " }"), errors);
        ASSERT_NE(shader, nullptr) << c.renderer;
        const Program* vertex = shader->GetSubShader(0).GetPass(0).GetState().GetProgram(kShaderVertex);
        // Stops the test on a mismatch, because the loop below indexes the variants up to the
        // expected count.
        ASSERT_EQ(vertex->GetSubProgramCount(), int(c.keptKeywords.size())) << c.renderer;
        for (size_t i = 0; i < c.keptKeywords.size(); ++i)
            EXPECT_EQ(vertex->GetSubProgram(int(i))->GetKeywords(), ShaderKeywordSet::FromString(c.keptKeywords[i]));
    }
}

TEST(ShaderBuildTest, SubShaderWhoseOnlyPassCannotRunIsRemovedWithMessage)
{
    ShaderTestDevice device(kGfxRendererOpenGLES20);
    ShaderTextLibrary library({kGfxRendererOpenGLES20, {"gles "}, true});
    LogCapture log;
    ShaderErrors errors;
    // The test device refuses the vertex text for the word BROKEN, which leaves the first
    // subshader without a pass that can run. The second subshader is intact, so an instance still
    // comes back with a count of 1.
    const std::string broken = ProgramPass("Tags { \"LightMode\" = \"ForwardBase\" }", "!!GLES BROKEN");
    const auto shader = library.Build(
        ShaderText("Broken", "SubShader { " + broken + " } SubShader { " + ProgramPass("") + " }"), errors);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetSubShaderCount(), 1);
    EXPECT_TRUE(log.Contains("WARNING: Shader Unsupported: 'Broken' - All passes removed"));
}

// Lives at namespace scope because the log hook is a plain function pointer and cannot capture a
// local vector.
std::vector<std::string> gLoggedMessages;
void KeepLoggedMessage(const char* message, const char*, LogType, bool)
{
    gLoggedMessages.push_back(message);
}

// The checks after a build print their findings on the console and log nothing.
TEST(ShaderBuildTest, BuildWarningsGoToTheConsoleOnly)
{
    ShaderTestDevice device(kGfxRendererOpenGLES20);
    ShaderTextLibrary library({kGfxRendererOpenGLES20, {"gles "}, true});
    // With no "vp" block the pass is refused for its missing vertex shader, and its Name is what
    // the warning prints.
    const std::string fragmentOnly = "Pass { Name \"HALF\" Tags { \"LightMode\" = \"ForwardBase\" } Program \"fp\" { "
                                     "SubProgram \"gles \" { \"!!GLES fp\" } } }";
    const std::string texts[] = {
        ShaderText("Half", "SubShader { " + fragmentOnly + " } SubShader { " + ProgramPass("") + " }"),
        ShaderText("Lost", "SubShader { " + ProgramPass("") + " } Fallback \"Nowhere\""),
        ShaderText("Needy", "Dependency \"BaseMap\" = \"Missing\" SubShader { " + ProgramPass("") + " }"),
    };
    // The vector outlives a single run of the test, so leftovers are cleared before the hook is
    // installed.
    gLoggedMessages.clear();
    SetLogCallbackHook(&KeepLoggedMessage);
    LogCapture console;
    for (const std::string& text : texts)
    {
        ShaderErrors errors;
        // A missing fallback or dependency is reported but does not fail the build, and 'Half'
        // survives through its second subshader.
        EXPECT_NE(library.Build(text, errors), nullptr) << text;
    }
    // Unhooked before the checks, so that messages from later tests do not land in the vector.
    SetLogCallbackHook(nullptr);
    // The entire console text is compared, so the order of the three builds matters and one extra
    // line would fail the test. 'Half' gives two lines: first the pass, then the subshader it
    // leaves empty.
    EXPECT_EQ(console.Text(), "WARNING: Shader Unsupported: 'Half' - Pass 'HALF' has no vertex shader\n"
                              "WARNING: Shader Unsupported: 'Half' - All passes removed\n"
                              "Shader 'Lost': fallback shader 'Nowhere' not found\n"
                              "Shader 'Needy': dependency 'BaseMap' shader 'Missing' not found\n");
    // The call to front() is evaluated only when the expectation fails, that is when the vector
    // holds at least one message.
    EXPECT_TRUE(gLoggedMessages.empty()) << gLoggedMessages.front();
}

TEST(ShaderBuildTest, UnsupportedShaderGivesNoneWithTheWarningForItsOrigin)
{
    ShaderTestDevice device;
    // The pass has no programs at all, so on this device the shader is left without a usable
    // subshader.
    const std::string fixedFunctionOnly = "SubShader { Pass { } }";
    struct Case
    {
        std::string tail;
        bool persistent;
        std::vector<std::string> messages;
    };
    // The persistent flag, passed as the third build option, selects the wording of the error. An
    // explicit "Fallback Off" silences it: the result is still null, but with an empty error list.
    const Case cases[] = {
        {"", true, {"Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"}},
        {"",
         false,
         {"Shader is not supported. Are you creating a fixed function shader using Material(string) "
          "constructor?"}},
        {" Fallback Off", true, {}},
    };
    for (const Case& c : cases)
    {
        ShaderTextLibrary library({kGfxRendererNull, {}, c.persistent});
        ShaderErrors errors;
        EXPECT_EQ(library.Build(ShaderText("FF", fixedFunctionOnly + c.tail), errors), nullptr);
        EXPECT_EQ(Messages(errors), c.messages) << c.tail;
    }
}

TEST(ShaderBuildTest, FallbackAppendsSharedSubShadersAndRefusesItself)
{
    ShaderTestDevice device;
    ShaderTextLibrary library;
    library.Add("Base", ShaderText("Base", "SubShader { " + ProgramPass("Name \"ONE\"") + " }"));
    ShaderErrors errors;
    const auto shader =
        library.Build(ShaderText("Top", "SubShader { LOD 100 " + ProgramPass("") + " } Fallback \"Base\""), errors);
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(shader->GetSubShaderCount(), 2);
    const ShaderInstance* base = library.FindShader("Base").instance;
    // Comparing addresses shows that the fallback's pass is shared and not copied. The count of 2
    // below is one reference from Base and one from Top, so neither shader may treat the pass as
    // its own.
    EXPECT_EQ(&shader->GetSubShader(1).GetPass(0), &base->GetSubShader(0).GetPass(0));
    EXPECT_EQ(shader->GetSubShader(1).GetPass(0).GetRefCount(), 2);

    // "Self" was not added to the library, so a lookup would have found nothing; the message shows
    // that the name itself is compared. The error does not cost the shader its instance, and the
    // fallback name is cleared.
    ShaderErrors selfErrors;
    const auto self =
        library.Build(ShaderText("Self", "SubShader { " + ProgramPass("") + " } Fallback \"Self\""), selfErrors);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(Messages(selfErrors), std::vector<std::string>{"can't fallback to the same shader name 'Self'"});
    EXPECT_TRUE(self->GetFallbackName().empty());
}

TEST(ShaderBuildTest, FallbackCycleAndOverlongChainStop)
{
    ShaderTestDevice device;
    ShaderTextLibrary library;
    // Looking up A starts its build, which looks up B, which looks up A again. That last lookup
    // finds A started but without an instance, so B ends with its own subshader and A with its own
    // plus B's.
    library.Add("A", ShaderText("A", "SubShader { " + ProgramPass("") + " } Fallback \"B\""));
    library.Add("B", ShaderText("B", "SubShader { " + ProgramPass("") + " } Fallback \"A\""));
    LogCapture log;
    // B meets A while A is still being built and takes nothing from it.
    const ShaderInstance* a = library.FindShader("A").instance;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetSubShaderCount(), 2);
    EXPECT_EQ(library.FindShader("B").instance->GetSubShaderCount(), 1);
    EXPECT_TRUE(log.Contains("Shader 'B': failed to set fallback shader 'A'"));

    // Each shader falls back to the next one. The chain has to be longer than
    // kMaxNestedShaderBuilds, or the limit would not be reached and the error expected below would
    // not appear.
    for (int i = 0; i < 40; ++i)
        library.Add("S" + std::to_string(i),
                    ShaderText("S" + std::to_string(i),
                               "SubShader { " + ProgramPass("") + " } Fallback \"S" + std::to_string(i + 1) + "\""));
    const ShaderInstance* chain = library.FindShader("S0").instance;
    ASSERT_NE(chain, nullptr);
    // With a limit of N, S0 to S(N-1) contribute one subshader each and SN is refused. The error
    // is therefore kept in the library entry of SN and not in that of S0.
    EXPECT_EQ(chain->GetSubShaderCount(), kMaxNestedShaderBuilds);
    EXPECT_EQ(Messages(library.ErrorsOf("S" + std::to_string(kMaxNestedShaderBuilds))),
              std::vector<std::string>{"Shader references nest too deeply (fallback, UsePass or dependency chain)"});
}

TEST(ShaderBuildTest, UsePassTakesEveryPassOfThatNameOrDropsItsSubShader)
{
    ShaderTestDevice device;
    ShaderTextLibrary library;
    // Two passes share a name, with another between them, so the test can tell taking every match
    // from taking the first one.
    library.Add("Lib/Passes",
                ShaderText("Lib/Passes", "SubShader { " + ProgramPass("Name \"Twice\"") +
                                             ProgramPass("Name \"Other\"") + ProgramPass("Name \"Twice\"") + " }"));
    struct Case
    {
        const char* usePass;
        int passes; // -1: the subshader is dropped
        std::vector<std::string> messages;
    };
    // A pass named "Twice" is found as TWICE but not as twice, so the case of the reference
    // matters. The split is at the last slash: "Lib/Passes/TWICE" gives shader "Lib/Passes" and
    // pass "TWICE". An empty shader part is refused like a missing slash, while an unknown shader
    // or pass drops the subshader without an entry in the error list.
    const Case cases[] = {
        {"Lib/Passes/TWICE", 2, {}},
        {"Lib/Passes/twice", -1, {}},
        {"Missing/TWICE", -1, {}},
        {"NoSlash", -1, {"UsePass: unable to separate shader/passname part in 'NoSlash'"}},
        {"/TWICE", -1, {"UsePass: unable to separate shader/passname part in '/TWICE'"}},
    };
    for (const Case& c : cases)
    {
        ShaderErrors errors;
        const auto shader = library.Build(ShaderText("User", std::string("SubShader { UsePass \"") + c.usePass +
                                                                 "\" } SubShader { " + ProgramPass("") + " }"),
                                          errors);
        ASSERT_NE(shader, nullptr) << c.usePass;
        EXPECT_EQ(shader->GetSubShaderCount(), c.passes < 0 ? 1 : 2) << c.usePass;
        // When the UsePass subshader is dropped, index 0 is the plain subshader, whose pass count
        // says nothing about the case.
        if (c.passes > 0)
        {
            EXPECT_EQ(shader->GetSubShader(0).GetPassCount(), c.passes);
        }
        EXPECT_EQ(Messages(errors), c.messages) << c.usePass;
    }
}

TEST(ShaderBuildTest, PassConversionDropsDeferredAndTagsFixedFunctionLighting)
{
    ShaderTestDevice device;
    ShaderTextLibrary library;
    ShaderErrors errors;
    // Of three passes the first is dropped for its deferred light mode, so the indices below are
    // one less than in the text. Lighting On gives an untagged pass the Vertex light mode, even
    // though it has programs; a pass with its own LightMode tag keeps it.
    const auto shader =
        library.Build(ShaderText("Lit", "SubShader { " + ProgramPass("Tags { \"LightMode\" = \"deferred\" }") +
                                            ProgramPass("Lighting On") +
                                            ProgramPass("Lighting On Tags { \"LightMode\" = \"ForwardBase\" }") + " }"),
                      errors);
    ASSERT_NE(shader, nullptr);
    const SubShader& subShader = shader->GetSubShader(0);
    ASSERT_EQ(subShader.GetPassCount(), 2);
    EXPECT_EQ(subShader.GetPass(0).GetLightMode(), kLightModeVertex);
    EXPECT_EQ(subShader.GetPass(1).GetLightMode(), kLightModeForwardBase);
}

// Pass bindings are checked but reach nothing at run time; the programs read
// their own.
TEST(ShaderBuildTest, BindChannelsAreCheckedYetOnlyProgramBindingsDraw)
{
    ShaderTestDevice device;
    ShaderTextLibrary library;
    const std::string program = "Program \"vp\" { SubProgram \"gles \" { Bind \"normal\" vertex \"!!GLES vp\" } } "
                                "Program \"fp\" { SubProgram \"gles \" { \"!!GLES fp\" } }";
    ShaderErrors accepted;
    const auto shader = library.Build(
        ShaderText("Bound", "SubShader { Pass { BindChannels { Bind \"normal\", normal } " + program + " } }"),
        accepted);
    ASSERT_NE(shader, nullptr) << testing::PrintToString(Messages(accepted));
    const Program& vertex = *shader->GetSubShader(0).GetPass(0).GetState().GetProgram(kShaderVertex);
    // The program binds source normal (1) to target vertex (0), so slot 0 holds 1. The mask counts
    // targets, not sources: bit 0 is set, giving 1.
    const VertexChannelBindings& channels = vertex.GetSubProgram(0)->GetChannels();
    EXPECT_EQ(channels.sourceChannel[0], 1) << "stored without a check";
    EXPECT_EQ(channels.inputMask, 1u);

    // The same pair, normal to vertex, which the program binding above was allowed to store, fails
    // the whole build when it stands in the pass's BindChannels.
    ShaderErrors refused;
    EXPECT_EQ(library.Build(
                  ShaderText("Bad", "SubShader { Pass { BindChannels { Bind \"normal\", vertex } " + program + " } }"),
                  refused),
              nullptr);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused.begin()->message, "Invalid channel binding (1 to 0)");
    EXPECT_EQ(refused.begin()->line, 0);
}
} // namespace Lumacode
