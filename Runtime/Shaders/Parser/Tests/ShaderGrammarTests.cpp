/*
 * Feeds whole shader texts to ParseShaderText and compares the tree, the render state and the
 * error records that come back. Line breaks in the texts matter, because records carry the lexer's
 * line. InPass and PassState wrap a pass body so that a case needs to spell out only the commands
 * it is about. Properties and tags are compared through looked-up indices rather than fixed
 * numbers. Table rows are parsed one by one into new trees, so no row inherits render state from
 * another.
 */
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Parser/ShaderParse.h"
#include "Runtime/Shaders/Parser/ShaderParseTree.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Lumacode
{
namespace
{
// Falls into the default branch of IsSubProgramForRenderer, so every named sub-program is kept
// unless a test passes another renderer.
constexpr int kNullRenderer = 4;

// Keeps the errors next to the tree, since a failed parse leaves a null tree and the records are
// then all there is to check.
struct ParsedText
{
    std::unique_ptr<ParserShader> shader;
    ShaderErrors errors;
};

// Passes the string's own size, so the parser gets an explicit length even for an empty text.
ParsedText ParseText(const std::string& text, int renderer = kNullRenderer,
                     const std::vector<std::string>& accepted = {})
{
    ParsedText parsed;
    parsed.shader = ParseShaderText(text.data(), text.size(), renderer, parsed.errors, accepted);
    return parsed;
}

// The records as "message@line" with "w" for warnings, in the list's order.
std::vector<std::string> Records(const ShaderErrors& errors)
{
    std::vector<std::string> records;
    for (const ShaderError& error : errors)
        records.push_back(error.message + "@" + std::to_string(error.line) + (error.warning ? "w" : ""));
    return records;
}

std::string InPass(const std::string& passBody)
{
    return "Shader \"S\" {\nSubShader {\nPass {\n" + passBody + "\n}\n}\n}";
}

// The state of the first pass of the first subshader of a text that must parse.
ParserShaderState PassState(const std::string& passBody)
{
    const ParsedText parsed = ParseText(InPass(passBody));
    EXPECT_TRUE(parsed.shader) << passBody << "\n" << testing::PrintToString(Records(parsed.errors));
    // EXPECT_TRUE only records the failure and goes on, so the null tree must be caught here
    // before it is dereferenced. ASSERT_TRUE cannot be used in a function that returns a value.
    if (!parsed.shader)
        return ParserShaderState();
    // The cast is unchecked and holds because InPass writes an ordinary Pass first. The state is
    // returned by value, as the tree dies with this function.
    return static_cast<const ParserPass&>(*parsed.shader->subShaders[0]->passes[0]).state;
}

// A missing subshader or pass throws from at(), but the cast is unchecked: the chosen entry must
// be an ordinary pass, not a UsePass or GrabPass. The reference is valid only while the parsed
// text lives.
const ParserPass& FirstPass(const ParsedText& parsed, size_t subShader = 0, size_t pass = 0)
{
    return static_cast<const ParserPass&>(*parsed.shader->subShaders.at(subShader)->passes.at(pass));
}

// Uses the same Init call as the default fog state, so equal names give equal indices on both
// sides.
int32_t PropertyIndex(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

// Checks both halves of the value: a literal has name -1, while a property reference has the
// property's index and a literal part of 0.
void ExpectFloatVal(const FloatVal& value, float expected, int32_t name, const std::string& context)
{
    EXPECT_EQ(value.val, expected) << context;
    EXPECT_EQ(value.name, name) << context;
}
} // namespace

TEST(ShaderGrammar, EmptyShaderIsComplete)
{
    // Neither properties nor subshaders are required, so an empty body is a complete shader.
    const ParsedText parsed = ParseText("Shader \"Custom/Empty\" { }");
    ASSERT_TRUE(parsed.shader);
    EXPECT_EQ(parsed.shader->name, "Custom/Empty");
    EXPECT_TRUE(parsed.shader->properties.empty());
    EXPECT_TRUE(parsed.shader->subShaders.empty());
    EXPECT_EQ(GetShaderNameBeingLoaded(), "Custom/Empty");
    EXPECT_EQ(parsed.errors.size(), 0u);
}

// Each text fails with one syntax error record, on the line of the token
// that fits no rule (or the last line, at the end of the input).
TEST(ShaderGrammar, SyntaxErrorsReportTheLineOfTheFailingToken)
{
    const struct
    {
        const char* text;
        int line;
    } cases[] = {
        {"Shader \"S\" {\nSubShader {\n}\n}", 3},
        {"Shader \"S\" {\nSubShader { Pass { }\nZWrite Off\n}\n}", 4},
        {"Shader \"S\" {\nSubShader { Pass {\nSetTexture [_T]\nZWrite Off } }\n}", 4},
        {"Shader \"S\" {\nSubShader { Pass { } }\nProperties { }\n}", 3},
        {"Shader \"S\" { }\nShader \"T\" { }", 2},
        {"Shader \"S\" {\n\n@ }", 3},
        {"Shader \"S\" { SubShader {\nTags { Queue = \"Geometry\" } Pass { } } }", 2},
        {"Shader \"S\" { SubShader { Pass {\nBindChannels { }\n} } }", 2},
        {"Shader \"S\" { SubShader { Pass {\nBindChannels { Bind \"vertex\" vertex }\n} } }", 2},
        {"Shader \"S\" { SubShader { Pass {\nLighting [_L]\n} } }", 2},
        {"Shader \"S\" { SubShader { Pass {\nSeparateSpecular 1\n} } }", 2},
        // After "ColorMask [p]" the first 0 of the offset is a mask value.
        {"Shader \"S\" { SubShader { Pass {\nColorMask [_Mask]\nOffset 0, 0\n} } }", 3},
        // After "ZTest Off" the stage keyword is an identifier.
        {"Shader \"S\" { SubShader { Pass {\nZTest Off\nSetTexture [_T]\n} } }", 3},
        {"Shader \"S\" { SubShader { Pass {\nProgram \"vp\" { SubProgram \"gles\" {\nScalarInt 0 [_I] 4\n} }\n} } }",
         3},
        {"Shader \"S\" { SubShader { Pass {\nProgram \"vp\" { SubProgram \"gles\" {\nVectorInt 0 [_I]\n} }\n} } }", 4},
        {"Shader \"S\" { SubShader { Pass {\nProgram \"vp\" { SubProgram \"gles\" {\nFloat 0 [_F] 1\n} }\n} } }", 3},
        {"Shader \"S\" { SubShader { Pass {\nProgram \"vp\" { SubProgram {\nBind \"vertex\", vertex\n} }\n} } }", 3},
        {"Shader \"S\" {\nProperties {\n_C (\"c\", Color) = (1, 1)\n}\n}", 3},
        {"Shader \"S\" {\nProperties {\n_T (\"t\", 2D) = \"white\"\n_C (\"c\", Color) = (1, 1, 1)\n}\n}", 4},
        {"Shader \"S\" { }\n}", 2},
        {"Shader \"S\" {\n", 2},
        {"", 1},
    };
    for (const auto& c : cases)
    {
        const ParsedText parsed = ParseText(c.text);
        EXPECT_FALSE(parsed.shader) << c.text;
        // Comparing the whole list also proves that the parse stops at the first syntax error and
        // adds no further records.
        EXPECT_EQ(Records(parsed.errors),
                  std::vector<std::string>{"Parse error: syntax error@" + std::to_string(c.line)})
            << c.text;
    }
}

TEST(ShaderGrammar, ScannerErrorIsFollowedByTheSyntaxError)
{
    const ParsedText parsed = ParseText("Shader \"S\" {\n/* open\n");
    EXPECT_FALSE(parsed.shader);
    EXPECT_EQ(Records(parsed.errors), (std::vector<std::string>{"Parse error: Block comment not closed (EOF in "
                                                                "comment)@3",
                                                                "Parse error: syntax error@3"}));
}

TEST(ShaderGrammar, ByteOrderMarkIsSkipped)
{
    // The #warning adds a record with a line number, so comparing the two lists also shows that
    // skipping the mark does not shift lines. Without it both lists would be empty.
    const std::string text = "Shader \"S\" {\nSubShader { Pass { Name \"p\" } }\n#warning w\nFallback \"F\"\n}";
    const ParsedText plain = ParseText(text);
    const ParsedText marked = ParseText("\xEF\xBB\xBF" + text);
    ASSERT_TRUE(plain.shader);
    ASSERT_TRUE(marked.shader);
    EXPECT_EQ(Records(marked.errors), Records(plain.errors));
    EXPECT_EQ(marked.shader->name, plain.shader->name);
    EXPECT_EQ(marked.shader->fallback, plain.shader->fallback);
    // Pass names are stored in upper case, so "p" comes back as "P".
    EXPECT_EQ(FirstPass(marked).state.name, "P");

    // The mark alone is an empty text, a mark inside the text is not skipped.
    EXPECT_EQ(Records(ParseText("\xEF\xBB\xBF").errors), std::vector<std::string>{"Parse error: syntax error@1"});
    // Only the first three bytes of the text are tested for the mark; one leading space is enough
    // to make its bytes ordinary characters that fit no rule.
    EXPECT_FALSE(ParseText(" \xEF\xBB\xBF" + text).shader);
}

TEST(ShaderGrammar, DefaultStateOfAPass)
{
    // An empty body leaves the record as ParserShaderState::Default() made it, apart from nothing
    // being inherited from the plain subshader around it.
    const ParserShaderState state = PassState("");
    ExpectFloatVal(state.zTest, 4, -1, "zTest");
    ExpectFloatVal(state.zWrite, 1, -1, "zWrite");
    ExpectFloatVal(state.cull, 2, -1, "cull");
    ExpectFloatVal(state.srcBlend, 1, -1, "srcBlend");
    ExpectFloatVal(state.dstBlend, 0, -1, "dstBlend");
    ExpectFloatVal(state.colorMask, 15, -1, "colorMask");
    ExpectFloatVal(state.stencilCompBack, 8, -1, "stencilCompBack");
    ExpectFloatVal(state.stencilReadMask, 255, -1, "stencilReadMask");
    EXPECT_EQ(state.color.w.val, 1.1f);
    EXPECT_EQ(state.diffuse.w.val, 1.0f);
    // The literal part stays 0 and the global property's index is set, so fog comes from the
    // property until a Fog command writes over it.
    ExpectFloatVal(state.fogStart, 0, PropertyIndex("orvex_FogStart"), "fogStart");
    ExpectFloatVal(state.fogDensity, 0, PropertyIndex("orvex_FogDensity"), "fogDensity");
    EXPECT_EQ(state.fogColor.name, PropertyIndex("orvex_FogColor"));
    EXPECT_EQ(state.fogMode, -1);
    EXPECT_EQ(state.gpuProgramID, -1);
    EXPECT_EQ(state.channels.inputMask, 0u);
    EXPECT_TRUE(state.tags.empty());
}

TEST(ShaderGrammar, RenderStateCommands)
{
    // Looked up once and shared by the rows that take a value from a property.
    const int32_t prop = PropertyIndex("_P");
    // Each row parses its body and reads one field through a member pointer. A Blend or BlendOp
    // without a comma also sets the alpha fields: "BlendOp RevSub" gives blendOpAlpha 2, while
    // "RevSub, Max" gives 4. "Blend Off" restores One and Zero, which are 1 and 0, for colour and
    // alpha. "ColorMask RB" gives 10, two of the four bits in the default 15.
    const struct
    {
        const char* body;
        FloatVal ParserShaderState::*field;
        float value;
        int32_t name;
    } cases[] = {
        {"ZTest Greater", &ParserShaderState::zTest, 5, -1},
        {"ZTest On", &ParserShaderState::zTest, 4, -1},
        {"ZTest Off", &ParserShaderState::zTest, 0, -1},
        {"ZTest [_P]", &ParserShaderState::zTest, 0, prop},
        {"ZWrite Off", &ParserShaderState::zWrite, 0, -1},
        {"ZWrite [_P]", &ParserShaderState::zWrite, 0, prop},
        {"AlphaToMask True", &ParserShaderState::alphaToMask, 1, -1},
        {"Cull Front", &ParserShaderState::cull, 1, -1},
        {"Cull Off", &ParserShaderState::cull, 0, -1},
        {"ColorMask RB", &ParserShaderState::colorMask, 10, -1},
        {"ColorMask Off", &ParserShaderState::colorMask, 0, -1},
        {"ColorMask [_P] Blend One One", &ParserShaderState::colorMask, 0, prop},
        {"Blend SrcAlpha OneMinusSrcAlpha", &ParserShaderState::dstBlendAlpha, 10, -1},
        {"Blend SrcAlpha OneMinusSrcAlpha, One Zero", &ParserShaderState::srcBlendAlpha, 1, -1},
        {"Blend SrcAlpha [_P], One Zero", &ParserShaderState::dstBlend, 0, prop},
        {"Blend SrcAlpha OneMinusSrcAlpha Blend Off", &ParserShaderState::srcBlend, 1, -1},
        {"Blend SrcAlpha OneMinusSrcAlpha Blend Off", &ParserShaderState::dstBlendAlpha, 0, -1},
        {"BlendOp RevSub", &ParserShaderState::blendOpAlpha, 2, -1},
        {"BlendOp RevSub, Max", &ParserShaderState::blendOpAlpha, 4, -1},
        {"Offset -1, [_P]", &ParserShaderState::offsetFactor, -1, -1},
        {"Offset -1, [_P]", &ParserShaderState::offsetUnits, 0, prop},
        {"AlphaTest Greater [_P]", &ParserShaderState::alphaTestRef, 0, prop},
        {"Stencil { Ref 2 Comp Equal PassFront IncrWrap }", &ParserShaderState::stencilRef, 2, -1},
        {"Stencil { Ref 2 Comp Equal PassFront IncrWrap }", &ParserShaderState::stencilComp, 3, -1},
        {"Stencil { Ref 2 Comp Equal PassFront IncrWrap }", &ParserShaderState::stencilPassFront, 6, -1},
        {"Stencil { ZFailBack [_P] }", &ParserShaderState::stencilZFailBack, 0, prop},
        {"Fog { Range 1, 9 }", &ParserShaderState::fogEnd, 9, -1},
        {"Fog { Density [_P] }", &ParserShaderState::fogDensity, 0, prop},
        {"Material { Shininess 0.5 }", &ParserShaderState::shininess, 0.5f, -1},
    };
    for (const auto& c : cases)
        ExpectFloatVal(PassState(c.body).*c.field, c.value, c.name, c.body);

    // Numbers for integer fields lose their fraction, so 200.9 becomes 200, and one too large for
    // an int is clamped to 2147483647. AlphaTest with a property in place of the function stores
    // 0, and a later "AlphaTest Off" puts an earlier function back to 0.
    const struct
    {
        const char* body;
        int32_t ParserShaderState::*field;
        int32_t value;
    } integers[] = {
        {"AlphaTest Greater [_P]", &ParserShaderState::alphaTestFunc, 5},
        {"AlphaTest [_P] 0.5", &ParserShaderState::alphaTestFunc, 0},
        {"AlphaTest On 0.5", &ParserShaderState::alphaTestFunc, 4},
        {"AlphaTest Less 1 AlphaTest Off", &ParserShaderState::alphaTestFunc, 0},
        {"LOD 200.9", &ParserShaderState::lod, 200},
        {"GpuProgramID 7.9", &ParserShaderState::gpuProgramID, 7},
        {"GpuProgramID 99999999999", &ParserShaderState::gpuProgramID, 2147483647},
        {"ColorMaterial AmbientAndDiffuse", &ParserShaderState::colorMaterial, 2},
        {"Fog { Mode Exp2 }", &ParserShaderState::fogMode, 3},
    };
    for (const auto& c : integers)
        EXPECT_EQ(PassState(c.body).*c.field, c.value) << c.body;
}

TEST(ShaderGrammar, ColourValuesAndMaterialBlocks)
{
    // Mixes the three ways to give a colour: three components, four components, and one property
    // for the whole vector.
    const ParserShaderState state =
        PassState("Color (1, [_P], 0.5) Material { Diffuse (1, 0, 0, 0.5) Emission [_E] } Lighting On");
    EXPECT_EQ(state.color.x.val, 1.0f);
    EXPECT_EQ(state.color.y.name, PropertyIndex("_P"));
    // A colour with three components gets 1 as its fourth. The untouched default is 1.1f, so this
    // value shows that the command wrote it.
    EXPECT_EQ(state.color.w.val, 1.0f);
    EXPECT_EQ(state.color.name, -1);
    EXPECT_EQ(state.diffuse.w.val, 0.5f);
    // A single bracketed name is stored on the vector itself, not on its components.
    EXPECT_EQ(state.emission.name, PropertyIndex("_E"));
    EXPECT_EQ(state.ambient.w.val, 1.0f);
    EXPECT_TRUE(state.lighting);
}

TEST(ShaderGrammar, StateIsInheritedByEnclosedBlocksOnly)
{
    // The category surrounds two subshaders, the second inside a nested category, and the last
    // subshader stands outside both. Each block starts from the state of the block around it, so
    // the checks look for values that come down from outside and for values that must not leak
    // sideways.
    const ParsedText parsed =
        ParseText("Shader \"S\" {\n"
                  "Category { ZWrite Off Tags { \"Queue\" = \"Transparent\" }\n"
                  "  SubShader { LOD 100 Cull Front Pass { ZWrite On } Pass { } }\n"
                  "  Fallback \"Inner\"\n"
                  "  Category { Blend One One SubShader { Pass { } } }\n"
                  "}\n"
                  "SubShader { Tags { Queue = Geometry } Pass { Tags { \"QUEUE\" = \"Overlay\" } } }\n"
                  "}");
    ASSERT_TRUE(parsed.shader) << testing::PrintToString(Records(parsed.errors));
    const auto& subShaders = parsed.shader->subShaders;
    // Subshaders of nested categories end up in one flat list, in text order.
    ASSERT_EQ(subShaders.size(), 3u);
    // A Fallback written inside a category belongs to the whole shader.
    EXPECT_EQ(parsed.shader->fallback, "Inner");
    EXPECT_EQ(subShaders[0]->lod, 100);
    EXPECT_EQ(FirstPass(parsed, 0, 0).state.zWrite.val, 1.0f);
    // The first pass turned ZWrite on for itself only; this one starts again from the enclosing
    // state, with ZWrite off from the category and Cull Front from the subshader.
    EXPECT_EQ(FirstPass(parsed, 0, 1).state.zWrite.val, 0.0f);
    EXPECT_EQ(FirstPass(parsed, 0, 1).state.cull.val, 1.0f);
    EXPECT_EQ(FirstPass(parsed, 1).state.zWrite.val, 0.0f);
    EXPECT_EQ(FirstPass(parsed, 1).state.dstBlend.val, 1.0f);
    // Cull Front was set in the sibling subshader, so this one still has the default 2.
    EXPECT_EQ(FirstPass(parsed, 1).state.cull.val, 2.0f);
    // Both categories are closed by now, so their ZWrite and Blend commands no longer apply and
    // the defaults 1 and 0 are back.
    EXPECT_EQ(FirstPass(parsed, 2).state.zWrite.val, 1.0f);
    EXPECT_EQ(FirstPass(parsed, 2).state.dstBlend.val, 0.0f);
    EXPECT_EQ(subShaders[2]->lod, 0);

    const int queue = GetTagID("Queue");
    EXPECT_EQ(subShaders[0]->tags.at(queue), GetTagID("Transparent"));
    EXPECT_EQ(subShaders[2]->tags.at(queue), GetTagID("Geometry"));
    // A pass's own tag does not replace the one it inherits.
    EXPECT_EQ(FirstPass(parsed, 2).state.tags.at(queue), GetTagID("Geometry"));
}

TEST(ShaderGrammar, PassKinds)
{
    // The last GrabPass repeats the key A in a second Tags block, which tests merging between
    // blocks rather than within one.
    const ParsedText parsed = ParseText("Shader \"S\" { SubShader {\n"
                                        "Pass { Name \"Base_pass\" }\n"
                                        "UsePass \"Other/Shader/BASE\"\n"
                                        "GrabPass { }\n"
                                        "GrabPass { \"_Grab\" Name \"grab\" Tags { A = B } Tags { A = C } }\n"
                                        "} }");
    ASSERT_TRUE(parsed.shader);
    const auto& passes = parsed.shader->subShaders[0]->passes;
    ASSERT_EQ(passes.size(), 4u);
    EXPECT_EQ(passes[0]->kind, ParserBasePass::kNormal);
    EXPECT_EQ(static_cast<const ParserPass&>(*passes[0]).state.name, "BASE_PASS");
    // The kind is asserted before the cast, because a static_cast to the wrong pass type would be
    // undefined behaviour.
    ASSERT_EQ(passes[1]->kind, ParserBasePass::kUse);
    // The name of a UsePass stays as written, unlike the names given with Name, which are turned
    // to upper case.
    EXPECT_EQ(static_cast<const ParserUsePass&>(*passes[1]).name, "Other/Shader/BASE");
    ASSERT_EQ(passes[2]->kind, ParserBasePass::kGrab);
    EXPECT_EQ(static_cast<const ParserGrabPass&>(*passes[2]).name, "");
    EXPECT_EQ(static_cast<const ParserGrabPass&>(*passes[2]).textureName, "");
    const auto& grab = static_cast<const ParserGrabPass&>(*passes[3]);
    EXPECT_EQ(grab.name, "GRAB");
    EXPECT_EQ(grab.textureName, "_Grab");
    // The second block's A = C loses to the first, since MergeTags keeps keys already present.
    EXPECT_EQ(grab.tags.at(GetTagID("A")), GetTagID("B"));
}

TEST(ShaderGrammar, TagPairsRegisterKeyBeforeValueAndALaterPairReplaces)
{
    // Both pairs stand in one Tags block, where the later one wins; between separate blocks the
    // earlier one does. The names must be used by no other test, because an earlier registration
    // would fix their ids in another order.
    const ParsedText parsed = ParseText(InPass("Tags { GrammarOrderKey = GrammarOrderValue\n"
                                               "GrammarOrderKey = GrammarOrderLater }"));
    ASSERT_TRUE(parsed.shader);
    const int key = GetTagID("GrammarOrderKey");
    // Ids grow in the order of registration, so a smaller key shows that the parser registered the
    // key before its value.
    EXPECT_LT(key, GetTagID("GrammarOrderValue"));
    EXPECT_EQ(FirstPass(parsed).state.tags.at(key), GetTagID("GrammarOrderLater"));
}

TEST(ShaderGrammar, FallbackDependencyAndEditor)
{
    // Fallback appears three times to show which parts of it a later one replaces. The number
    // after "First" is accepted too.
    const ParsedText parsed = ParseText("Shader \"S\" {\n"
                                        "Fallback \"First\", 1\n"
                                        "SubShader { Pass { } }\n"
                                        "Dependency \"Base\" = \"Other/Base\"\n"
                                        "Fallback Off\n"
                                        "CustomEditor \"Inspector\"\n"
                                        "Fallback \"Second\"\n"
                                        "}");
    ASSERT_TRUE(parsed.shader);
    EXPECT_EQ(parsed.shader->fallback, "Second");
    // "Off" sets the flag, and the later name does not clear it, so a shader can have both a
    // fallback name and the flag.
    EXPECT_TRUE(parsed.shader->fallbackOff);
    EXPECT_EQ(parsed.shader->customEditor, "Inspector");
    ASSERT_EQ(parsed.shader->dependencies.size(), 1u);
    EXPECT_EQ(parsed.shader->dependencies[0].first, "Base");
    EXPECT_EQ(parsed.shader->dependencies[0].second, "Other/Base");

    const ParsedText off = ParseText("Shader \"S\" { Fallback Off }");
    ASSERT_TRUE(off.shader);
    EXPECT_EQ(off.shader->fallback, "");
    EXPECT_TRUE(off.shader->fallbackOff);
}

TEST(ShaderGrammar, BindChannelsMergeAndCheckEachLine)
{
    // The subshader's bindings are inherited by the pass, which adds its own. The pair "normal" to
    // texcoord1 is channel 1 to target 5, an invalid pair: it is reported and left out while the
    // lines around it still count.
    const ParsedText parsed = ParseText("Shader \"S\" { SubShader {\n"
                                        "BindChannels { Bind \"Vertex\", vertex Bind \"texcoord1\", texcoord0 }\n"
                                        "Pass { BindChannels {\nBind \"normal\", texcoord1\nBind \"Normal\", normal\n"
                                        "Bind \"tangent\", texcoord2 } }\n"
                                        "} }");
    ASSERT_TRUE(parsed.shader);
    EXPECT_EQ(Records(parsed.errors), std::vector<std::string>{"Invalid channel binding (1 to 5)@0"});
    const ChannelAssigns& channels = FirstPass(parsed).state.channels;
    // The array is indexed by the target and holds the source channel: target 4 (texcoord0) reads
    // source 4 ("texcoord1"), and target 6 (texcoord2) reads source 7 ("tangent"). The rejected
    // target 5 stays at -1.
    EXPECT_EQ(channels.sourceChannel[0], 0);
    EXPECT_EQ(channels.sourceChannel[2], 1);
    EXPECT_EQ(channels.sourceChannel[4], 4);
    EXPECT_EQ(channels.sourceChannel[6], 7);
    EXPECT_EQ(channels.sourceChannel[5], -1);
    // The mask has one bit for each bound target, not for each source, so tangent shows up as bit
    // 6.
    EXPECT_EQ(channels.inputMask, (1u << 0) | (1u << 2) | (1u << 4) | (1u << 6));
}

TEST(ShaderGrammar, CombinerWords)
{
    // A word holds scale, first source, operation and second source, from the highest byte down.
    // Previous is 0, texture 1, constant 2 and primary 3; an "alpha" suffix adds 4 to a source,
    // and "One -" adds 8.
    const struct
    {
        const char* stage;
        // "texture * primary Double" gives 02 01 01 03. A Lerp puts its factor into the operation
        // byte: 0x81 for texture, 0x85 for texture alpha. In "texture * constant + primary alpha"
        // the constant gives 0xA2 and the last source is 3 + 4 = 7.
        uint32_t color;
        // Without a comma the alpha word repeats the colour word. With one it is built from alpha
        // sources: "texture, texture" has first source 1 + 4 = 5 in alpha but 1 in colour.
        uint32_t alpha;
    } cases[] = {
        {"", ParserTextureStage::kDefaultColorCombiner, ParserTextureStage::kDefaultAlphaCombiner},
        {"Combine texture * primary Double", 0x02010103, 0x02010103},
        {"Combine previous Lerp(texture) constant", 0x01008102, 0x01008102},
        {"Combine texture, texture", 0x01010000, 0x01050004},
        {"Combine texture", 0x01010000, 0x01010000},
        {"Combine One - texture + previous Quad", 0x04090200, 0x04090200},
        {"Combine previous - constant", 0x01000402, 0x01000402},
        {"Combine texture * constant + primary alpha, previous", 0x0101A207, 0x01040004},
        {"Combine texture Lerp(texture alpha) previous", 0x01018500, 0x01018500},
    };
    for (const auto& c : cases)
    {
        const ParsedText parsed = ParseText(InPass(std::string("SetTexture [_T] { ") + c.stage + " }"));
        ASSERT_TRUE(parsed.shader) << c.stage;
        const ParserTextureStage& stage = FirstPass(parsed).textureStages.at(0);
        EXPECT_EQ(stage.colorCombiner, c.color) << c.stage;
        EXPECT_EQ(stage.alphaCombiner, c.alpha) << c.stage;
        EXPECT_EQ(parsed.errors.size(), 0u) << c.stage;
    }
}

TEST(ShaderGrammar, TextureStages)
{
    // The first stage has no braces at all, and the second sets everything except a combiner.
    const ParsedText parsed = ParseText(InPass("SetTexture [_A]\n"
                                               "SetTexture [_B] { ConstantColor (1, 0, 0, 1)\n"
                                               "Matrix [orvex_LightmapMatrix] }"));
    ASSERT_TRUE(parsed.shader);
    const auto& stages = FirstPass(parsed).textureStages;
    ASSERT_EQ(stages.size(), 2u);
    EXPECT_EQ(stages[0].texture, PropertyIndex("_A"));
    // A stage without a block keeps both default combiners instead of being dropped.
    EXPECT_EQ(stages[0].colorCombiner, ParserTextureStage::kDefaultColorCombiner);
    EXPECT_FALSE(stages[0].hasConstantColor);
    EXPECT_EQ(stages[0].constantColor.x.name, -1);
    EXPECT_EQ(stages[1].texture, PropertyIndex("_B"));
    EXPECT_TRUE(stages[1].hasConstantColor);
    EXPECT_EQ(stages[1].constantColor.x.val, 1.0f);
    // This one matrix name sets a flag on the stage; another name, such as _Other in the next
    // test, only gives a warning.
    EXPECT_TRUE(stages[1].usesLightmapMatrix);
    EXPECT_TRUE(PassState("").channels.inputMask == 0);
}

// Removed fixed-function forms are warnings at the line where their rule ends.
TEST(ShaderGrammar, RemovedFeaturesWarnAtTheirLine)
{
    const ParsedText parsed =
        ParseText("Shader \"S\" {\n"
                  "Properties { _T (\"t\", 2D) = \"\" {\nTexGen CubeNormal\nMatrix [_M]\nLightmapMode } }\n"
                  "SubShader { Pass {\n"
                  "SetTexture [_T] {\nCombine texture +\n- previous\n"
                  "Combine texture Dot3 previous\n"
                  "Combine texture dot3rgba previous\n"
                  "Combine texture * previous - constant\n"
                  "Combine texture * previous + - constant\n"
                  "Double\n"
                  "Matrix [_Other]\n"
                  "} } } }");
    ASSERT_TRUE(parsed.shader);
    EXPECT_EQ(Records(parsed.errors), (std::vector<std::string>{
                                          "Fixed function TexGen used; it doesn't do anything now@3w",
                                          "Fixed function texture matrix '_M' used; they don't do anything now@4w",
                                          "Support for SetTexture combiner +- has been removed@9w",
                                          "Support for SetTexture combiner dot3 has been removed@10w",
                                          "Support for SetTexture combiner dot3rgba has been removed@11w",
                                          "Support for SetTexture combiner *- has been removed@13w",
                                          "Support for SetTexture combiner *+- has been removed@14w",
                                          "Fixed function texture matrix '_Other' used; they don't do anything now@15w",
                                      }));
    const ParserTextureStage& stage = FirstPass(parsed).textureStages.at(0);
    // Removed combiners still write their word, and the last Combine of a stage wins: 02 from
    // Double, 01 for texture, 0xA0 with previous as 0, and 02 for constant.
    EXPECT_EQ(stage.colorCombiner, 0x0201A002u);
}

TEST(ShaderGrammar, Properties)
{
    // Covers each value form once. Note "_Four", which is declared as Float but given four
    // numbers.
    const ParsedText parsed = ParseText("Shader \"S\" {\nProperties {\n"
                                        "_Color (\"Main Color\", Color) = (1, 0.5, 0, 0.25)\n"
                                        "[HDR] [Header(Look)] _Tint (\"Tint\", Color) = (1, 1, 1)\n"
                                        "_Dir (\"Direction\", Vector) = (0, 1, 0, 0)\n"
                                        "_Four (\"Four\", Float) = (1, 2, 3, 4)\n"
                                        "_Count (\"Count\", Int) = 3\n"
                                        "_Cut (\"Cutoff\", Range(0, 1)) = 0.5\n"
                                        "_MainTex (\"Base\", 2D) = \"white\" { }\n"
                                        "_Cube (\"Env\", Cube) = \"\" { TexGen SphereMap }\n"
                                        "}\nSubShader { Pass { } } }");
    ASSERT_TRUE(parsed.shader) << testing::PrintToString(Records(parsed.errors));
    const auto& properties = parsed.shader->properties;
    ASSERT_EQ(properties.size(), 8u);
    // The type follows the form of the value, so "_Four" becomes a vector, and Int is stored as a
    // float. A colour with three numbers gets alpha 1. The range keeps its value first and then
    // its limits: 0.5, 0, 1.
    const struct
    {
        const char* name;
        int type;
        float value[4];
    } expected[] = {
        {"_Color", ParserProperty::kColor, {1, 0.5f, 0, 0.25f}}, {"_Tint", ParserProperty::kColor, {1, 1, 1, 1}},
        {"_Dir", ParserProperty::kVector, {0, 1, 0, 0}},         {"_Four", ParserProperty::kVector, {1, 2, 3, 4}},
        {"_Count", ParserProperty::kFloat, {3, 0, 0, 0}},        {"_Cut", ParserProperty::kRange, {0.5f, 0, 1, 0}},
        {"_MainTex", ParserProperty::kTexture, {0, 0, 0, 0}},    {"_Cube", ParserProperty::kTexture, {0, 0, 0, 0}},
    };
    for (size_t i = 0; i < properties.size(); ++i)
    {
        EXPECT_EQ(properties[i].name, expected[i].name);
        EXPECT_EQ(properties[i].type, expected[i].type) << expected[i].name;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(properties[i].defaultValue[k], expected[i].value[k]) << expected[i].name << k;
    }
    EXPECT_EQ(properties[0].description, "Main Color");
    EXPECT_EQ(properties[1].flags, uint32_t(ParserProperty::kHDR));
    // HDR became a flag and left the list; only attributes that are not known remain here.
    EXPECT_EQ(properties[1].attributes, std::vector<std::string>{"Header(Look)"});
    EXPECT_EQ(properties[6].textureDefault, "white");
    EXPECT_EQ(properties[6].textureDimension, 2);
    EXPECT_EQ(properties[7].textureDefault, "");
    // Cube is dimension 4 and 2D is 2, while 5 is what a property holds when no dimension was
    // given.
    EXPECT_EQ(properties[7].textureDimension, 4);
}

TEST(ShaderGrammar, ProgramsLandInTheirPassBySlot)
{
    // The first program stands before the pass, directly in the subshader, and must reach no pass.
    // "VP" tests that program kinds are matched with their case, and the second "fp" tests a kind
    // given twice.
    const ParsedText parsed =
        ParseText("Shader \"S\" { SubShader {\n"
                  "Program \"vp\" { SubProgram { \"left behind\" } }\n"
                  "Pass {\n"
                  "Program \"vp\" { SubProgram \"gles \" { \"first\" } SubProgram { \"second\" } }\n"
                  "Program \"fp\" { SubProgram \"d3d9\" { \"third\" } }\n"
                  "Program \"VP\" { }\n"
                  "Program \"fp\" { }\n"
                  "}\n"
                  "Pass { } } }");
    ASSERT_TRUE(parsed.shader);
    // Both problems are errors, yet the tree is still returned, because only failures of the
    // grammar itself discard it.
    EXPECT_EQ(Records(parsed.errors), (std::vector<std::string>{"Shader program had errors@6",
                                                                "Shader program of type 'fp' already exists@7"}));
    const ParserPass& pass = FirstPass(parsed);
    ASSERT_TRUE(pass.programs[1]);
    // Two sub-programs and not three: the one from the subshader did not join this pass.
    ASSERT_EQ(pass.programs[1]->subPrograms.size(), 2u);
    EXPECT_EQ(pass.programs[1]->subPrograms[0]->text, "first");
    EXPECT_EQ(pass.programs[1]->subPrograms[1]->text, "second");
    ASSERT_TRUE(pass.programs[2]);
    // The second "fp" is reported as a duplicate but still takes the slot, so the sub-program
    // "third" is gone.
    EXPECT_TRUE(pass.programs[2]->subPrograms.empty());
    EXPECT_FALSE(pass.programs[0]);
    // The second pass follows one with programs, so a filled slot here would mean that programs
    // leak from one pass to the next.
    for (int kind = 0; kind < kParserProgramSlots; ++kind)
        EXPECT_FALSE(FirstPass(parsed, 0, 1).programs[kind]) << kind;
}

TEST(ShaderGrammar, SubProgramsTheRendererCannotRunAreReadAndDropped)
{
    // One sub-program has no name; it is kept for every renderer, as the name check applies to
    // named ones only. The trailing blanks in the names do no harm, because the check looks for a
    // substring.
    const std::string text = InPass("Program \"vp\" {\n"
                                    "SubProgram \"gles \" { \"a\" }\n"
                                    "SubProgram \"d3d11 \" { \"b\" }\n"
                                    "SubProgram { \"c\" }\n"
                                    "SubProgram \"metal \" { \"d\" }\n"
                                    "}");
    // Renderer 2 looks for "d3d11" and ignores the list. Renderers 8, 11 and 17 use the list
    // alone, so 11 with an empty list keeps just the unnamed "c", while 17 with "d3d" keeps "d3d11
    // " although the entry is only a part of the name.
    const struct
    {
        int renderer;
        std::vector<std::string> accepted;
        std::vector<std::string> texts;
    } cases[] = {
        {kNullRenderer, {}, {"a", "b", "c", "d"}},
        {2, {}, {"b", "c"}},
        {8, {"gles"}, {"a", "c"}},
        {11, {}, {"c"}},
        // Metal keeps every named sub-program; the device judges the texts.
        {16, {"metal "}, {"a", "b", "c", "d"}},
        {17, {"glcore", "d3d"}, {"b", "c"}},
    };
    for (const auto& c : cases)
    {
        const ParsedText parsed = ParseText(text, c.renderer, c.accepted);
        ASSERT_TRUE(parsed.shader) << c.renderer;
        // Gathers the texts in stored order, so the comparison also checks that dropping some
        // keeps the order of the rest.
        std::vector<std::string> texts;
        for (const auto& subProgram : FirstPass(parsed).programs[1]->subPrograms)
            texts.push_back(subProgram->text);
        EXPECT_EQ(texts, c.texts) << c.renderer;
    }
}

TEST(ShaderGrammar, SubProgramItems)
{
    // The order of the items matters: vectors and matrices before ConstBuffer belong to the
    // sub-program, those after it to the buffer. Bind takes no comma here, unlike in BindChannels.
    const ParsedText parsed = ParseText(InPass("Program \"fp\" { SubProgram \"gles\" {\n"
                                               "Keywords { \"PARSER_KW_ONE\" \"PARSER_KW_TWO\" }\n"
                                               "Bind \"vertex\" Vertex\n"
                                               "Bind \"texcoord1\" TexCoord0\n"
                                               "Float 0 [_F]\n"
                                               "Vector 1 [_V]\n"
                                               "Vector 2 [_V3] 3\n"
                                               "VectorHalf 3 [_H] 2\n"
                                               "ScalarBool 4 [_B]\n"
                                               "Matrix 5 [_M]\n"
                                               "MatrixHalf 6 [_MH] 3\n"
                                               "SetTexture 0 [_Main] 2D 3\n"
                                               "SetTexture 4 [_Cube] Cube\n"
                                               "SetTexture [_Any] Any\n"
                                               "SetBuffer 2 [_Buf]\n"
                                               "ConstBuffer \"Globals\" 100\n"
                                               "Vector 0 [_InBuffer]\n"
                                               "Matrix 16 [_InBufferM]\n"
                                               "BindCB \"Globals\" 1\n"
                                               "\"code\"\n"
                                               "} }"));
    ASSERT_TRUE(parsed.shader) << testing::PrintToString(Records(parsed.errors));
    const ParserSubProgram& sub = *FirstPass(parsed).programs[2]->subPrograms.at(0);
    EXPECT_EQ(sub.text, "code");
    EXPECT_TRUE(sub.keywords.IsEnabled(GetShaderKeywordIndex("PARSER_KW_ONE")));
    EXPECT_TRUE(sub.keywords.IsEnabled(GetShaderKeywordIndex("PARSER_KW_TWO")));
    // The count rules out keywords other than the two enabled ones.
    EXPECT_EQ(sub.keywords.Count(), 2);
    EXPECT_EQ(sub.bindings.sourceChannel[0], 0);
    EXPECT_EQ(sub.bindings.sourceChannel[4], 4);

    std::vector<std::string> vectors;
    for (const ParserVectorParam& p : sub.vectorParams)
        vectors.push_back(p.name + ":" + std::to_string(p.type) + "," + std::to_string(p.index) + "," +
                          std::to_string(p.dimension));
    // Each entry reads name:type,index,dimension. A scalar has dimension 1 and a Vector without a
    // number has 4; the type is 0 for float, 2 for bool and 3 for half. _InBuffer is absent
    // because it went to the constant buffer.
    EXPECT_EQ(vectors, (std::vector<std::string>{"_F:0,0,1", "_V:0,1,4", "_V3:0,2,3", "_H:3,3,2", "_B:2,4,1"}));
    // The third matrix is in the constant buffer. A matrix without a row count gets 4 rows.
    ASSERT_EQ(sub.matrixParams.size(), 2u);
    EXPECT_EQ(sub.matrixParams[0].rows, 4);
    EXPECT_EQ(sub.matrixParams[1].type, 3);
    EXPECT_EQ(sub.matrixParams[1].rows, 3);

    std::vector<std::string> textures;
    for (const ParserTextureParam& p : sub.textureParams)
        textures.push_back(p.name + ":" + std::to_string(p.index) + "," + std::to_string(p.samplerIndex) + "," +
                           std::to_string(p.dimension));
    // Each entry reads name:index,sampler,dimension. Without a sampler the texture's index is
    // used, as for _Cube with 4,4. _Any has no index either and gets 2, the number of textures
    // declared before it.
    EXPECT_EQ(textures, (std::vector<std::string>{"_Main:0,3,2", "_Cube:4,4,4", "_Any:2,2,5"}));
    ASSERT_EQ(sub.bufferParams.size(), 1u);
    EXPECT_EQ(sub.bufferParams[0].index, 2);

    ASSERT_EQ(sub.constantBuffers.size(), 1u);
    EXPECT_EQ(sub.constantBuffers[0].name, "Globals");
    EXPECT_EQ(sub.constantBuffers[0].size, 100);
    ASSERT_EQ(sub.constantBuffers[0].vectorParams.size(), 1u);
    EXPECT_EQ(sub.constantBuffers[0].vectorParams[0].name, "_InBuffer");
    ASSERT_EQ(sub.constantBuffers[0].matrixParams.size(), 1u);
    ASSERT_EQ(sub.constantBufferBindings.size(), 1u);
    EXPECT_EQ(sub.constantBufferBindings[0].bindIndex, 1);
}

TEST(ShaderGrammar, DirectivesKeepTheParseGoingAndSetLines)
{
    const ParsedText parsed = ParseText("Shader \"S\" {\n#error first\n#line 100\nSubShader {\n"
                                        "Pass { Program \"xx\" { } }\n} }");
    EXPECT_TRUE(parsed.shader);
    EXPECT_EQ(Records(parsed.errors), (std::vector<std::string>{"first@2", "Shader program had errors@101"}));
}

TEST(ShaderGrammar, CategoryNestingIsBounded)
{
    const auto nested = [](int depth) {
        std::string text = "Shader \"S\" {";
        for (int i = 0; i < depth; ++i)
            text += "Category{";
        return text + std::string(size_t(depth), '}') + "}";
    };
    // A depth of 1000 must work and 100000 must fail as an ordinary parse error instead of
    // overflowing the stack. The exact limit lies between them and is not fixed by this test.
    const ParsedText shallow = ParseText(nested(1000));
    EXPECT_TRUE(shallow.shader);
    const ParsedText deep = ParseText(nested(100000));
    EXPECT_FALSE(deep.shader);
    EXPECT_EQ(Records(deep.errors), std::vector<std::string>{"Parse error: memory exhausted@1"});
}
} // namespace Lumacode
