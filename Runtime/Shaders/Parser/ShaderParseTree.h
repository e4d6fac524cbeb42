#pragma once

#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The parsed form of one shader text. Values stay as written (a literal or a
// reference to a material property); names of tags and properties are
// already numbers.
namespace Lumacode
{
class PropertySheet;

using ChannelAssigns = VertexChannelBindings;
// Tag name id to tag value id.
using ParserTags = std::map<int, int>;

// A literal, or the property whose value replaces it (name -1: literal).
struct FloatVal
{
    float val = 0;
    int32_t name = -1;
};

struct VectorVal
{
    FloatVal x, y, z, w;
    // A property that supplies the whole vector, or -1.
    int32_t name = -1;
};

VectorVal MakeVectorVal(float x, float y, float z, float w);

// The render state of one block; commands write into the innermost block's
// record, and every pass keeps a copy of the record when it closes.
struct ParserShaderState
{
    std::string name;
    FloatVal zTest{4};
    FloatVal zWrite{1};
    int32_t alphaTestFunc = 0;
    FloatVal alphaTestRef;
    FloatVal shininess;
    FloatVal cull{2};
    FloatVal offsetFactor, offsetUnits;
    bool lighting = false;
    FloatVal alphaToMask;
    FloatVal srcBlend{1}, dstBlend{0}, srcBlendAlpha{1}, dstBlendAlpha{0};
    FloatVal blendOp, blendOpAlpha;
    FloatVal colorMask{15};
    VectorVal color = MakeVectorVal(0, 0, 0, 1.1f);
    VectorVal diffuse = MakeVectorVal(0, 0, 0, 1);
    VectorVal ambient = MakeVectorVal(0, 0, 0, 1);
    VectorVal specular = MakeVectorVal(0, 0, 0, 1);
    VectorVal emission = MakeVectorVal(0, 0, 0, 1);
    bool separateSpecular = false;
    FloatVal stencilPass, stencilFail, stencilZFail, stencilComp{8};
    FloatVal stencilPassFront, stencilFailFront, stencilZFailFront, stencilCompFront{8};
    FloatVal stencilPassBack, stencilFailBack, stencilZFailBack, stencilCompBack{8};
    FloatVal stencilReadMask{255}, stencilWriteMask{255}, stencilRef;
    FloatVal fogStart, fogEnd, fogDensity;
    VectorVal fogColor;
    int32_t fogMode = -1;
    int32_t gpuProgramID = -1;
    int32_t colorMaterial = 0;
    ChannelAssigns channels;
    ParserTags tags;
    int32_t lod = 0;

    // The state in force before any command: the fields above, with the fog
    // values taken from the global fog properties.
    static ParserShaderState Default();
};

// Adds the tags whose keys are absent; present keys keep their value.
void MergeTags(ParserTags& into, const ParserTags& from);

// One texture stage of a fixed-function pass.
struct ParserTextureStage
{
    static constexpr uint32_t kDefaultColorCombiner = 0x01010000;
    static constexpr uint32_t kDefaultAlphaCombiner = 0x01050004;

    int32_t texture = -1;
    // Bits 0-7 second source, 8-15 operation, 16-23 first source, 24-31 scale.
    uint32_t colorCombiner = kDefaultColorCombiner;
    uint32_t alphaCombiner = kDefaultAlphaCombiner;
    VectorVal constantColor;
    bool hasConstantColor = false;
    bool usesLightmapMatrix = false;
};

// Parameter records of a compiled program variant.
struct ParserVectorParam
{
    std::string name;
    int type;
    int index;
    int dimension;
};
struct ParserMatrixParam
{
    std::string name;
    int type;
    int index;
    int rows;
};
struct ParserTextureParam
{
    std::string name;
    int index;
    int samplerIndex;
    int dimension;
};
struct ParserBufferParam
{
    std::string name;
    int index;
};
struct ParserConstantBuffer
{
    std::string name;
    std::vector<ParserMatrixParam> matrixParams;
    std::vector<ParserVectorParam> vectorParams;
    int size;
};
struct ParserConstantBufferBinding
{
    std::string name;
    int bindIndex;
};

// One compiled variant of a program: its text, bindings, keywords and
// parameters. Vector and matrix parameters declared after a constant buffer
// belong to the last constant buffer.
struct ParserSubProgram
{
    std::string text;
    ChannelAssigns bindings;
    ShaderKeywordSet keywords;
    std::vector<ParserVectorParam> vectorParams;
    std::vector<ParserMatrixParam> matrixParams;
    std::vector<ParserTextureParam> textureParams;
    std::vector<ParserBufferParam> bufferParams;
    std::vector<ParserConstantBuffer> constantBuffers;
    std::vector<ParserConstantBufferBinding> constantBufferBindings;

