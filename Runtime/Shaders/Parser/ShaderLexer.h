#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace Lumacode
{
class ShaderErrors;

// Token kinds of the shader text. Every character that starts no other token
// is a token of its own whose kind is the character's byte value; 0 is the
// end of the input.
enum ShaderToken
{
    kTokEnd = 0,
    kTokID = 258,
    kTokString,
    kTokBracketName,
    kTokNumber,
    // Keyword tokens whose value is a small integer.
    kTokCullMode,
    kTokBlendFactor,
    kTokBlendOpValue,
    kTokCompareFunc,
    kTokStencilOpValue,
    kTokTexGenMode,
    kTokColorMaskValue,
    kTokVertexComponent,
    kTokFogMode,
    kTokCombinerSource,
    kTokTexDimension,
    kTokColorMaterialMode,
    // Keyword tokens without a value.
    kTokShader,
    kTokProperties,
    kTokRange,
    kTokCategory,
    kTokSubShader,
    kTokTags,
    kTokLOD,
    kTokName,
    kTokFallback,
    kTokDependency,
    kTokCustomEditor,
    kTokPass,
    kTokGrabPass,
    kTokUsePass,
    kTokProgram,
    kTokSubProgram,
    kTokGpuProgramID,
    kTokBindChannels,
    kTokMaterial,
    kTokAmbient,
    kTokDiffuse,
    kTokSpecular,
    kTokEmission,
    kTokShininess,
    kTokLighting,
    kTokSeparateSpecular,
    kTokOffset,
    kTokCull,
    kTokZWrite,
    kTokAlphaToMask,
    kTokColor,
    kTokOn,
    kTokOff,
    kTokBind,
    kTokZTest,
    kTokAlphaTest,
    kTokFog,
    kTokStencil,
    kTokColorMask,
    kTokColorMaterial,
    kTokBlend,
    kTokBlendOp,
    kTokSetTexture,
    kTokFloat,
    kTokVector,
    kTokMatrix,
    kTokMatrixHalf,
    kTokKeywords,
    kTokConstBuffer,
    kTokBindCB,
    kTokSetBuffer,
    kTokVectorInt,
    kTokScalarInt,
    kTokVectorBool,
    kTokScalarBool,
    kTokVectorHalf,
    kTokScalarHalf,
    kTokVectorShort,
    kTokScalarShort,
    kTokConstantColor,
    kTokCombine,
    kTokOne,
    kTokQuad,
    kTokDouble,
    kTokLerp,
    kTokDot3,
    kTokDot3rgba,
    kTokLightmapMode,
    kTokTexGen,
    kTokMode,
    kTokDensity,
    kTokRef,
    kTokReadMask,
    kTokWriteMask,
    kTokComp,
    kTokCompFront,
    kTokCompBack,
    kTokStencilPass,
    kTokStencilFail,
    kTokStencilZFail,
    kTokPassFront,
    kTokFailFront,
    kTokZFailFront,
    kTokPassBack,
    kTokFailBack,
    kTokZFailBack,
};

// The value of the last token: the integer of a valued keyword, the number
// of kTokNumber, or the text of an identifier, string or bracket name. A text
// points into the scanner's copy of the shader text and stays valid until
// EndText.
struct ShaderTokenValue
{
    int integer = 0;
    float number = 0;
    std::string_view text;
};

// Splits one shader text into tokens. Which words are keywords depends on a
// mode that some keywords switch; the grammar never switches it, so the
// token stream is a function of the text alone.
class ShaderLexer
{
public:
    enum Mode
    {
        kLexNormal,
        kLexTexture,
        kLexFog,
        kLexColorMaterial,
        kLexStencil,
        kLexTexGen,
        kLexBind,
        kLexCompare,
        kLexColorMask,
    };

    explicit ShaderLexer(ShaderErrors& errors) : m_Errors(errors) {}

    // Scans a private copy of the bytes; false (reported) when there is no
    // memory for it.
    bool BeginText(const char* text, size_t length);
    int NextToken();
    void EndText();

    int CurrentLine() const { return m_Line; }
    Mode GetMode() const { return m_Mode; }
    const ShaderTokenValue& Value() const { return m_Value; }

    // Adds "Parse error: <message>" as an error at the current line.
    void ReportParseError(const char* message);

private:
    int ScanWord();
    int ScanString();
    int ScanBracketName();
    int ScanColorMaterialWord();
    bool SkipBlockComment();
    void SkipLineBreak();
    bool ReadLineDirective();
    bool ReadMessageDirective(bool warning);
    int SingleCharacter();
    bool AtEnd() const { return m_Pos >= m_End || m_Text[m_Pos] == 0; }
    void NewLine();

    // The copy of the text lives under the "Shader" label.
    struct FreeShaderText
    {
        void operator()(char* text) const;
    };

    ShaderErrors& m_Errors;
    std::unique_ptr<char[], FreeShaderText> m_Text;
    size_t m_Pos = 0;
    size_t m_End = 0;
    // Quotes at or after this position have no closing quote.
    size_t m_UnclosedQuote = 0;
    Mode m_Mode = kLexNormal;
    int m_Line = 1;
    ShaderTokenValue m_Value;
};
} // namespace Lumacode
