/*
 * Splits shader source into tokens for a parser, one per NextToken call, with a token's payload
 * left in m_Value. BeginText copies the source and must succeed before there is anything to scan;
 * EndText drops the copy and resets the state. The current mode picks the keyword table, so the
 * same word can give different tokens in different blocks, and a keyword may switch the mode for
 * the token after it. Comments, line breaks and # directives are consumed inside NextToken, which
 * keeps m_Line current for error reports. Token text is a view into the copied source.
 */
#include "Runtime/Shaders/Parser/ShaderLexer.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Shaders/ShaderErrors.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <unordered_map>

namespace Lumacode
{
namespace
{
// Directive words are keywords too, so that "#line" followed by a letter or
// digit stays an identifier by the longest-match rule.
enum DirectiveToken
{
    // Negative, so these cannot clash with the character codes 0 to 255 that SingleCharacter
    // returns. NextToken acts on all three itself and does not pass them on to its caller.
    kDirectiveLine = -1,
    kDirectiveWarning = -2,
    kDirectiveError = -3,
};
// Modes index m_Tables and so are not negative, which leaves -1 free to mean "keep the current
// mode".
constexpr int kStay = -1;
constexpr size_t kMaxLineDigits = 255;
// Sizes the buffer in KeywordTables::Find. A spelling longer than this could be added to a table
// but would not be found.
constexpr size_t kMaxKeywordLength = 32;
constexpr size_t kDigitKeywordLength = 2;

// One keyword row: the token it yields, the number stored in m_Value.integer with it, and the mode
// that applies from the next token on. Rows that share a token and value, such as "On" and "True",
// cannot be told apart by those two.
struct Entry
{
    const char* spelling;
    int token;
    int value = 0;
    int nextMode = kStay;
};
using Group = std::initializer_list<Entry>;

const Group kDirectives = {
    {"#line", kDirectiveLine},
    {"#warning", kDirectiveWarning},
    {"#error", kDirectiveError},
};

// Loaded into the normal, texgen, bind, compare and colour-mask tables. Words that open a
// differently worded block or argument switch to its mode. Words such as "Pass" or "Blend" force
// normal mode, which matters when they arrive while an argument mode is still active because its
// expected value never came.
const Group kSharedWords = {
    {"Shader", kTokShader},
    {"Properties", kTokProperties},
    {"Range", kTokRange},
    {"Category", kTokCategory},
    {"SubShader", kTokSubShader},
    {"Tags", kTokTags},
    {"LOD", kTokLOD},
    {"Name", kTokName},
    {"Fallback", kTokFallback},
    {"Dependency", kTokDependency},
    {"CustomEditor", kTokCustomEditor},
    {"Pass", kTokPass, 0, ShaderLexer::kLexNormal},
    {"GrabPass", kTokGrabPass, 0, ShaderLexer::kLexNormal},
    {"UsePass", kTokUsePass, 0, ShaderLexer::kLexNormal},
    {"Program", kTokProgram, 0, ShaderLexer::kLexNormal},
    {"SubProgram", kTokSubProgram, 0, ShaderLexer::kLexNormal},
    {"GpuProgramID", kTokGpuProgramID},
    {"BindChannels", kTokBindChannels},
    {"Material", kTokMaterial},
    {"Ambient", kTokAmbient},
    {"Diffuse", kTokDiffuse},
    {"Specular", kTokSpecular},
    {"Emission", kTokEmission},
    {"Shininess", kTokShininess},
    {"Lighting", kTokLighting},
    {"SeparateSpecular", kTokSeparateSpecular},
    {"Offset", kTokOffset},
    {"Cull", kTokCull},
    {"ZWrite", kTokZWrite},
    {"AlphaToMask", kTokAlphaToMask},
    {"Color", kTokColor},
    {"On", kTokOn},
    {"True", kTokOn},
    {"Off", kTokOff},
    {"False", kTokOff},
    {"Front", kTokCullMode, 1},
    {"Back", kTokCullMode, 2},
    {"Bind", kTokBind, 0, ShaderLexer::kLexBind},
    {"ZTest", kTokZTest, 0, ShaderLexer::kLexCompare},
    {"AlphaTest", kTokAlphaTest, 0, ShaderLexer::kLexCompare},
    {"Fog", kTokFog, 0, ShaderLexer::kLexFog},
    {"Stencil", kTokStencil, 0, ShaderLexer::kLexStencil},
    {"ColorMask", kTokColorMask, 0, ShaderLexer::kLexColorMask},
    {"ColorMaterial", kTokColorMaterial, 0, ShaderLexer::kLexColorMaterial},
    {"Blend", kTokBlend, 0, ShaderLexer::kLexNormal},
    {"BlendOp", kTokBlendOp, 0, ShaderLexer::kLexNormal},
    // Blend factors; the constant-colour factors read as their nearest fixed one.
    {"Zero", kTokBlendFactor, 0},
    {"One", kTokBlendFactor, 1},
    {"DstColor", kTokBlendFactor, 2},
    {"SrcColor", kTokBlendFactor, 3},
    {"OneMinusDstColor", kTokBlendFactor, 4},
    {"SrcAlpha", kTokBlendFactor, 5},
    {"OneMinusSrcColor", kTokBlendFactor, 6},
    {"DstAlpha", kTokBlendFactor, 7},
    {"OneMinusDstAlpha", kTokBlendFactor, 8},
    {"SrcAlphaSaturate", kTokBlendFactor, 9},
    {"OneMinusSrcAlpha", kTokBlendFactor, 10},
    {"ConstantColor", kTokBlendFactor, 1},
    {"ConstantAlpha", kTokBlendFactor, 1},
    {"OneMinusConstantColor", kTokBlendFactor, 0},
    {"OneMinusConstantAlpha", kTokBlendFactor, 0},
    // Blend operations.
    {"Add", kTokBlendOpValue, 0},
    {"Sub", kTokBlendOpValue, 1},
    {"RevSub", kTokBlendOpValue, 2},
    {"Min", kTokBlendOpValue, 3},
    {"Max", kTokBlendOpValue, 4},
    {"LogicalClear", kTokBlendOpValue, 5},
    {"LogicalSet", kTokBlendOpValue, 6},
    {"LogicalCopy", kTokBlendOpValue, 7},
    {"LogicalCopyInverted", kTokBlendOpValue, 8},
    {"LogicalNoop", kTokBlendOpValue, 9},
    {"LogicalInvert", kTokBlendOpValue, 10},
    {"LogicalAnd", kTokBlendOpValue, 11},
    {"LogicalNand", kTokBlendOpValue, 12},
    {"LogicalOr", kTokBlendOpValue, 13},
    {"LogicalNor", kTokBlendOpValue, 14},
    {"LogicalXor", kTokBlendOpValue, 15},
    {"LogicalEquiv", kTokBlendOpValue, 16},
    {"LogicalAndReverse", kTokBlendOpValue, 17},
    {"LogicalAndInverted", kTokBlendOpValue, 18},
    {"LogicalOrReverse", kTokBlendOpValue, 19},
    {"LogicalOrInverted", kTokBlendOpValue, 20},
    {"Multiply", kTokBlendOpValue, 21},
    {"Screen", kTokBlendOpValue, 22},
    {"Overlay", kTokBlendOpValue, 23},
    {"Darken", kTokBlendOpValue, 24},
    {"Lighten", kTokBlendOpValue, 25},
    {"ColorDodge", kTokBlendOpValue, 26},
    {"ColorBurn", kTokBlendOpValue, 27},
    {"HardLight", kTokBlendOpValue, 28},
    {"SoftLight", kTokBlendOpValue, 29},
    {"Difference", kTokBlendOpValue, 30},
    {"Exclusion", kTokBlendOpValue, 31},
    {"HSLHue", kTokBlendOpValue, 32},
    {"HSLSaturation", kTokBlendOpValue, 33},
    {"HSLColor", kTokBlendOpValue, 34},
    {"HSLLuminosity", kTokBlendOpValue, 35},
};

// Words of the normal and the texture mode.
const Group kProgramWords = {
    {"SetTexture", kTokSetTexture, 0, ShaderLexer::kLexTexture},
    {"2D", kTokTexDimension, 2, ShaderLexer::kLexTexture},
    {"3D", kTokTexDimension, 3, ShaderLexer::kLexTexture},
    {"Cube", kTokTexDimension, 4, ShaderLexer::kLexTexture},
    {"Rect", kTokTexDimension, 2, ShaderLexer::kLexTexture},
    {"Any", kTokTexDimension, 5, ShaderLexer::kLexTexture},
    {"Float", kTokFloat},
    {"Int", kTokFloat},
    {"Vector", kTokVector},
    {"Matrix", kTokMatrix},
    {"MatrixHalf", kTokMatrixHalf},
    {"Keywords", kTokKeywords},
    {"ConstBuffer", kTokConstBuffer},
    {"BindCB", kTokBindCB},
    {"SetBuffer", kTokSetBuffer},
    {"VectorInt", kTokVectorInt},
    {"ScalarInt", kTokScalarInt},
    {"VectorBool", kTokVectorBool},
    {"ScalarBool", kTokScalarBool},
    {"VectorHalf", kTokVectorHalf},
    {"ScalarHalf", kTokScalarHalf},
    {"VectorShort", kTokVectorShort},
    {"ScalarShort", kTokScalarShort},
};

// Texture mode does not load the shared words, so "Bind" must be listed here, and without a next
// mode: inside a texture block it must not start bind mode. "One" and "ConstantColor" likewise get
// tokens of their own instead of being blend factors. The combiner sources use values 0 to 3,
// leaving bit 4 free for ScanWord's "Alpha" suffix.
const Group kTextureWords = {
    {"Bind", kTokBind},
    {"ConstantColor", kTokConstantColor},
    {"Combine", kTokCombine},
    {"One", kTokOne},
    {"Quad", kTokQuad},
    {"Double", kTokDouble},
    {"Lerp", kTokLerp},
    {"Dot3", kTokDot3},
    {"Dot3rgba", kTokDot3rgba},
    {"LightmapMode", kTokLightmapMode},
    {"TexGen", kTokTexGen, 0, ShaderLexer::kLexTexGen},
    {"Previous", kTokCombinerSource, 0},
    {"Texture", kTokCombinerSource, 1},
    {"Constant", kTokCombinerSource, 2},
    {"Primary", kTokCombinerSource, 3},
};

// Fog mode has only these words and the directives, so "Color" and "Range" are repeated from the
// shared list. "Off" is fog mode 0 here, not kTokOff. No row changes the mode; the closing brace
// does.
const Group kFogWords = {
    {"Color", kTokColor},    {"Mode", kTokMode},       {"Density", kTokDensity},
    {"Range", kTokRange},    {"Off", kTokFogMode, 0},  {"Linear", kTokFogMode, 1},
    {"Exp", kTokFogMode, 2}, {"Exp2", kTokFogMode, 3}, {"Global", kTokFogMode, -1},
};

// Compare functions end compare mode; stencil mode keeps them (KeywordTables).
const Group kCompareFunctions = {
    {"Never", kTokCompareFunc, 1, ShaderLexer::kLexNormal},   {"Less", kTokCompareFunc, 2, ShaderLexer::kLexNormal},
    {"Equal", kTokCompareFunc, 3, ShaderLexer::kLexNormal},   {"LEqual", kTokCompareFunc, 4, ShaderLexer::kLexNormal},
    {"Greater", kTokCompareFunc, 5, ShaderLexer::kLexNormal}, {"NotEqual", kTokCompareFunc, 6, ShaderLexer::kLexNormal},
    {"GEqual", kTokCompareFunc, 7, ShaderLexer::kLexNormal},  {"Always", kTokCompareFunc, 8, ShaderLexer::kLexNormal},
};

// "Pass" and "Zero" mean a stencil setting and a stencil operation here, not a pass block and a
// blend factor. The shared words are not loaded, so they cannot interfere, and the mode lasts
// until the closing brace.
const Group kStencilWords = {
    {"Ref", kTokRef},
    {"ReadMask", kTokReadMask},
    {"WriteMask", kTokWriteMask},
    {"Comp", kTokComp},
    {"CompFront", kTokCompFront},
    {"CompBack", kTokCompBack},
    {"Pass", kTokStencilPass},
    {"Fail", kTokStencilFail},
    {"ZFail", kTokStencilZFail},
    {"PassFront", kTokPassFront},
    {"FailFront", kTokFailFront},
    {"ZFailFront", kTokZFailFront},
    {"PassBack", kTokPassBack},
    {"FailBack", kTokFailBack},
    {"ZFailBack", kTokZFailBack},
    {"Keep", kTokStencilOpValue, 0},
    {"Zero", kTokStencilOpValue, 1},
    {"Replace", kTokStencilOpValue, 2},
    {"IncrSat", kTokStencilOpValue, 3},
    {"DecrSat", kTokStencilOpValue, 4},
    {"Invert", kTokStencilOpValue, 5},
    {"IncrWrap", kTokStencilOpValue, 6},
    {"DecrWrap", kTokStencilOpValue, 7},
};

// All five spellings yield the same token and the value 0, so the chosen one is not reported. Each
// returns to texture mode because "TexGen" is itself a texture-mode word.
const Group kTexGenWords = {
    {"SphereMap", kTokTexGenMode, 0, ShaderLexer::kLexTexture},
    {"EyeLinear", kTokTexGenMode, 0, ShaderLexer::kLexTexture},
    {"CubeReflect", kTokTexGenMode, 0, ShaderLexer::kLexTexture},
    {"CubeNormal", kTokTexGenMode, 0, ShaderLexer::kLexTexture},
    {"ObjectLinear", kTokTexGenMode, 0, ShaderLexer::kLexTexture},
};

// One component name ends bind mode. The numbered TexCoord and Attr names are generated in the
// KeywordTables constructor and continue these values from 4.
const Group kBindWords = {
    {"Vertex", kTokVertexComponent, 0, ShaderLexer::kLexNormal},
    {"Color", kTokVertexComponent, 1, ShaderLexer::kLexNormal},
    {"Color0", kTokVertexComponent, 1, ShaderLexer::kLexNormal},
    {"Normal", kTokVertexComponent, 2, ShaderLexer::kLexNormal},
    {"TexCoord", kTokVertexComponent, 3, ShaderLexer::kLexNormal},
};

// Changes ASCII letters only and ignores the locale, so other bytes pass through as they are.
char ToLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsWordStart(char c)
{
    // '#' counts as a word character so that directives are scanned and looked up like any other
    // keyword.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '#';
}

bool IsWordChar(char c)
{
    return IsWordStart(c) || IsDigit(c);
}

bool IsColorMaskChar(char c)
{
    // '0' is accepted so that a mask of "0", which writes no channel, is read as a mask value and
    // not as a number.
    const char lower = ToLower(c);
    return lower == 'r' || lower == 'g' || lower == 'b' || lower == 'a' || c == '0';
}

bool IsBracketNameChar(char c)
{
    // Allows attribute-like names with arguments, such as "Enum(Off, 0, On, 1)". Line breaks are
    // not accepted, so a bracket name stays on one line.
    return IsWordChar(c) || c == ' ' || c == '(' || c == ')' || c == ',' || c == '.';
}

// Whether the text at p starts with the lower-case word, in any case.
bool StartsWithWord(const char* p, const char* end, const char* lowerWord)
{
    for (; *lowerWord != 0; ++p, ++lowerWord)
    {
        // The bounds test comes first, so a text that ends inside the word is a mismatch and
        // nothing past end is read.
        if (p >= end || ToLower(*p) != *lowerWord)
            return false;
    }
    return true;
}

// One keyword table per mode, keyed by the lower-case spelling. Groups are
// entered in order and the first entry of a spelling wins, so each mode lists
// its own words before the shared ones.
class KeywordTables
{
public:
    // The order of the groups decides clashes: in bind mode "Color" is a vertex component because
    // kBindWords is entered before kSharedWords. The colour-material mode gets no table, since
    // NextToken handles it before any keyword lookup.
    KeywordTables()
    {
        Fill(ShaderLexer::kLexNormal, {&kDirectives, &kProgramWords, &kSharedWords});
        Fill(ShaderLexer::kLexTexture, {&kDirectives, &kTextureWords, &kProgramWords});
        Fill(ShaderLexer::kLexFog, {&kDirectives, &kFogWords});
        Fill(ShaderLexer::kLexStencil, {&kDirectives, &kStencilWords});
        for (Entry entry : kCompareFunctions)
        {
            // A stencil block holds several settings. If "Always" in "Comp Always Pass Keep" went
            // back to normal mode, the following "Pass" would be read as the start of a pass
            // block.
            entry.nextMode = kStay;
            Add(ShaderLexer::kLexStencil, entry.spelling, entry);
        }
        Fill(ShaderLexer::kLexTexGen, {&kDirectives, &kTexGenWords, &kSharedWords});
        Fill(ShaderLexer::kLexBind, {&kDirectives, &kBindWords, &kSharedWords});
        Fill(ShaderLexer::kLexCompare, {&kDirectives, &kCompareFunctions, &kSharedWords});
        Fill(ShaderLexer::kLexColorMask, {&kDirectives, &kSharedWords});
        // Values run on from plain "TexCoord" (3): TexCoord0 to TexCoord7 give 4 to 11, and Attr0
        // to Attr15 give 12 to 27. TexCoord2 is therefore 6 and Attr5 is 17.
        for (int i = 0; i < 8; ++i)
            Add(ShaderLexer::kLexBind, "texcoord" + std::to_string(i),
                {"", kTokVertexComponent, 4 + i, ShaderLexer::kLexNormal});
        for (int i = 0; i < 16; ++i)
            Add(ShaderLexer::kLexBind, "attr" + std::to_string(i),
                {"", kTokVertexComponent, 12 + i, ShaderLexer::kLexNormal});
    }

