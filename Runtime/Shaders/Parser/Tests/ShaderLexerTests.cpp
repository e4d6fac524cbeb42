/*
 * Feeds short shader texts to ShaderLexer and checks the token kinds, values, line numbers, final
 * mode and error records that come back. Nearly every test goes through one helper, which drives a
 * fresh lexer from BeginText through NextToken to EndText and copies what it saw into plain
 * records that outlive the lexer. Most tests then walk a table of texts with expected results and
 * stream the text into a failed check to show which row broke. The last test drives a lexer by
 * hand, because it needs two texts through the same object.
 */
#include "Runtime/Shaders/Parser/ShaderLexer.h"
#include "Runtime/Shaders/ShaderErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Lumacode
{
namespace
{
// A copy of one token. The text is an owned string, so it stays valid after the lexer moves on or
// is destroyed.
struct ScannedToken
{
    int kind;
    int integer;
    float number;
    std::string text;
    int line;
};

// The result of scanning one text to its end. The lexer writes its messages straight into errors,
// so this object has to exist before the lexer does.
struct ScannedText
{
    std::vector<ScannedToken> tokens;
    ShaderErrors errors;
    // The mode after the last token, taken before EndText.
    ShaderLexer::Mode endMode;
};

// Scans until kTokEnd, which is not stored, so an empty token list means that the text produced
// nothing. A text that fails also ends in kTokEnd, and the failure then shows only in errors.
ScannedText Scan(const std::string& text)
{
    ScannedText scanned;
    ShaderLexer lexer(scanned.errors);
    // EXPECT rather than ASSERT, because the fatal form needs a function that returns void.
    EXPECT_TRUE(lexer.BeginText(text.data(), text.size()));
    for (int kind = lexer.NextToken(); kind != kTokEnd; kind = lexer.NextToken())
    {
        const ShaderTokenValue& value = lexer.Value();
        // CurrentLine is read once the token is complete, so a string that spans a line break is
        // recorded with the line it ends on.
        scanned.tokens.push_back({kind, value.integer, value.number, std::string(value.text), lexer.CurrentLine()});
    }
    // This must come before EndText, which resets the lexer for its next text and would hide the
    // mode the text led to.
    scanned.endMode = lexer.GetMode();
    lexer.EndText();
    return scanned;
}

// Drops everything but the kinds, including any errors, so it suits texts whose messages don't
// matter.
std::vector<int> Kinds(const std::string& text)
{
    std::vector<int> kinds;
    // The loop binds to a member of the temporary result, which keeps the whole result alive until
    // the loop ends.
    for (const ScannedToken& token : Scan(text).tokens)
        kinds.push_back(token.kind);
    return kinds;
}

// The messages of the records in the list's order.
std::vector<std::string> Messages(const ShaderErrors& errors)
{
    std::vector<std::string> messages;
    for (const ShaderError& error : errors)
        messages.push_back(error.message + "@" + std::to_string(error.line) + (error.warning ? "w" : "e"));
    return messages;
}
} // namespace

// Each text's last token, scanned in the mode the earlier words switch to.
TEST(ShaderLexer, ModesDecideWhichWordsAreKeywords)
{
    // The words before the last one matter as much as the last. In "2D Color" the dimension
    // switches to texture mode, where Color is a plain identifier; in the row that adds "{ }"
    // before Color, the closing brace restores normal mode and Color is a keyword again.
    const struct
    {
        // Matching ignores case. A source with an Alpha suffix is one token only with a single
        // blank between the words: "Texture Alpha" gives 5, while "Primary  Alpha" with two blanks
        // ends in an identifier.
        const char* text;
        int kind;
        // The integer the token carries, 0 for plain keywords. It is not compared for identifiers
        // and numbers.
        int value;
    } cases[] = {
        {"SUBSHADER", kTokSubShader, 0},
        {"subshader", kTokSubShader, 0},
        {"Shader1", kTokID, 0},
        {"SubShaderX", kTokID, 0},
        {"Blend SrcAlpha", kTokBlendFactor, 5},
        {"Blend OneMinusConstantAlpha", kTokBlendFactor, 0},
        {"BlendOp HSLLuminosity", kTokBlendOpValue, 35},
        {"Cull Back", kTokCullMode, 2},
        {"On", kTokOn, 0},
        {"False", kTokOff, 0},
        // Bind mode: the mode's own "Color" wins over the shared one.
        {"Bind \"c\", Color", kTokVertexComponent, 1},
        {"Bind \"c\", texcoord7", kTokVertexComponent, 11},
        {"Bind \"c\", Attr15", kTokVertexComponent, 27},
        {"Bind \"c\", TexCoord10", kTokID, 0},
        {"Bind \"c\", Color Color", kTokColor, 0},
        // Fog mode.
        {"Fog { Mode Off", kTokFogMode, 0},
        {"Fog { Mode Global", kTokFogMode, -1},
        {"Fog { Mode Exp2", kTokFogMode, 3},
        {"Fog { Blend", kTokID, 0},
        {"Fog { } Blend", kTokBlend, 0},
        // Stencil mode.
        {"Stencil { Pass Zero", kTokStencilOpValue, 1},
        {"Stencil { Pass", kTokStencilPass, 0},
        {"Stencil { ZFailBack", kTokZFailBack, 0},
        {"Stencil { Comp NotEqual", kTokCompareFunc, 6},
        {"Stencil { Comp NotEqual Keep", kTokStencilOpValue, 0},
        {"Stencil { } Pass", kTokPass, 0},
        // Texture mode.
        {"SetTexture [_T] { Combine One", kTokOne, 0},
        {"SetTexture [_T] { Combine Texture Alpha", kTokCombinerSource, 5},
        {"SetTexture [_T] { Combine Primary  Alpha", kTokID, 0},
        {"SetTexture [_T] { Combine Constant alpha", kTokCombinerSource, 6},
        {"SetTexture [_T] { ZWrite", kTokID, 0},
        {"SetTexture [_T] { Matrix", kTokMatrix, 0},
        {"SetTexture [_T] { } ZWrite", kTokZWrite, 0},
        {"SetTexture [_T] TexGen CubeNormal", kTokTexGenMode, 0},
        {"SetTexture [_T] TexGen CubeNormal Combine", kTokCombine, 0},
        {"2D", kTokTexDimension, 2},
        {"Rect", kTokTexDimension, 2},
        {"cube", kTokTexDimension, 4},
        {"Any", kTokTexDimension, 5},
        {"2D Color", kTokID, 0},
        {"2D ) = \"\" { } Color", kTokColor, 0},
        {"Int", kTokFloat, 0},
        // Compare mode lasts until a compare function or a switching word.
        {"ZTest LEqual", kTokCompareFunc, 4},
        {"ZTest Off Always", kTokCompareFunc, 8},
        {"ZTest Off SetTexture", kTokID, 0},
        {"ZTest Off 2D", kTokID, 0},
        {"ZTest Off ZWrite Off SetTexture", kTokID, 0},
        {"AlphaTest [_Cut] Greater", kTokCompareFunc, 5},
        {"ZTest Off Pass SetTexture", kTokSetTexture, 0},
        {"ZTest Off GrabPass SetTexture", kTokSetTexture, 0},
        {"ZTest Off UsePass SetTexture", kTokSetTexture, 0},
        {"ZTest Off Blend SetTexture", kTokSetTexture, 0},
        {"ZTest Off BlendOp SetTexture", kTokSetTexture, 0},
        {"ZTest Off Program SetTexture", kTokSetTexture, 0},
        {"ZTest Off SubProgram SetTexture", kTokSetTexture, 0},
        {"ZTest Off Less SetTexture", kTokSetTexture, 0},
        // Colour-mask mode.
        {"ColorMask RGBA", kTokColorMaskValue, 15},
        {"ColorMask rgb", kTokColorMaskValue, 14},
        {"ColorMask A", kTokColorMaskValue, 1},
        {"ColorMask 0", kTokColorMaskValue, 0},
        {"ColorMask 0.5", kTokNumber, 0},
        {"ColorMask RGBAx", kTokID, 0},
        {"ColorMask Off 0", kTokColorMaskValue, 0},
        {"ColorMask [_M] Offset 0", kTokColorMaskValue, 0},
        {"ColorMask RGB 0", kTokNumber, 0},
        // Colour-material mode skips everything but its two words.
        {"ColorMaterial x\n@ AmbientAndDiffuse", kTokColorMaterialMode, 2},
        {"ColorMaterial Emission", kTokColorMaterialMode, 1},
        {"ColorMaterial Emission Emission", kTokEmission, 0},
    };
    for (const auto& c : cases)
    {
        const ScannedText scanned = Scan(c.text);
        // Fatal, because back() on an empty list is undefined.
        ASSERT_FALSE(scanned.tokens.empty()) << c.text;
        EXPECT_EQ(scanned.tokens.back().kind, c.kind) << c.text;
        if (c.kind != kTokID && c.kind != kTokNumber)
        {
            EXPECT_EQ(scanned.tokens.back().integer, c.value) << c.text;
        }
    }
}

TEST(ShaderLexer, ModeAfterSwitchingWords)
{
    // On, Off and a bracket name leave compare and colour-mask mode in force, while a real value
    // such as Greater or RGB ends it. Bind switches mode on its own but not after SetTexture,
    // where texture mode stays.
    const struct
    {
        const char* text;
        ShaderLexer::Mode mode;
    } cases[] = {
        {"ZTest Off", ShaderLexer::kLexCompare},
        {"AlphaTest On", ShaderLexer::kLexCompare},
        {"ZTest [_Z]", ShaderLexer::kLexCompare},
        {"ZTest Greater", ShaderLexer::kLexNormal},
        {"ColorMask Off", ShaderLexer::kLexColorMask},
        {"ColorMask [_P]", ShaderLexer::kLexColorMask},
        {"ColorMask RGB", ShaderLexer::kLexNormal},
        {"_T (\"t\", 2D) = \"white\"", ShaderLexer::kLexTexture},
        {"SetTexture [_T] TexGen", ShaderLexer::kLexTexGen},
        {"ColorMaterial", ShaderLexer::kLexColorMaterial},
        {"Bind", ShaderLexer::kLexBind},
        {"SetTexture [_T] Bind", ShaderLexer::kLexTexture},
        {"Fog {", ShaderLexer::kLexFog},
        {"Stencil { Ref 1 }", ShaderLexer::kLexNormal},
        {"}", ShaderLexer::kLexNormal},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Scan(c.text).endMode, c.mode) << c.text;
}

TEST(ShaderLexer, NumbersAndSingleCharacters)
{
    // A minus joins the number only when a digit or point with digits follows directly, so "--5"
    // is '-' and then -5. There are no exponents: "1e5" is 1 followed by an identifier.
    const struct
    {
        const char* text;
        // Single characters use their unsigned byte value as the kind, so 0xC3 must not come out
        // negative.
        std::vector<int> kinds;
        // The last number in the text, or 0 if it has none. It is compared exactly, so 0.1 must
        // convert to the same float as the literal.
        float number;
    } cases[] = {
        {"-.5", {kTokNumber}, -0.5f},
        {"5.", {kTokNumber}, 5.0f},
        {"12.25", {kTokNumber}, 12.25f},
        {"-3", {kTokNumber}, -3.0f},
        {"0.1", {kTokNumber}, 0.1f},
        {"1e5", {kTokNumber, kTokID}, 1.0f},
        {"- 5", {'-', kTokNumber}, 5.0f},
        {"--5", {'-', kTokNumber}, -5.0f},
        {"-.x", {'-', '.', kTokID}, 0.0f},
        {"+5", {'+', kTokNumber}, 5.0f},
        {"2Dx", {kTokTexDimension, kTokID}, 0.0f},
        {"@ \f\v", {'@', '\f', '\v'}, 0.0f},
        {"\xC3\xA9", {0xC3, 0xA9}, 0.0f},
    };
    for (const auto& c : cases)
    {
        const ScannedText scanned = Scan(c.text);
        std::vector<int> kinds;
        float number = 0;
        for (const ScannedToken& token : scanned.tokens)
        {
            kinds.push_back(token.kind);
            if (token.kind == kTokNumber)
                number = token.number;
        }
        EXPECT_EQ(kinds, c.kinds) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
    }
}

TEST(ShaderLexer, TextsOfStringsBracketNamesAndIdentifiers)
{
    const ScannedText scanned = Scan("\"a b\nc\" [_Main Tex(1,2).x] #id [ x] [_open \"\"");
    ASSERT_EQ(scanned.tokens.size(), 9u);
    EXPECT_EQ(scanned.tokens[0].kind, kTokString);
    EXPECT_EQ(scanned.tokens[0].text, "a b\nc");
    // The line break inside the string is counted before the token is returned.
    EXPECT_EQ(scanned.tokens[0].line, 2);
    EXPECT_EQ(scanned.tokens[1].kind, kTokBracketName);
    EXPECT_EQ(scanned.tokens[1].text, "_Main Tex(1,2).x");
    EXPECT_EQ(scanned.tokens[2].kind, kTokID);
    EXPECT_EQ(scanned.tokens[2].text, "#id");
    // A bracket followed by a blank, and one never closed, are characters.
    EXPECT_EQ(scanned.tokens[3].kind, '[');
    EXPECT_EQ(scanned.tokens[4].kind, kTokID);
    EXPECT_EQ(scanned.tokens[5].kind, ']');
    EXPECT_EQ(scanned.tokens[6].kind, '[');
    EXPECT_EQ(scanned.tokens[7].kind, kTokID);
    EXPECT_EQ(scanned.tokens[8].kind, kTokString);
    EXPECT_EQ(scanned.tokens[8].text, "");
}

TEST(ShaderLexer, UnclosedQuotesAreCharacters)
{
    // Quotes pair from the left, and one without a partner becomes a character while the text
    // after it is scanned normally.
    EXPECT_EQ(Kinds("\"a\" \"b"), (std::vector<int>{kTokString, '"', kTokID}));
    EXPECT_EQ(Kinds("\" \" \""), (std::vector<int>{kTokString, '"'}));
}

TEST(ShaderLexer, LineBreaksAndComments)
{
    // A carriage return and line feed count as one break in either order, but two of the same kind
    // count as two. Block comments nest, so "still" yields no token. A lone carriage return inside
    // a string is not counted.
    const struct
    {
        const char* text;
        int lastLine;
    } cases[] = {
        {"a\nb", 2},
        {"a\r\nb", 2},
        {"a\n\rb", 2},
        {"a\rb", 2},
        {"a\n\nb", 3},
        {"a\r\rb", 3},
        {"a // x\nb", 2},
        {"a // x\rb", 2},
        {"a /* x\n y \r\n z */ b", 3},
        {"a /* /* inner */ still \n comment */ b", 2},
        {"a /* ***/ b", 1},
        {"a /**/ b", 1},
        {"\"x\r\" b", 1},
    };
    for (const auto& c : cases)
    {
        const ScannedText scanned = Scan(c.text);
        ASSERT_EQ(scanned.tokens.size(), c.text[0] == '"' ? 2u : 2u) << c.text;
        EXPECT_EQ(scanned.tokens.back().line, c.lastLine) << c.text;
        EXPECT_EQ(scanned.errors.size(), 0u) << c.text;
    }
}

TEST(ShaderLexer, NulEndsTheInputOutsideStrings)
{
    // The explicit length keeps the zero byte and the b after it in the string; a plain literal
    // would stop at the a.
    const std::string text("a\0b", 3);
    EXPECT_EQ(Kinds(text), (std::vector<int>{kTokID}));
}

TEST(ShaderLexer, LineDirectiveSetsTheNextLine)
{
    // Digits are joined across blanks, so "4 2" means 42, and no digits mean 0. With a carriage
    // return before the line feed the next line is one higher: 7 leads to 8. Values too large for
    // an int stop at 2147483647.
    const struct
    {
        std::string text;
        int line;
    } cases[] = {
        {"#line 40\nx", 40},
        {"#line 4 2\nx", 42},
        {"#LINE\t7\r\nx", 8},
        {"#line\nx", 0},
        {"#line 99999999999999999999\nx", 2147483647},
        {"#line " + std::string(300, '1') + "\nx", 2147483647},
    };
    for (const auto& c : cases)
    {
        const ScannedText scanned = Scan(c.text);
        ASSERT_FALSE(scanned.tokens.empty()) << c.text;
        EXPECT_EQ(scanned.tokens.back().line, c.line) << c.text;
        EXPECT_EQ(scanned.errors.size(), 0u) << c.text;
    }
    // Past the 255th digit the directive ends; the rest is ordinary text.
    const ScannedText longNumber = Scan("#line " + std::string(257, '1') + "\n");
    // Of the 257 digits the directive takes 255, and the remaining two form one number token.
    ASSERT_EQ(longNumber.tokens.size(), 1u);
    EXPECT_EQ(longNumber.tokens[0].kind, kTokNumber);
    // A letter or digit after the keyword makes it an identifier.
    EXPECT_EQ(Kinds("#line5\n#linex"), (std::vector<int>{kTokID, kTokID}));
}

TEST(ShaderLexer, MessageDirectivesAddRecordsWithoutCountingTheirLineBreak)
{
    const ScannedText scanned = Scan("a\n#warning  look here \n#error bad\r\nb\nc");
    EXPECT_EQ(Messages(scanned.errors), (std::vector<std::string>{"bad@2e", "look here @2w"}));
    ASSERT_EQ(scanned.tokens.size(), 3u);
    EXPECT_EQ(scanned.tokens[1].line, 3);
    EXPECT_EQ(scanned.tokens[2].line, 4);
}

TEST(ShaderLexer, TextErrorsReportAndEndTheInput)
{
    // Each text yields the token for "a" and then fails, so nothing after the faulty part may
    // appear as a token. In the first row two comment openings meet one closing, which leaves the
    // outer comment open.
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"a\n/* /* */ b", "Parse error: Block comment not closed (EOF in comment)@2e"},
        {"a\n#line 5", "Parse error: EOF in #LINE directive@2e"},
        {"a #warning\nb", "Parse error: #warning not terminated@1e"},
        {"a #error no end", "Parse error: #error not terminated@1e"},
        {"a #error   ", "Parse error: #error not terminated@1e"},
    };
    for (const auto& c : cases)
    {
        const ScannedText scanned = Scan(c.text);
        EXPECT_EQ(Messages(scanned.errors), std::vector<std::string>{c.message}) << c.text;
        EXPECT_EQ(scanned.tokens.size(), 1u) << c.text;
    }
}

TEST(ShaderLexer, EndTextResetsForTheNextText)
{
    ShaderErrors errors;
    ShaderLexer lexer(errors);
    ASSERT_TRUE(lexer.BeginText("\n\nZTest", 7));
    EXPECT_EQ(lexer.NextToken(), kTokZTest);
    EXPECT_EQ(lexer.CurrentLine(), 3);
    lexer.EndText();
    // Without a text the lexer reports the end instead of reading the old buffer.
    EXPECT_EQ(lexer.NextToken(), kTokEnd);
    ASSERT_TRUE(lexer.BeginText("Less", 4));
    EXPECT_EQ(lexer.CurrentLine(), 1);
    // ZTest left the lexer in compare mode, where Less would be a compare function. An identifier
    // here proves that EndText restored normal mode.
    EXPECT_EQ(lexer.NextToken(), kTokID);
    EXPECT_EQ(lexer.NextToken(), kTokEnd);
    lexer.EndText();
}
} // namespace Lumacode
