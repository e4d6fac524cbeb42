/*
 * Turns the token stream of a shader source into a tree of properties, subshaders and passes by
 * recursive descent with one token of lookahead. Render state lives on a stack: a category,
 * subshader or normal pass pushes a copy of the top, state commands change that copy, and the
 * closing brace pops it, so inner blocks inherit from outer ones and cannot alter them. Programs
 * are gathered apart from that stack, in slots that a normal pass empties into itself when it
 * closes. A parse method returns false once the parse has failed and its callers return at once,
 * whereas problems sent through Report leave the parse running.
 */
#include "Runtime/Shaders/Parser/ShaderGrammar.h"

#include "Runtime/Shaders/ChannelBindings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Parser/ShaderLexer.h"
#include "Runtime/Shaders/Parser/ShaderParse.h"
#include "Runtime/Shaders/Parser/ShaderParseTree.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <climits>
#include <cmath>

namespace Lumacode
{
namespace
{
// A table-driven parser of this grammar holds five stack entries per open
// "Category" and gives up beyond 10000 entries; nesting is bounded the same way.
constexpr int kMaxCategoryDepth = (10000 - 10) / 5;
// Marks the lookahead slot as empty. A token with this value would look like an empty slot to Peek
// and be skipped, so token codes must stay clear of it.
constexpr int kNoToken = -1;

// Only the ASCII letters a to z change; other bytes, such as those of UTF-8 sequences, pass
// through, and the result does not depend on the locale.
std::string ToUpper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
    {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return upper;
}

// Numbers become integers by truncation; values beyond the integer range
// stay at its ends and NaN gives 0.
int Truncate(float value)
{
    // NaN fails both range comparisons below and would reach the cast, whose result is then
    // undefined.
    if (std::isnan(value))
        return 0;
    // The bound is 2^31 because a float cannot hold 2147483647; that number rounds up to
    // 2147483648, which already lies outside int and must not reach the cast.
    if (value >= 2147483648.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return int(value);
}

// Maps the text after a "Program" command to its slot, so "fp" gives 2. The comparison is
// case-sensitive, and 0 means that the kind is unknown.
int ProgramKind(const std::string& text)
{
    static const char* const kKinds[kParserProgramSlots] = {"", "vp", "fp", "gp", "hp", "dp"};
    // The search starts at 1 because 0 is the answer for no match, which leaves slot 0 without a
    // program.
    for (int kind = 1; kind < kParserProgramSlots; ++kind)
    {
        if (text == kKinds[kind])
            return kind;
    }
    return 0;
}

// Decides where a state list ends. A token listed here needs its own case in ParseStateCommand,
// since the default branch there takes whatever is left to be a program.
bool IsStateCommand(int token)
{
    switch (token)
    {
    case kTokLOD:
    case kTokName:
    case kTokTags:
    case kTokBindChannels:
    case kTokMaterial:
    case kTokFog:
    case kTokStencil:
    case kTokColor:
    case kTokLighting:
    case kTokSeparateSpecular:
    case kTokColorMaterial:
    case kTokAlphaToMask:
    case kTokZWrite:
    case kTokZTest:
    case kTokAlphaTest:
    case kTokColorMask:
    case kTokCull:
    case kTokBlend:
    case kTokBlendOp:
    case kTokOffset:
    case kTokGpuProgramID:
    case kTokProgram: return true;
    default: return false;
    }
}

// Recursive descent that reads a token only when a decision needs it, so
// every message is reported at the line a bottom-up parser would be on when
// the same rule completes.
class ShaderGrammar
{
public:
    // Keeps references into the context, so the context, its lexer and its shader must outlive the
    // parser.
    explicit ShaderGrammar(ShaderParseContext& context)
        : m_Context(context), m_Lexer(context.lexer), m_Shader(context.shader)
    {
    }

    // Meant for one call per object, because the result, the lookahead and the state stack are not
    // reset.
    ShaderParseResult Run()
    {
        // The default state must be in place before parsing, since Top needs a non-empty stack. No
        // state command is read at shader level, so this bottom entry keeps its defaults.
        m_States.push_back(ParserShaderState::Default());
        // Text after the shader's closing brace is an error. When ParseShader has failed, the end
        // is not checked and the first failure stands.
        if (ParseShader() && Peek() != kTokEnd)
            SyntaxError();
        return m_Result;
    }

private:
    // Token access ----------------------------------------------------------

    int Peek()
    {
        // Reads from the lexer only when the slot is empty, so repeated calls return the same
        // token and leave the lexer's line where it is.
        if (m_Lookahead == kNoToken)
            m_Lookahead = m_Lexer.NextToken();
        return m_Lookahead;
    }

    // Consumes the lookahead and returns the value that belongs to it. No further token has been
    // read at that point, so the lexer's value is still the one for this token.
    ShaderTokenValue Take()
    {
        // Fills the slot if nobody has peeked yet; otherwise the call would return the value of
        // the token before.
        Peek();
        m_Lookahead = kNoToken;
        return m_Lexer.Value();
    }

    // Consumes the token only on a match. On a mismatch it stays in the lookahead, the value is
    // left untouched and the parse is marked as failed.
    bool Expect(int token, ShaderTokenValue* value = nullptr)
    {
        if (Peek() != token)
            return SyntaxError();
        const ShaderTokenValue taken = Take();
        if (value != nullptr)
            *value = taken;
        return true;
    }

    // Returns false in every case, so callers can write "return SyntaxError()". Only the first
    // failure is reported and recorded.
    bool SyntaxError()
    {
        if (m_Result == kShaderParseOK)
        {
            m_Lexer.ReportParseError("syntax error");
            m_Result = kShaderParseSyntaxError;
        }
        return false;
    }

    // Adds a message without touching m_Result, so the parse goes on even when it is an error and
    // not a warning. The line is the lexer's current one, so peeking before the call can move the
    // reported line forward.
    void Report(const std::string& message, bool warning)
    {
        m_Context.errors.AddShaderError(message, m_Lexer.CurrentLine(), warning);
    }

    static int32_t PropertyIndex(std::string_view name)
    {
        FastPropertyName property;
        // The view is copied into a string because Init takes a C string and a view need not end
        // in a zero byte.
        property.Init(std::string(name).c_str());
        return property.index;
    }

    // The reference points into a vector, so it must not be kept across a push, which may move the
    // elements.
    ParserShaderState& Top() { return m_States.back(); }

    // Values -----------------------------------------------------------------

    bool ParseFloatValue(FloatVal& value) { return ParseValue(kTokNumber, value); }

    // A keyword value of the given token, or a number for kTokNumber, or a
    // property in brackets.
    bool ParseValue(int token, FloatVal& value)
    {
        // A value is a pair of number and property index, where index -1 means that the number
        // counts. The literal 2 becomes {2, -1}, and a name in brackets becomes {0, index}.
        const int next = Peek();
        if (next == kTokBracketName)
        {
            value = {0, PropertyIndex(Take().text)};
            return true;
        }
        if (next != token)
            return SyntaxError();
        const ShaderTokenValue taken = Take();
        // Numbers arrive in the token's float field and keywords in its integer field, so the
        // token kind decides which one is read.
        value = {token == kTokNumber ? taken.number : float(taken.integer), -1};
        return true;
    }

    // Gives 1 for "On" and 0 for "Off", in the same pair form as ParseValue, so that a property
    // may stand in their place.
    bool ParseOnOffValue(FloatVal& value)
    {
        switch (Peek())
        {
        case kTokOn:
            Take();
            value = {1, -1};
            return true;
        case kTokOff:
            Take();
            value = {0, -1};
            return true;
        // Asking for a bracket name accepts a property through ParseValue's first branch and turns
        // any other token into a syntax error.
        default: return ParseValue(kTokBracketName, value);
        }
    }

    // For state kept as a plain bool: a property in brackets is a syntax error here, unlike in
    // ParseOnOffValue.
    bool ParseOnOff(bool& value)
    {
        const int token = Peek();
        if (token != kTokOn && token != kTokOff)
            return SyntaxError();
        Take();
        value = token == kTokOn;
        return true;
    }

    // Accepts one property for the whole colour, or three or four components that may each be a
    // number or a property.
    bool ParseColorValue(VectorVal& value)
    {
        if (Peek() == kTokBracketName)
        {
            // Resets the components first, so none of an inherited literal colour is left beside
            // the property index.
            value = VectorVal();
            value.name = PropertyIndex(Take().text);
            return true;
        }
        VectorVal color;
        // Alpha stays at 1 when only three components are given, so "(1, 0.5, 0)" means (1, 0.5,
        // 0, 1).
        color.w = {1, -1};
        if (!Expect('(') || !ParseFloatValue(color.x) || !Expect(',') || !ParseFloatValue(color.y) || !Expect(',') ||
            !ParseFloatValue(color.z))
            return false;
        // The comma has just been seen, so Expect cannot fail here; it consumes the comma, and the
        // test can only fail on the value after it.
        if (Peek() == ',' && (!Expect(',') || !ParseFloatValue(color.w)))
            return false;
        if (!Expect(')'))
            return false;
        // The colour is built aside and stored after the closing bracket, so a broken literal
        // leaves the caller's value as it was.
        value = color;
        return true;
    }

    // Reads a plain number where a property is not allowed; on failure the output is not written,
    // and callers must not use it.
    bool ParseNumber(float& value)
    {
        ShaderTokenValue taken;
        if (!Expect(kTokNumber, &taken))
            return false;
        value = taken.number;
        return true;
    }

    // Reads the default of a property, so its components must be numbers. The fourth is 1 unless
    // given. The array is filled in place and may be half written on failure, when callers discard
    // it.
    bool ParseVectorLiteral(float value[4])
    {
        value[3] = 1;
        if (!Expect('(') || !ParseNumber(value[0]) || !Expect(',') || !ParseNumber(value[1]) || !Expect(',') ||
            !ParseNumber(value[2]))
            return false;
        if (Peek() == ',' && (!Expect(',') || !ParseNumber(value[3])))
            return false;
        return Expect(')');
    }

    bool ParseText(std::string& text)
    {
        ShaderTokenValue taken;
        if (!Expect(kTokString, &taken))
            return false;
        text = taken.text;
        return true;
    }

    bool ParseBracketName(std::string& text)
    {
        ShaderTokenValue taken;
        if (!Expect(kTokBracketName, &taken))
            return false;
        text = taken.text;
        return true;
    }

    // Shader level -------------------------------------------------------------

    bool ParseShader()
    {
        std::string name;
        if (!Expect(kTokShader) || !ParseText(name))
            return false;
        // Set before the body is read, so the context has the name even if the rest fails. The
        // copy must come before the move on the next line, which gives the string away.
        m_Context.shaderName = name;
        m_Shader.name = std::move(name);
        if (!Expect('{'))
            return false;
        // Properties are accepted here alone, before the other items. A later block ends
        // ParseShaderItems and fails at the closing brace.
        if (Peek() == kTokProperties && !ParseProperties())
            return false;
        return ParseShaderItems(0) && Expect('}');
    }

    // Reads the items allowed both directly in a shader and in a category. Subshaders from either
    // place go into the one list of the shader, in the order in which they close.
    bool ParseShaderItems(int depth)
    {
        for (;;)
        {
            bool parsed;
            switch (Peek())
            {
            case kTokCategory: parsed = ParseCategory(depth + 1); break;
            case kTokSubShader: parsed = ParseSubShader(); break;
            case kTokFallback: parsed = ParseFallback(); break;
            case kTokDependency:
            {
                std::string dependency, shader;
                Take();
                parsed = ParseText(dependency) && Expect('=') && ParseText(shader);
                // Both moves wait until the whole item has parsed, so a half-read dependency is
                // not stored.
                if (parsed)
                    m_Shader.dependencies.emplace_back(std::move(dependency), std::move(shader));
                break;
            }
            case kTokCustomEditor:
                Take();
                parsed = ParseText(m_Shader.customEditor);
                break;
            // The unknown token is left in the lookahead and is no error yet; the caller's check
            // for "}" decides whether it may stand there.
            default: return true;
            }
            if (!parsed)
                return false;
        }
    }

    bool ParseCategory(int depth)
    {
        Take();
        if (!Expect('{'))
            return false;
        // The limit works out as (10000 - 10) / 5 = 1998, and the outermost category has depth 1.
        // So 1998 nested categories pass and the 1999th ends the parse, which also bounds the
        // recursion.
        if (depth > kMaxCategoryDepth)
        {
            m_Lexer.ReportParseError("memory exhausted");
            // Set directly and not through SyntaxError, so the caller can tell this failure from a
            // wrong token.
            m_Result = kShaderParseMemoryExhausted;
            return false;
        }
        // Copies the enclosing state; push_back copes with an argument that is an element of the
        // same vector. On the failure paths the entry is not popped, which is fine because the
        // whole parse ends there.
        m_States.push_back(Top());
        // State commands must come before the items: one that follows a subshader inside the
        // category is a syntax error at the check for "}".
        if (!ParseStateList() || !ParseShaderItems(depth) || !Expect('}'))
            return false;
        m_States.pop_back();
        return true;
    }

    bool ParseFallback()
    {
        Take();
        if (Peek() == kTokOff)
        {
            Take();
            m_Shader.fallbackOff = true;
            return true;
        }
        std::string name;
        if (!ParseText(name))
            return false;
        // A number after the name is checked for syntax and then dropped.
        if (Peek() == ',' && (!Expect(',') || !Expect(kTokNumber)))
            return false;
        m_Shader.fallback = std::move(name);
        return true;
    }

    // Properties -------------------------------------------------------------

    bool ParseProperties()
    {
        Take();
        if (!Expect('{'))
            return false;
        while (Peek() != '}')
        {
            if (!ParseProperty())
                return false;
        }
        Take();
        return true;
    }

    bool ParseProperty()
    {
        // Attributes stand in brackets before the property's identifier, in any number, and keep
        // their order.
        std::vector<std::string> attributes;
        while (Peek() == kTokBracketName)
            attributes.emplace_back(Take().text);
        ShaderTokenValue id;
        std::string description;
        if (!Expect(kTokID, &id))
            return false;
        // The text is copied before the next token is read, so the name does not depend on how
        // long the lexer keeps it.
        std::string name(id.text);
        if (!Expect('(') || !ParseText(description) || !Expect(','))
            return false;
        float value[4] = {0, 0, 0, 0};
        switch (Peek())
        {
        case kTokColor:
            Take();
            if (!Expect(')') || !Expect('=') || !ParseVectorLiteral(value))
                return false;
            m_Shader.AddColorProperty(std::move(name), std::move(description), std::move(attributes), value);
            return true;
        case kTokVector:
            Take();
            if (!Expect(')') || !Expect('=') || !ParseVectorLiteral(value))
                return false;
            m_Shader.AddVectorProperty(std::move(name), std::move(description), std::move(attributes), value);
            return true;
        case kTokFloat:
            Take();
            if (!Expect(')') || !Expect('='))
                return false;
            // A "(" after the equals sign makes the property a vector although its declared type
            // is a float: "Float) = (1, 2, 3)" is stored as the vector (1, 2, 3, 1).
            if (Peek() == '(')
            {
                if (!ParseVectorLiteral(value))
                    return false;
                m_Shader.AddVectorProperty(std::move(name), std::move(description), std::move(attributes), value);
                return true;
            }
            if (!ParseNumber(value[0]))
                return false;
            m_Shader.AddFloatProperty(std::move(name), std::move(description), std::move(attributes), value[0]);
            return true;
        case kTokRange:
            Take();
            // The bounds come first in the source but go to slots 1 and 2, with the default in
            // slot 0: "Range(0, 10)) = 5" fills {5, 0, 10}. The first ")" closes the range and the
            // second closes the property header.
            if (!Expect('(') || !ParseNumber(value[1]) || !Expect(',') || !ParseNumber(value[2]) || !Expect(')') ||
                !Expect(')') || !Expect('=') || !ParseNumber(value[0]))
                return false;
            m_Shader.AddRangeProperty(std::move(name), std::move(description), std::move(attributes), value[0],
                                      value[1], value[2]);
            return true;
        case kTokTexDimension:
        {
            ParserTextureDefault texture;
            // Taken now because the dimension belongs to the current token and the next Expect
            // replaces it.
            texture.dimension = Take().integer;
            if (!Expect(')') || !Expect('=') || !ParseText(texture.name))
                return false;
            if (Peek() == '{' && !ParseTextureOptions())
                return false;
            m_Shader.AddTextureProperty(std::move(name), std::move(description), std::move(attributes),
                                        std::move(texture));
            return true;
        }
        default: return SyntaxError();
        }
    }

    // Reads the block after a texture default for its syntax; nothing in it reaches the texture
    // property. "TexGen" and "Matrix" add a warning, while dimension and lightmap words are passed
    // over silently.
    bool ParseTextureOptions()
    {
        Take();
        for (;;)
        {
            switch (Peek())
            {
            case kTokTexDimension:
            case kTokLightmapMode: Take(); break;
            case kTokTexGen:
                Take();
                if (!Expect(kTokTexGenMode))
                    return false;
                Report("Fixed function TexGen used; it doesn't do anything now", true);
                break;
            case kTokMatrix:
            {
                std::string matrix;
                Take();
                if (!ParseBracketName(matrix))
                    return false;
                Report("Fixed function texture matrix '" + matrix + "' used; they don't do anything now", true);
                break;
            }
            case '}': Take(); return true;
            default: return SyntaxError();
            }
        }
    }

    // Subshaders and passes ----------------------------------------------------

    bool ParseSubShader()
    {
        Take();
        if (!Expect('{'))
            return false;
        // The subshader starts from the state around it, so tags and LOD set in a category reach
        // it unless it sets its own.
        m_States.push_back(Top());
        auto subShader = std::make_unique<ParserSubShader>();
        // At least one pass is required. State commands may stand before each pass and affect the
        // passes after them, since a normal pass copies the state when it opens. After the last
        // pass they are an error, because ParsePass then finds "}".
        do
        {
            if (!ParseStateList())
                return false;
            std::unique_ptr<ParserBasePass> pass;
            if (!ParsePass(pass))
                return false;
            subShader->passes.push_back(std::move(pass));
        } while (Peek() != '}');
        Take();
        // Read at the closing brace, so an LOD or tag set between two passes counts for the whole
        // subshader. This has to happen before the pop.
        subShader->tags = Top().tags;
        subShader->lod = Top().lod;
        m_States.pop_back();
        m_Shader.subShaders.push_back(std::move(subShader));
        return true;
    }

    // Sets the result only when it returns true, so the caller may store the pass without a null
    // check.
    bool ParsePass(std::unique_ptr<ParserBasePass>& result)
    {
        switch (Peek())
        {
        case kTokPass: return ParseNormalPass(result);
        case kTokUsePass:
        {
            std::string name;
            Take();
            if (!ParseText(name))
                return false;
            result = std::make_unique<ParserUsePass>(std::move(name));
            return true;
        }
        case kTokGrabPass: return ParseGrabPass(result);
        default: return SyntaxError();
        }
    }

    bool ParseNormalPass(std::unique_ptr<ParserBasePass>& result)
    {
        Take();
        if (!Expect('{'))
            return false;
        m_States.push_back(Top());
        // "Program" is accepted wherever state commands are, so the slots may hold programs read
        // outside a pass. Clearing them keeps such programs out of this pass and avoids a false
        // report of a duplicate.
        for (auto& program : m_Programs)
            program.reset();
        if (!ParseStateList())
            return false;
        std::vector<ParserTextureStage> stages;
        // Texture stages come after all state commands and programs of the pass; a state command
        // behind a stage fails at the check for "}".
        while (Peek() == kTokSetTexture)
        {
            // The stage is filled in place inside the vector. That reference stays valid because
            // nothing adds to the vector during the call.
            if (!ParseTextureStage(stages.emplace_back()))
                return false;
        }
        if (!Expect('}'))
            return false;
        // Built from the pass's own copy of the state, so it must come before the pop. From here
        // on the pass owns the programs, and the slots are empty again.
        auto pass = std::make_unique<ParserPass>(Top());
        for (int kind = 0; kind < kParserProgramSlots; ++kind)
            pass->programs[kind] = std::move(m_Programs[kind]);
        pass->textureStages = std::move(stages);
        m_States.pop_back();
        result = std::move(pass);
        return true;
    }

    // A grab pass takes tags, names and texture names in any order and pushes no state, as it
    // accepts no render state commands. An empty block is valid.
    bool ParseGrabPass(std::unique_ptr<ParserBasePass>& result)
    {
        Take();
        if (!Expect('{'))
            return false;
        auto pass = std::make_unique<ParserGrabPass>();
        for (;;)
        {
            switch (Peek())
            {
            case kTokTags:
            {
                ParserTags tags;
                Take();
                if (!ParseTagBlock(tags))
                    return false;
                MergeTags(pass->tags, tags);
                break;
            }
            case kTokName:
            {
                std::string name;
                Take();
                if (!ParseText(name))
                    return false;
                pass->name = ToUpper(name);
                break;
            }
            // The bare string is the texture name; if there are several, the last one stays.
            case kTokString: pass->textureName = Take().text; break;
            case '}':
                Take();
                result = std::move(pass);
                return true;
            default: return SyntaxError();
            }
        }
    }

    // Reads pairs of key and value up to the closing brace. An empty block is valid, and a
    // repeated key keeps its last value.
    bool ParseTagBlock(ParserTags& tags)
    {
        if (!Expect('{'))
            return false;
        for (;;)
        {
            const int token = Peek();
            if (token == '}')
            {
                Take();
                return true;
            }
            if (token != kTokID && token != kTokString)
                return SyntaxError();
            const std::string key(Take().text);
            ShaderTokenValue value;
            // The value must be the same kind of token as its key: both quoted or both bare
            // identifiers. A mixture is a syntax error.
            if (!Expect('=') || !Expect(token, &value))
                return false;
            tags[GetTagID(key)] = GetTagID(std::string(value.text));
        }
    }

    // Render state commands ------------------------------------------------------

    bool ParseStateList()
    {
        // Stops at the first token that is no state command and leaves it for the caller, so an
        // empty list succeeds.
        while (IsStateCommand(Peek()))
        {
            if (!ParseStateCommand())
                return false;
        }
        return true;
    }

    bool ParseStateCommand()
    {
        // Saved before Take, which clears the lookahead.
        const int command = Peek();
        Take();
        // This reference may be held for the whole method because no command pushes or pops a
        // state. A new command that did so would leave it dangling.
        ParserShaderState& state = Top();
        switch (command)
        {
        case kTokLOD:
        {
            float lod;
            if (!ParseNumber(lod))
                return false;
            state.lod = Truncate(lod);
            return true;
        }
        case kTokName:
        {
            std::string name;
            if (!ParseText(name))
                return false;
            state.name = ToUpper(name);
            return true;
        }
        case kTokTags:
        {
            ParserTags tags;
            if (!ParseTagBlock(tags))
                return false;
            // The block is read into its own set first, so one that fails midway leaves the
            // state's tags alone.
            MergeTags(state.tags, tags);
            return true;
        }
        case kTokBindChannels: return ParseBindChannels();
        case kTokMaterial:
        case kTokFog:
        case kTokStencil: return ParseStateBlock(command);
        case kTokColor: return ParseColorValue(state.color);
        case kTokLighting: return ParseOnOff(state.lighting);
        case kTokSeparateSpecular: return ParseOnOff(state.separateSpecular);
        case kTokColorMaterial:
        {
            ShaderTokenValue mode;
            if (!Expect(kTokColorMaterialMode, &mode))
                return false;
            state.colorMaterial = mode.integer;
            return true;
        }
        case kTokAlphaToMask: return ParseOnOffValue(state.alphaToMask);
        case kTokZWrite: return ParseOnOffValue(state.zWrite);
        // "On" gives 4 here, the same number that "AlphaTest On" stores. The colour mask and
        // culling pass -1 below and so have no "On" form.
        case kTokZTest: return ParseOnOffLiteral(state.zTest, 4, kTokCompareFunc);
        case kTokAlphaTest: return ParseAlphaTest();
        case kTokColorMask: return ParseOnOffLiteral(state.colorMask, -1, kTokColorMaskValue);
        case kTokCull: return ParseOnOffLiteral(state.cull, -1, kTokCullMode);
        case kTokBlend: return ParseBlend();
        case kTokBlendOp:
            if (!ParseValue(kTokBlendOpValue, state.blendOp))
                return false;
            // One operation serves colour and alpha; a second one after a comma replaces the alpha
            // part. Copying first also overwrites an alpha operation inherited from an outer
            // block.
            state.blendOpAlpha = state.blendOp;
            return Peek() != ',' || (Expect(',') && ParseValue(kTokBlendOpValue, state.blendOpAlpha));
        case kTokOffset:
            return ParseFloatValue(state.offsetFactor) && Expect(',') && ParseFloatValue(state.offsetUnits);
        case kTokGpuProgramID:
        {
            float id;
            if (!ParseNumber(id))
                return false;
            state.gpuProgramID = Truncate(id);
            return true;
        }
        // IsStateCommand lets just one more token through, the one for "Program".
        default: return ParseProgram();
        }
    }

    // "Off" gives the literal 0 and, where onValue is not -1, "On" gives that
    // literal; otherwise a value of the token.
    bool ParseOnOffLiteral(FloatVal& value, int onValue, int token)
    {
        const int next = Peek();
        // Where "On" has no literal, as in "Cull On", the word falls through to ParseValue and
        // becomes a syntax error.
        if (next == kTokOff || (next == kTokOn && onValue != -1))
        {
            Take();
            value = {next == kTokOn ? float(onValue) : 0.0f, -1};
            return true;
        }
        return ParseValue(token, value);
    }

    bool ParseAlphaTest()
    {
        // The function is stored as a plain integer, unlike the reference value, which may be a
        // property.
        ParserShaderState& state = Top();
        switch (Peek())
        {
        case kTokOff:
            Take();
            state.alphaTestFunc = 0;
            return true;
        case kTokOn:
            Take();
            // "On" must be followed by the reference value; the function is set once that has
            // parsed.
            if (!ParseFloatValue(state.alphaTestRef))
                return false;
            state.alphaTestFunc = 4;
            return true;
        default:
        {
            FloatVal function;
            if (!ParseValue(kTokCompareFunc, function) || !ParseFloatValue(state.alphaTestRef))
                return false;
            // A property index has no place in the integer, so a function given in brackets is
            // stored as 0, the value that "Off" stores too. The reference value is kept either
            // way.
            state.alphaTestFunc = function.name == -1 ? Truncate(function.val) : 0;
            return true;
        }
        }
    }

    bool ParseBlend()
    {
        ParserShaderState& state = Top();
        if (Peek() == kTokOff)
        {
            Take();
            // All four factors are written, so none inherited from an outer block survives "Off".
            state.srcBlend = state.srcBlendAlpha = {1, -1};
            state.dstBlend = state.dstBlendAlpha = {0, -1};
            return true;
        }
        if (!ParseValue(kTokBlendFactor, state.srcBlend) || !ParseValue(kTokBlendFactor, state.dstBlend))
            return false;
        // Two factors apply to alpha as well. The copies are made before the comma is checked, so
        // alpha factors from an outer block do not outlive a new "Blend"; a second pair then
        // replaces them.
        state.srcBlendAlpha = state.srcBlend;
        state.dstBlendAlpha = state.dstBlend;
        if (Peek() != ',')
            return true;
        Take();
        return ParseValue(kTokBlendFactor, state.srcBlendAlpha) && ParseValue(kTokBlendFactor, state.dstBlendAlpha);
    }

    bool ParseBindChannels()
    {
        if (!Expect('{'))
            return false;
        // Bindings are collected apart and merged after the closing brace, so a block that fails
        // does not change the state's channels.
        ChannelAssigns channels;
        // The first "Bind" is not optional: an empty block is a syntax error, unlike an empty
        // "Material", "Fog" or "Stencil".
        do
        {
            ShaderTokenValue source, target;
            if (!Expect(kTokBind) || !Expect(kTokString, &source))
                return false;
            const std::string channelName(source.text);
            if (!Expect(',') || !Expect(kTokVertexComponent, &target))
                return false;
            BindChannel(channels, ParseShaderChannelName(channelName.c_str()), target.integer, true, m_Context.errors);
        } while (Peek() == kTokBind);
        if (!Expect('}'))
            return false;
        Top().channels.MergeFrom(channels);
        return true;
    }

    // "Material", "Fog" and "Stencil" fill a copy of the state and take back
    // only their own fields.
    bool ParseStateBlock(int command)
    {
        if (!Expect('{'))
            return false;
        // Starting from a copy means that items the block leaves out keep their current values,
        // and that a failing block leaves the state unchanged. An empty block changes nothing.
        ParserShaderState block = Top();
        while (Peek() != '}')
        {
            // ParseStateCommand passes one of three commands, so whatever is neither "Material"
            // nor "Fog" is "Stencil".
            const bool parsed = command == kTokMaterial ? ParseMaterialItem(block)
                                : command == kTokFog    ? ParseFogItem(block)
                                                        : ParseStencilItem(block);
            if (!parsed)
                return false;
        }
        Take();
        ParserShaderState& state = Top();
        // A field that an item parser writes must also be copied back here; a new one left out of
        // these lists would be lost with the block.
        if (command == kTokMaterial)
        {
            state.ambient = block.ambient;
            state.diffuse = block.diffuse;
            state.specular = block.specular;
            state.emission = block.emission;
            state.shininess = block.shininess;
        }
        else if (command == kTokFog)
        {
            state.fogColor = block.fogColor;
            state.fogMode = block.fogMode;
            state.fogDensity = block.fogDensity;
            state.fogStart = block.fogStart;
            state.fogEnd = block.fogEnd;
        }
        else
        {
            state.stencilRef = block.stencilRef;
            state.stencilReadMask = block.stencilReadMask;
            state.stencilWriteMask = block.stencilWriteMask;
            state.stencilComp = block.stencilComp;
            state.stencilPass = block.stencilPass;
            state.stencilFail = block.stencilFail;
            state.stencilZFail = block.stencilZFail;
            state.stencilCompFront = block.stencilCompFront;
            state.stencilPassFront = block.stencilPassFront;
            state.stencilFailFront = block.stencilFailFront;
            state.stencilZFailFront = block.stencilZFailFront;
            state.stencilCompBack = block.stencilCompBack;
            state.stencilPassBack = block.stencilPassBack;
            state.stencilFailBack = block.stencilFailBack;
            state.stencilZFailBack = block.stencilZFailBack;
        }
        return true;
    }

    bool ParseMaterialItem(ParserShaderState& block)
    {
        switch (Peek())
        {
        // The keyword is taken first because ParseColorValue starts at the token after it. A
        // repeated item overwrites the earlier one.
        case kTokAmbient: Take(); return ParseColorValue(block.ambient);
        case kTokDiffuse: Take(); return ParseColorValue(block.diffuse);
        case kTokSpecular: Take(); return ParseColorValue(block.specular);
        case kTokEmission: Take(); return ParseColorValue(block.emission);
        case kTokShininess: Take(); return ParseFloatValue(block.shininess);
        default: return SyntaxError();
        }
    }

    bool ParseFogItem(ParserShaderState& block)
    {
        switch (Peek())
        {
        case kTokColor: Take(); return ParseColorValue(block.fogColor);
        case kTokMode:
        {
            ShaderTokenValue mode;
            Take();
            if (!Expect(kTokFogMode, &mode))
                return false;
            block.fogMode = mode.integer;
            return true;
        }
        case kTokDensity: Take(); return ParseFloatValue(block.fogDensity);
        // The two distances are separated by a comma and may each be a number or a property. If
        // the second one fails, the first has changed only the discarded copy.
        case kTokRange: Take(); return ParseFloatValue(block.fogStart) && Expect(',') && ParseFloatValue(block.fogEnd);
        default: return SyntaxError();
        }
    }

    bool ParseStencilItem(ParserShaderState& block)
    {
        FloatVal* target = nullptr;
        // Most stencil items take an operation, so that is the preset, and just the reference, the
        // masks and the comparisons choose another token kind.
        int valueToken = kTokStencilOpValue;
        switch (Peek())
        {
        case kTokRef:
            target = &block.stencilRef;
            valueToken = kTokNumber;
            break;
        case kTokReadMask:
            target = &block.stencilReadMask;
            valueToken = kTokNumber;
            break;
        case kTokWriteMask:
            target = &block.stencilWriteMask;
            valueToken = kTokNumber;
            break;
        case kTokComp:
            target = &block.stencilComp;
            valueToken = kTokCompareFunc;
            break;
        case kTokCompFront:
            target = &block.stencilCompFront;
            valueToken = kTokCompareFunc;
            break;
        case kTokCompBack:
            target = &block.stencilCompBack;
            valueToken = kTokCompareFunc;
            break;
        // The plain items write their own field alone; the front and back variants are separate
        // fields and are not filled from them.
        case kTokStencilPass: target = &block.stencilPass; break;
        case kTokStencilFail: target = &block.stencilFail; break;
        case kTokStencilZFail: target = &block.stencilZFail; break;
        case kTokPassFront: target = &block.stencilPassFront; break;
        case kTokFailFront: target = &block.stencilFailFront; break;
        case kTokZFailFront: target = &block.stencilZFailFront; break;
        case kTokPassBack: target = &block.stencilPassBack; break;
        case kTokFailBack: target = &block.stencilFailBack; break;
        case kTokZFailBack: target = &block.stencilZFailBack; break;
        default: return SyntaxError();
        }
        // Takes the keyword that chose the target, which the switch has only peeked at. The value
        // after it may be a property for all items.
        Take();
        return ParseValue(valueToken, *target);
    }

    // Fixed-function texture stages ------------------------------------------------

    bool ParseTextureStage(ParserTextureStage& stage)
    {
        std::string texture;
        Take();
        if (!ParseBracketName(texture))
            return false;
        stage.texture = PropertyIndex(texture);
        // A stage may consist of the texture name alone. Anything but "{" is left for the pass to
        // judge.
        if (Peek() != '{')
            return true;
        Take();
        for (;;)
        {
            switch (Peek())
            {
            case kTokConstantColor:
                Take();
                if (!ParseColorValue(stage.constantColor))
                    return false;
                // Set after the colour has parsed, so the flag tells a colour that was given from
                // the default one.
                stage.hasConstantColor = true;
                break;
            case kTokCombine:
            {
                uint32_t color, alpha;
                Take();
                if (!ParseCombiner(color))
                    return false;
                // Without a comma the alpha part is an exact copy of the colour word and lacks the
                // bits that a separate alpha part receives.
                alpha = color;
                if (Peek() == ',')
                {
                    Take();
                    if (!ParseCombiner(alpha))
                        return false;
                    // Sets bit 2 in both source fields of the packed word, as 0x40004 is (4 << 16)
                    // | 4. A lone first source of code 1 at scale 1 packs to 0x01010000 and
                    // becomes 0x01050004.
                    alpha |= 0x40004;
                }
                stage.colorCombiner = color;
                stage.alphaCombiner = alpha;
                break;
            }
            case kTokMatrix:
            {
                std::string matrix;
                Take();
                if (!ParseBracketName(matrix))
                    return false;
                // This one matrix sets a flag on the stage; other names are accepted with a
                // warning and have no further effect.
                if (matrix == "orvex_LightmapMatrix")
                    stage.usesLightmapMatrix = true;
                else
                    Report("Fixed function texture matrix '" + matrix + "' used; they don't do anything now", true);
                break;
            }
            case '}': Take(); return true;
            default: return SyntaxError();
            }
        }
    }

    bool ParseCombinerSource(uint32_t& source)
    {
        // "one - source" is marked by adding bit 3 to the source's code, so code 2 becomes 10.
        // This stays unambiguous as long as the lexer's codes are below 8.
        const bool inverted = Peek() == kTokOne;
        if (inverted && (!Expect(kTokOne) || !Expect('-')))
            return false;
        ShaderTokenValue value;
        if (!Expect(kTokCombinerSource, &value))
            return false;
        source = uint32_t(value.integer) | (inverted ? 8u : 0u);
        return true;
    }

    // Packs first source, operation, second source and scale into one word.
    bool ParseCombiner(uint32_t& word)
    {
        uint32_t first, second = 0, operation = 0;
        // Holds a warning back until the scale has been looked at, so it is reported at the line
        // reached by then, and not at all if the rest of the combiner fails to parse.
        const char* removed = nullptr;
        if (!ParseCombinerSource(first))
            return false;
        switch (Peek())
        {
        case '*':
        {
            uint32_t factor;
            Take();
            if (!ParseCombinerSource(factor))
                return false;
            // A plain product is operation 1 with the factor as second source. This stands if
            // neither "+" nor "-" follows.
            operation = 1;
            second = factor;
            const int next = Peek();
            if (next != '+' && next != '-')
                break;
            Take();
            // Both removed forms, "*+-" and "*-", are still read and packed as if they were "*+";
            // they differ from it by the warning alone.
            if (next == '+' && Peek() == '-')
            {
                Take();
                removed = "Support for SetTexture combiner *+- has been removed";
            }
            else if (next == '-')
                removed = "Support for SetTexture combiner *- has been removed";
            if (!ParseCombinerSource(second))
                return false;
            // With three sources the factor moves into the operation byte and the last source
            // takes the low byte. Codes 1 * 2 + 3 give operation 0xA2 and, at scale 1, the word
            // 0x0101A203.
            operation = 0xA0 + factor;
            break;
        }
        case '+':
            Take();
            if (Peek() == '-')
            {
                Take();
                // Reported at once, before the second source is read, unlike the "*" forms. The
                // combiner is then packed as a plain "+".
                Report("Support for SetTexture combiner +- has been removed", true);
            }
            operation = 2;
            if (!ParseCombinerSource(second))
                return false;
            break;
        case '-':
            Take();
            operation = 4;
            if (!ParseCombinerSource(second))
                return false;
            break;
        case kTokLerp:
        {
            ShaderTokenValue by;
            Take();
            // The blend source is expected directly and not through ParseCombinerSource, so "one
            // -" is not allowed inside the brackets. Its code goes into the operation byte: code 3
            // gives 0x83.
            if (!Expect('(') || !Expect(kTokCombinerSource, &by) || !Expect(')'))
                return false;
            operation = 0x80 + uint32_t(by.integer);
            if (!ParseCombinerSource(second))
                return false;
            break;
        }
        case kTokDot3:
        case kTokDot3rgba:
        {
            const int dot = Peek();
            Take();
            Report(dot == kTokDot3 ? "Support for SetTexture combiner dot3 has been removed"
                                   : "Support for SetTexture combiner dot3rgba has been removed",
                   true);
            // After the warning both dot products are packed with operation 2, the same as "+".
            operation = 2;
            if (!ParseCombinerSource(second))
                return false;
            break;
        }
        // A single source is a complete combiner; operation and second source stay 0.
        default: break;
        }
        // The scale is 1 when neither word follows, so the top byte of the word is not 0.
        uint32_t scale = 1;
        if (Peek() == kTokDouble || Peek() == kTokQuad)
        {
            scale = Peek() == kTokDouble ? 2 : 4;
            Take();
        }
        if (removed != nullptr)
            Report(removed, true);
        // From the top byte down: scale, first source, operation, second source. Code 1 times code
        // 2 with "double" gives 0x02010102. Each part must fit in 8 bits or it would spill into
        // its neighbour.
        word = (first << 16) | (operation << 8) | second | (scale << 24);
        return true;
    }

    // Programs --------------------------------------------------------------------

    bool ParseProgram()
    {
        std::string kindText;
        if (!ParseText(kindText) || !Expect('{'))
            return false;
        // The whole block is read before the kind is checked, so the parser stands behind the
        // closing brace whether or not the kind is known.
        auto program = std::make_unique<ParserProgram>();
        while (Peek() == kTokSubProgram)
        {
            if (!ParseSubProgram(*program))
                return false;
        }
        if (!Expect('}'))
            return false;
        const int kind = ProgramKind(kindText);
        if (kind == 0)
        {
            // Reported as an error, yet the parse goes on: the program is dropped and the rest of
            // the shader is still read.
            Report("Shader program had errors", false);
            return true;
        }
        // A second program of one kind in the same pass is reported as an error, and then the
        // later one replaces the earlier.
        if (m_Programs[kind])
            Report("Shader program of type '" + kindText + "' already exists", false);
        m_Programs[kind] = std::move(program);
        return true;
    }

    bool ParseSubProgram(ParserProgram& program)
    {
        Take();
        bool skip = false;
        // The string naming the API is optional. A sub-program without one is kept for any
        // renderer.
        if (Peek() == kTokString)
        {
            const std::string api(Take().text);
            if (!Expect('{'))
                return false;
            skip = !IsSubProgramForRenderer(m_Context.renderer, api, m_Context.acceptedProgramNames);
        }
        else if (!Expect('{'))
            return false;
        // A null pointer tells ParseSubProgramItem to read without storing, so a skipped
        // sub-program must still have valid syntax.
        std::unique_ptr<ParserSubProgram> subProgram;
        if (!skip)
            subProgram = std::make_unique<ParserSubProgram>();
        while (Peek() != '}')
        {
            if (!ParseSubProgramItem(subProgram.get()))
                return false;
        }
        Take();
        if (subProgram)
            program.subPrograms.push_back(std::move(subProgram));
        return true;
    }

    // Reads one item; applies it only when there is a sub-program to fill.
    bool ParseSubProgramItem(ParserSubProgram* subProgram)
    {
        // Items of a skipped sub-program are written here and vanish at the end of the call, so
        // the cases below need no null checks of their own.
        ParserSubProgram ignored;
        ParserSubProgram& target = subProgram ? *subProgram : ignored;
        const int item = Peek();
        switch (item)
        {
        case kTokString: target.text = Take().text; return true;
        case kTokBind:
        {
            ShaderTokenValue source, component;
            Take();
            if (!Expect(kTokString, &source))
                return false;
            const std::string channelName(source.text);
            // Unlike in "BindChannels", no comma stands between the channel name and the
            // component.
            if (!Expect(kTokVertexComponent, &component))
                return false;
            target.bindings.Bind(ParseShaderChannelName(channelName.c_str()), component.integer);
            return true;
        }
        // The arguments after the target are value type, whether a count may follow, and the count
        // to use. "Float" is fixed at 1, "Vector" is 4 unless a number follows, and the typed
        // vectors further down must state theirs.
        case kTokFloat: return ParseVectorParam(target, 0, false, 1);
        case kTokVector: return ParseVectorParam(target, 0, true, 4);
        case kTokScalarInt:
        case kTokScalarBool:
        case kTokScalarHalf:
        case kTokScalarShort: return ParseVectorParam(target, ValueType(item), false, 1);
        case kTokVectorInt:
        case kTokVectorBool:
        case kTokVectorHalf:
        case kTokVectorShort: return ParseVectorParam(target, ValueType(item), true, -1);
        case kTokMatrix:
        case kTokMatrixHalf:
        {
            float index, rows = 4;
            std::string name;
            Take();
            if (!ParseNumber(index) || !ParseBracketName(name))
                return false;
            // The row count is optional and stays 4 without a number.
            if (Peek() == kTokNumber && !ParseNumber(rows))
                return false;
            // Type 0 is the plain float and 3 is the half type, the same numbers that vector
            // parameters use.
            target.AddMatrixParam({std::move(name), item == kTokMatrix ? 0 : 3, Truncate(index), Truncate(rows)});
            return true;
        }
        case kTokSetTexture: return ParseTextureParam(target);
        case kTokKeywords:
        {
            Take();
            if (!Expect('{'))
                return false;
            ShaderKeywordSet keywords;
            while (Peek() == kTokString)
            {
                const std::string name(Take().text);
                // A skipped sub-program looks up no keywords. A negative index, from there or from
                // the lookup, enables nothing.
                const ShaderKeyword keyword = subProgram ? GetShaderKeywordIndex(name.c_str()) : -1;
                if (keyword >= 0)
                    keywords.Enable(keyword);
            }
            if (!Expect('}'))
                return false;
            // Replaces the set, so with several "Keywords" blocks in one sub-program the last one
            // counts.
            target.keywords = keywords;
            return true;
        }
        case kTokConstBuffer:
        case kTokBindCB:
        {
            std::string name;
            float number;
            Take();
            if (!ParseText(name) || !ParseNumber(number))
                return false;
            if (item == kTokConstBuffer)
                target.constantBuffers.push_back({std::move(name), {}, {}, Truncate(number)});
            else
                target.constantBufferBindings.push_back({std::move(name), Truncate(number)});
            return true;
        }
        case kTokSetBuffer:
        {
            float index;
            std::string name;
            Take();
            // The index comes before the name here, whereas the two constant buffer items above
            // give the name first.
            if (!ParseNumber(index) || !ParseBracketName(name))
                return false;
            target.bufferParams.push_back({std::move(name), Truncate(index)});
            return true;
        }
        default: return SyntaxError();
        }
    }

    // The type numbers for parameters other than plain floats, whose 0 is passed directly by the
    // callers. The default branch stands for the two short tokens, the only others passed in.
    static int ValueType(int token)
    {
        switch (token)
        {
        case kTokScalarInt:
        case kTokVectorInt: return 1;
        case kTokScalarBool:
        case kTokVectorBool: return 2;
        case kTokScalarHalf:
        case kTokVectorHalf: return 3;
        default: return 4;
        }
    }

    // A count of -1 must be given; with `countOptional` it may be given.
    bool ParseVectorParam(ParserSubProgram& target, int type, bool countOptional, int dimension)
    {
        float index;
        std::string name;
        Take();
        if (!ParseNumber(index) || !ParseBracketName(name))
            return false;
        float count = float(dimension);
        // A count of -1 forces the number to be read, so the marker does not get into a stored
        // parameter. "Vector 3 [name] 2" stores index 3 and count 2, and without the last number
        // the count is 4.
        if ((dimension == -1 || (countOptional && Peek() == kTokNumber)) && !ParseNumber(count))
            return false;
        target.AddVectorParam({std::move(name), type, Truncate(index), Truncate(count)});
        return true;
    }

    bool ParseTextureParam(ParserSubProgram& target)
    {
        Take();
        ParserTextureParam param;
        ShaderTokenValue dimension;
        if (Peek() == kTokBracketName)
        {
            param.name = Take().text;
            // Without an index the parameter takes its position in the list, so the third one gets
            // 2. This must be read before the push below, which changes the size.
            param.index = param.samplerIndex = int(target.textureParams.size());
            if (!Expect(kTokTexDimension, &dimension))
                return false;
        }
        else
        {
            float index;
            if (!ParseNumber(index) || !ParseBracketName(param.name) || !Expect(kTokTexDimension, &dimension))
                return false;
            // The sampler shares the texture's index unless a second number follows the dimension:
            // "0 [name] 2D 1" gives texture 0 and sampler 1. The form without a leading index has
            // no such number.
            param.index = param.samplerIndex = Truncate(index);
            float sampler;
            if (Peek() == kTokNumber)
            {
                if (!ParseNumber(sampler))
                    return false;
                param.samplerIndex = Truncate(sampler);
            }
        }
        param.dimension = dimension.integer;
        target.textureParams.push_back(std::move(param));
        return true;
    }

    ShaderParseContext& m_Context;
    ShaderLexer& m_Lexer;
    ParserShader& m_Shader;
    // Stays at OK until the first failure. SyntaxError relies on this to report a single message.
    ShaderParseResult m_Result = kShaderParseOK;
    int m_Lookahead = kNoToken;
    // Holds the default state at the bottom and one entry for each open category, subshader and
    // normal pass.
    std::vector<ParserShaderState> m_States;
    // Programs belong to the parse until a pass closes over them.
    ParserProgramSlots m_Programs;
};
} // namespace

// Each call parses with a fresh grammar object. The tree is filled in while reading, so after a
// failure the context's shader holds whatever was completed before the error; callers must check
// the result before they use it.
ShaderParseResult ShaderParse(ShaderParseContext& context)
{
    return ShaderGrammar(context).Run();
}
} // namespace Lumacode