    // Looks up exactly length characters in any letter case and returns null when the mode has no
    // such word. The returned entry lives as long as the tables.
    const Entry* Find(ShaderLexer::Mode mode, const char* word, size_t length) const
    {
        if (length > kMaxKeywordLength)
            return nullptr;
        char lower[kMaxKeywordLength];
        for (size_t i = 0; i < length; ++i)
            lower[i] = ToLower(word[i]);
        const auto& table = m_Tables[mode];
        // The buffer has no terminating zero; the view carries the length instead.
        const auto found = table.find(std::string_view(lower, length));
        return found == table.end() ? nullptr : &found->second;
    }

private:
    void Fill(ShaderLexer::Mode mode, std::initializer_list<const Group*> groups)
    {
        for (const Group* group : groups)
        {
            for (const Entry& entry : *group)
                Add(mode, entry.spelling, entry);
        }
    }

    void Add(ShaderLexer::Mode mode, std::string spelling, const Entry& entry)
    {
        for (char& c : spelling)
            c = ToLower(c);
        // The table key must view the string held in the deque, not the local one that was moved
        // from. Adding at the end of a deque leaves existing elements in place, so earlier views
        // stay valid, even for short strings that keep their characters inside the object.
        const std::string& key = m_Keys.emplace_back(std::move(spelling));
        // emplace leaves an existing key alone, which is what makes the first entry of a spelling
        // win. Assigning through operator[] would reverse that priority.
        m_Tables[mode].emplace(key, entry);
    }