    void AddVectorParam(ParserVectorParam param);
    void AddMatrixParam(ParserMatrixParam param);
};

struct ParserProgram
{
    std::vector<std::unique_ptr<ParserSubProgram>> subPrograms;
};

// Program kinds 1 "vp" to 5 "dp"; slot 0 stays empty.
constexpr int kParserProgramSlots = 6;
using ParserProgramSlots = std::unique_ptr<ParserProgram>[kParserProgramSlots];

struct ParserBasePass
{
    enum Kind
    {
        kNormal,
        kUse,
        kGrab,
    };
    explicit ParserBasePass(Kind passKind) : kind(passKind) {}
    virtual ~ParserBasePass() = default;

    int32_t kind;
};

struct ParserPass : ParserBasePass
{
    explicit ParserPass(const ParserShaderState& passState) : ParserBasePass(kNormal), state(passState) {}

    ParserShaderState state;
    std::vector<ParserTextureStage> textureStages;
    ParserProgramSlots programs;
};

struct ParserUsePass : ParserBasePass
{
    explicit ParserUsePass(std::string passName) : ParserBasePass(kUse), name(std::move(passName)) {}

    // "<shader name>/<PASS NAME>", as written.
    std::string name;
};

struct ParserGrabPass : ParserBasePass
{
    ParserGrabPass() : ParserBasePass(kGrab) {}

    std::string name;
    std::string textureName;
    ParserTags tags;
};

struct ParserSubShader
{
    std::vector<std::unique_ptr<ParserBasePass>> passes;
    ParserTags tags;
    int32_t lod = 0;
};

// One property declaration.
struct ParserProperty
{
    enum Type
    {
        kColor,
        kVector,
        kFloat,
        kRange,
        kTexture,
    };
    // Attributes the engine knows, as flag bits.
    enum Flags
    {
        kHideInInspector = 1 << 0,
        kPerRendererData = 1 << 1,
        kNoScaleOffset = 1 << 2,
        kNormal = 1 << 3,
        kHDR = 1 << 4,
        kGamma = 1 << 5,
    };

    std::string name;
    std::string description;
    // The attributes that are none of the known ones, in text order.
    std::vector<std::string> attributes;
    int32_t type = kFloat;
    uint32_t flags = 0;
    // Colour and vector: the components; float: the value; range: the value,
    // the lower and the upper limit.
    float defaultValue[4] = {0, 0, 0, 0};
    std::string textureDefault;
    int32_t textureDimension = 5;
};

struct ParserTextureDefault
{
    std::string name;
    int32_t dimension = 5;
};

struct ParserShader
{
    std::vector<ParserProperty> properties;
    std::vector<std::unique_ptr<ParserSubShader>> subShaders;
    std::string name;
    std::string customEditor;
    std::string fallback;
    // (dependency name, shader name) pairs.
    std::vector<std::pair<std::string, std::string>> dependencies;
    bool fallbackOff = false;

    void AddFloatProperty(std::string name, std::string description, std::vector<std::string> attributes, float value);
    void AddVectorProperty(std::string name, std::string description, std::vector<std::string> attributes,
                           const float value[4]);
    void AddColorProperty(std::string name, std::string description, std::vector<std::string> attributes,
                          const float value[4]);
    void AddRangeProperty(std::string name, std::string description, std::vector<std::string> attributes, float value,
                          float lower, float upper);
    void AddTextureProperty(std::string name, std::string description, std::vector<std::string> attributes,
                            ParserTextureDefault textureDefault);

private:
    ParserProperty& AddProperty(std::string name, std::string description, std::vector<std::string> attributes,
                                ParserProperty::Type type);
};

// Fills a shader's default sheet from its declarations, in text order: the
// textures with their companions, floats and ranges as floats, colours and
// vectors as vectors. Colours and "Gamma" properties are marked as colour
// values.
void BuildDefaultPropertySheet(const ParserShader& shader, PropertySheet& sheet);
} // namespace Lumacode