    // Stable storage of the keys the tables view.
    std::deque<std::string> m_Keys;
    std::unordered_map<std::string_view, Entry> m_Tables[ShaderLexer::kLexColorMask + 1];
};

const KeywordTables& GetKeywordTables()
{
    // Built on the first call and then shared by every lexer; the language makes this
    // initialization thread-safe. The tables are const, so later lookups only read.
    static const KeywordTables tables;
    return tables;
}

// Length of the number at p: an optional minus, then digits with an optional
// point and more digits, or a point and at least one digit; 0 when none.
size_t NumberLength(const char* p, const char* end)
{
    const char* q = p;
    if (q < end && *q == '-')
        ++q;
    const char* digits = q;
    while (q < end && IsDigit(*q))
        ++q;
    // "3", "3." and "-3.25" all match here. Exponents are not part of a number: "1e5" gives the
    // number 1 and then the identifier "e5".
    if (q > digits)
    {
        if (q < end && *q == '.')
        {
            ++q;
            while (q < end && IsDigit(*q))
                ++q;
        }
        return size_t(q - p);
    }
    // Reached without a leading digit, so ".5" and "-.5" match, while a lone "-" or "." gives 0
    // and ends up as a single-character token.
    if (q + 1 < end && *q == '.' && IsDigit(q[1]))
    {
        q += 2;
        while (q < end && IsDigit(*q))
            ++q;
        return size_t(q - p);
    }
    return 0;
}

// Integer digits by repeated multiply-by-ten, each fraction digit with a
// weight a tenth of the previous one, in double, rounded once to float.
float NumberValue(const char* p, size_t length)
{
    // Expects a span measured by NumberLength with a length above 0, as nothing is validated here.
    // For "-2.25" the integer part is 2, the fraction adds 2 * 0.1 and 5 * 0.01, and the sign is
    // applied last.
    const char* end = p + length;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    double value = 0;
    for (; p < end && *p != '.'; ++p)
        value = value * 10 + (*p - '0');
    // Steps over the point; for a plain integer p is already at the end and the fraction loop does
    // not run.
    if (p < end)
        ++p;
    double weight = 0.1;
    for (; p < end; ++p, weight *= 0.1)
        value += (*p - '0') * weight;
    return float(negative ? -value : value);
}

size_t RunLength(const char* p, const char* end, bool (*accepts)(char))
{
    const char* q = p;
    while (q < end && accepts(*q))
        ++q;
    return size_t(q - p);
}
} // namespace

// Takes a private copy, so the caller's buffer need not outlive the call. Views handed out for the
// previous text become invalid here, because the old copy is released first.
bool ShaderLexer::BeginText(const char* text, size_t length)
{
    // Resetting first also puts the line back to 1, so an allocation failure is reported there,
    // and m_Text stays null, which makes NextToken return kTokEnd.
    EndText();
    m_Text.reset(static_cast<char*>(AllocateWithLabel(length + 2, 1, kMemShader)));
    if (!m_Text)
    {
        ReportParseError("memory exhausted");
        return false;
    }
    if (length > 0)
        std::memcpy(m_Text.get(), text, length);
    // The zeros after the text let the scanner look one character ahead without a bounds check,
    // for example when '/' is the last character.
    m_Text[length] = 0;
    m_Text[length + 1] = 0;
    m_End = length;
    // Upper limit for the closing-quote search in ScanString; at first the whole text may still
    // hold one.
    m_UnclosedQuote = length;
    return true;
}

void ShaderLexer::FreeShaderText::operator()(char* text) const
{
    // Must use the same label as the allocation in BeginText.
    FreeWithLabel(text, kMemShader);
}

void ShaderLexer::EndText()
{
    // Frees the copy that m_Value.text may point into, so token text that is still needed has to
    // be copied before this call.
    m_Text.reset();
    m_Pos = 0;
    m_End = 0;
    m_UnclosedQuote = 0;
    m_Mode = kLexNormal;
    m_Line = 1;
    m_Value = ShaderTokenValue();
}

void ShaderLexer::ReportParseError(const char* message)
{
    // The last argument marks a warning; parse errors pass false.
    m_Errors.AddShaderError(std::string("Parse error: ") + message, m_Line, false);
}

void ShaderLexer::NewLine()
{
    // Stops at the maximum instead of overflowing, which a #line directive with a huge number can
    // bring within reach.
    if (m_Line < INT_MAX)
        ++m_Line;
}

// Returns kTokEnd without a text, at the end of the text, and after an unclosed comment or a bad
// directive has been reported. The parser thus sees such an error as an early end. Blanks,
// comments and directives loop around until a real token turns up.
int ShaderLexer::NextToken()
{
    if (!m_Text)
        return kTokEnd;
    // Comes before the normal scan because in this mode quotes, comments and directives have no
    // meaning of their own.
    if (m_Mode == kLexColorMaterial)
        return ScanColorMaterialWord();
    for (;;)
    {
        if (AtEnd())
            return kTokEnd;
        const char c = m_Text[m_Pos];
        switch (c)
        {
        case ' ':
        case '\t': ++m_Pos; continue;
        case '\n':
        case '\r': SkipLineBreak(); continue;
        case '/':
            if (m_Text[m_Pos + 1] == '/')
            {
                // Stops in front of the line break, so the loop meets it next and SkipLineBreak
                // counts it.
                while (!AtEnd() && m_Text[m_Pos] != '\n' && m_Text[m_Pos] != '\r')
                    ++m_Pos;
                continue;
            }
            if (m_Text[m_Pos + 1] == '*')
            {
                if (!SkipBlockComment())
                    return kTokEnd;
                continue;
            }
            return SingleCharacter();
        case '"': return ScanString();
        case '[': return ScanBracketName();
        default: break;
        }
        // Takes everything not handled above, punctuation included: when no word or number fits,
        // it falls back to a single character.
        const int token = ScanWord();
        if (token == kDirectiveLine)
        {
            if (!ReadLineDirective())
                return kTokEnd;
            continue;
        }
        if (token == kDirectiveWarning || token == kDirectiveError)
        {
            if (!ReadMessageDirective(token == kDirectiveWarning))
                return kTokEnd;
            continue;
        }
        return token;
    }
}

// LF, CR, CR LF and LF CR are each one line break.
void ShaderLexer::SkipLineBreak()
{
    const char first = m_Text[m_Pos++];
    const char second = m_Text[m_Pos];
    // The second character joins only if it differs from the first: "\r\n" is one break, while
    // "\n\n" is two and the second is left for the next round.
    if ((second == '\n' || second == '\r') && second != first && m_Pos < m_End)
        ++m_Pos;
    NewLine();
}

bool ShaderLexer::SkipBlockComment()
{
    m_Pos += 2;
    int depth = 1;
    while (m_Pos < m_End)
    {
        const char c = m_Text[m_Pos];
        if (c == '*')
        {
            while (m_Pos < m_End && m_Text[m_Pos] == '*')
                ++m_Pos;
            if (m_Pos < m_End && m_Text[m_Pos] == '/')
            {
                ++m_Pos;
                if (--depth == 0)
                    return true;
            }
        }
        else if (c == '/' && m_Text[m_Pos + 1] == '*')
        {
            m_Pos += 2;
            ++depth;
        }
        else
        {
            ++m_Pos;
            if (c == '\r' && m_Pos < m_End && m_Text[m_Pos] == '\n')
                ++m_Pos;
            if (c == '\n' || c == '\r')
                NewLine();
        }
    }
    ReportParseError("Block comment not closed (EOF in comment)");
    return false;
}

// A quote without a closing one is a token of its own. Remembering where the
// last closing quote was missing keeps a text full of lone quotes linear.
int ShaderLexer::ScanString()
{
    // There are no escapes: the next quote ends the string, even after a backslash. If the opening
    // quote is the last character, begin reaches the limit and the search is skipped.
    const size_t begin = m_Pos + 1;
    const char* close = begin < m_UnclosedQuote
                            ? static_cast<const char*>(std::memchr(&m_Text[begin], '"', m_UnclosedQuote - begin))
                            : nullptr;
    if (close == nullptr)
    {
        m_UnclosedQuote = std::min(m_UnclosedQuote, m_Pos);
        return SingleCharacter();
    }
    const size_t closePos = size_t(close - m_Text.get());
    // Strings may span lines. Counting their line feeds here keeps the line numbers of later
    // errors right.
    for (size_t i = begin; i < closePos; ++i)
    {
        if (m_Text[i] == '\n')
            NewLine();
    }
    // The view leaves out both quotes and may be empty.
    m_Value.text = std::string_view(&m_Text[begin], closePos - begin);
    m_Pos = closePos + 1;
    return kTokString;
}

// A bracket name needs a word character other than a digit first, then allowed characters up to
// ']'. Otherwise only '[' is consumed and the rest is scanned as ordinary tokens, so "[0]" yields
// '[', a number and ']'.
int ShaderLexer::ScanBracketName()
{
    const char* text = m_Text.get();
    const size_t begin = m_Pos + 1;
    if (begin >= m_End || !IsWordStart(text[begin]))
        return SingleCharacter();
    const size_t close = begin + 1 + RunLength(text + begin + 1, text + m_End, IsBracketNameChar);
    if (close >= m_End || text[close] != ']')
        return SingleCharacter();
    m_Value.text = std::string_view(text + begin, close - begin);
    m_Pos = close + 1;
    return kTokBracketName;
}

// The longest of keyword, colour-mask value, number and identifier at the
// position; on equal length a keyword wins, then a mask value, then a number.
int ShaderLexer::ScanWord()
{
    const char* p = m_Text.get() + m_Pos;
    const char* end = m_Text.get() + m_End;
    const KeywordTables& tables = GetKeywordTables();
    const size_t run = RunLength(p, end, IsWordChar);
    const size_t identifierLength = IsWordStart(*p) ? run : 0;

    const Entry* keyword = nullptr;
    size_t keywordLength = 0;
    if (identifierLength > 0)
    {
        // The whole run has to match, so "Passes" is an identifier and not "Pass" with a
        // remainder.
        keyword = tables.Find(m_Mode, p, run);
        keywordLength = keyword ? run : 0;
    }
    else if (run >= kDigitKeywordLength)
    {
        // The only keywords that begin with a digit are "2D" and "3D".
        keyword = tables.Find(m_Mode, p, kDigitKeywordLength);
        // Only the first two characters count: "2DArray" gives the "2D" keyword and then the
        // identifier "Array". In a mode without the program words, "3D" is the number 3 followed
        // by "D".
        keywordLength = keyword ? kDigitKeywordLength : 0;
    }
    int value = keyword ? keyword->value : 0;
    // "Previous Alpha" and its kind: one space, then the word "Alpha".
    if (keyword && keyword->token == kTokCombinerSource && p + run < end && p[run] == ' ' &&
        StartsWithWord(p + run + 1, end, "alpha"))
    {
        // Six is the space plus the five letters of "Alpha". Bit 4 marks the alpha variant, so
        // "Texture" is 1 and "Texture Alpha" is 5.
        keywordLength = run + 6;
        value |= 4;
    }
    const size_t maskLength = m_Mode == kLexColorMask ? RunLength(p, end, IsColorMaskChar) : 0;
    const size_t numberLength = NumberLength(p, end);

    // Length settles it before priority does: in colour-mask mode "Blend" beats the one-letter
    // mask "B".
    if (keyword && keywordLength >= maskLength && keywordLength >= numberLength)
    {
        m_Pos += keywordLength;
        // Takes effect at once, so the very next token is looked up in the new mode's table.
        if (keyword->nextMode != kStay)
            m_Mode = Mode(keyword->nextMode);
        m_Value.integer = value;
        return keyword->token;
    }
    // "0" is both a mask and a number of length 1, and the mask wins. "rgbx" is a longer
    // identifier than its mask part "rgb", so it stays an identifier.
    if (maskLength > 0 && maskLength >= numberLength && maskLength >= identifierLength)
    {
        // One bit per channel: "RGB" gives 8 + 4 + 2 = 14 and "A" gives 1. Repeated letters change
        // nothing and '0' adds no bit.
        int mask = 0;
        for (size_t i = 0; i < maskLength; ++i)
        {
            switch (ToLower(p[i]))
            {
            case 'r': mask |= 8; break;
            case 'g': mask |= 4; break;
            case 'b': mask |= 2; break;
            case 'a': mask |= 1; break;
            default: break;
            }
        }
        m_Pos += maskLength;
        m_Mode = kLexNormal;
        m_Value.integer = mask;
        return kTokColorMaskValue;
    }
    // No length comparison with the identifier is needed, since a number cannot begin with a
    // character that starts a word.
    if (numberLength > 0)
    {
        m_Value.number = NumberValue(p, numberLength);
        m_Pos += numberLength;
        return kTokNumber;
    }
    if (identifierLength > 0)
    {
        m_Value.text = std::string_view(p, identifierLength);
        m_Pos += identifierLength;
        return kTokID;
    }
    return SingleCharacter();
}

int ShaderLexer::SingleCharacter()
{
    // Unsigned, so that bytes above 127 stay positive. As a signed char, byte 255 would be -1 and
    // NextToken would take it for kDirectiveLine.
    const unsigned char c = static_cast<unsigned char>(m_Text[m_Pos++]);
    // Braces are not counted: the first '}' ends a texture, fog or stencil block. Argument modes
    // such as bind or compare are ended by their value words instead.
    if (c == '}' && (m_Mode == kLexTexture || m_Mode == kLexFog || m_Mode == kLexStencil))
        m_Mode = kLexNormal;
    return c;
}

// Only the two mode words count here; everything else, line breaks included,
// is passed over one character at a time.
int ShaderLexer::ScanColorMaterialWord()
{
    const char* end = m_Text.get() + m_End;
    while (!AtEnd())
    {
        const char* p = m_Text.get() + m_Pos;
        if (StartsWithWord(p, end, "emission"))
        {
            // Steps over the 8 letters just matched; the other word has 17.
            m_Pos += 8;
            m_Value.integer = 1;
        }
        else if (StartsWithWord(p, end, "ambientanddiffuse"))
        {
            m_Pos += 17;
            m_Value.integer = 2;
        }
        else
        {
            ++m_Pos;
            continue;
        }
        m_Mode = kLexNormal;
        return kTokColorMaterialMode;
    }
    return kTokEnd;
}

// Blanks anywhere are ignored, up to 255 digits give the number, and the first
// other character (normally the line break) ends the directive uncounted.
// Values beyond the line counter's range stay at its maximum.
bool ShaderLexer::ReadLineDirective()
{
    long long value = 0;
    size_t digits = 0;
    for (;;)
    {
        if (AtEnd())
        {
            ReportParseError("EOF in #LINE directive");
            return false;
        }
        const char c = m_Text[m_Pos++];
        if (c == ' ' || c == '\t')
            continue;
        if (!IsDigit(c) || digits == kMaxLineDigits)
            break;
        ++digits;
        // Clamping at each digit keeps value * 10 + 9 well inside long long, however many digits
        // follow.
        value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
    }
    m_Line = int(value);
    return true;
}

// The message runs to the end of the line; its line break is not counted.
bool ShaderLexer::ReadMessageDirective(bool warning)
{
    const char* notTerminated = warning ? "#warning not terminated" : "#error not terminated";
    while (!AtEnd() && (m_Text[m_Pos] == ' ' || m_Text[m_Pos] == '\t'))
        ++m_Pos;
    const size_t begin = m_Pos;
    while (!AtEnd() && m_Text[m_Pos] != '\n' && m_Text[m_Pos] != '\r')
        ++m_Pos;
    // Both an empty message and one that runs into the end of the text without a line break are
    // rejected.
    if (AtEnd() || m_Pos == begin)
    {
        ReportParseError(notTerminated);
        return false;
    }
    // Copies the message, since it must not depend on the source buffer. Even for #error the
    // result is true, so scanning goes on with the next line.
    m_Errors.AddShaderError(std::string(&m_Text[begin], m_Pos - begin), m_Line, warning);
    ++m_Pos;
    return true;
}
} // namespace Lumacode
