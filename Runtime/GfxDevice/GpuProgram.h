#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class GfxDevice;
class GpuProgramParameters;
struct GraphicsCapsGLES;
struct VertexChannelBindings;
namespace Lumacode
{
class PropertySheet;
}

// The values of one stage's parameters for a draw, in the layout
// GpuProgramParameters::PrepareValues writes.
struct GpuProgramConstantData
{
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

// A compiled program of one shader stage, made by a back end. The device
// destroys programs through this base.
class GpuProgram
{
public:
    GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;
    virtual ~GpuProgram() = default;

    // Binds the program's parameter values for a draw.
    virtual void ApplyGpuProgram(const GpuProgramParameters& parameters, const GpuProgramConstantData& data) = 0;
    // False when the device compiled the text but cannot run it.
    bool IsSupported() const { return !m_NotSupported; }
    // The shader stage (ShaderType) the program runs, kGpuProgramLinkedGLSL,
    // or -1 while no back end has said.
    int GetProgramType() const { return m_ProgramType; }

protected:
    int32_t m_ProgramType = -1;
    bool m_NotSupported = false;
};

// A GLSL program that links the vertex and the fragment stage.
constexpr int kGpuProgramLinkedGLSL = 6;

// True when the text certainly cannot run on the current device (a text of
// another graphics API, or of a GL level the device lacks), so the shader
// layer need not keep it. Texts it does not know are kept, so that program
// creation reports them.
bool IsGpuProgramTextSkipped(const char* text);
// The length of the text's OpenGL prefix ("!!GLES3" and its kin) when a
// context of the record's level, or with its ES compatibility, runs such
// texts; 0 for an OpenGL text it cannot run; -1 for a text of no OpenGL kind.
int AcceptGLProgramTextPrefix(const char* text, const GraphicsCapsGLES& gles);

// One compiled variant as the shader layer keeps it; the device destroys it
// through this base (DestroySubProgram).
class ShaderSubProgram
{
public:
    virtual ~ShaderSubProgram() = default;
};

// The property names a pass reads, each once and sorted, with the bytes their
// values take in the values buffer. Built-in names are never entered.
struct GpuProgramUsedNames
{
    std::vector<int32_t> names;
    uint32_t valueSize = 0;

    // Enters the name and adds the size unless it is a built-in or already in.
    void Add(int32_t name, uint32_t size);
    bool Contains(int32_t name) const;
};

// A value of a values buffer that did not come from the material's sheet, so
// that a recorded copy of the buffer can be refreshed without gathering it
// again.
struct PatchEntry
{
    // Where the value was found (its offset in the global sheet, or its
    // built-in slot), -1 when it was not found.
    int32_t sourceIndex = -1;
    // The property's name ID; a built-in's carries its group flag (a
    // built-in texture: its index with 0xC0000000).
    int32_t nameID = -1;
    // From the start of the buffer.
    int64_t offset = 0;
    // Textures only.
    int32_t textureUnit = 0;
    int32_t samplerIndex = 0;
};

// Patch kinds in the order replays write them; values of 4, 16, 64, 4 and 4
// bytes (a texture's is the texture ID at the start of its binding).
enum PatchKind
{
    kPatchScalar = 0,
    kPatchVector = 1,
    kPatchMatrix = 2,
    kPatchTexture = 3,
    kPatchBuffer = 4,
    kPatchKindCount = 5,
};

struct PatchRecord
{
    dynamic_array<PatchEntry> lists[kPatchKindCount];

    void Clear();
};

// What one program reads: loose value parameters (vectors and matrices),
// constant buffers with value parameters of their own, textures and buffers,
// and where it wants the six per-draw matrices. The back ends fill it while
// they reflect a compiled program; the shader layer gathers the values of a
// draw through it into one flat values buffer, which the back end uploads.
class GpuProgramParameters
{
public:
    struct ValueParameter
    {
        int32_t nameID = -1;
        // A uniform location, or the offset in its constant buffer.
        int32_t index = -1;
        int32_t arraySize = 1;
        // Kept for the back end (its value type); not read here.
        int32_t backEndValue = 0;
        uint8_t rows = 1;
        uint8_t columns = 0;
        bool isMatrix = false;
    };
    // Finds a value parameter: constantBuffer -1 names valueParams.
    struct ParameterLookup
    {
        int32_t nameID;
        int16_t constantBuffer;
        uint16_t index;
    };
    struct TextureParameter
    {
        int32_t nameID = -1;
        int32_t unit = 0;
        int32_t sampler = 0;
        int32_t dimension = 2;
    };
    struct BufferParameter
    {
        int32_t nameID = -1;
        int32_t bindIndex = -1;
        // Kept for the back end; not read here. The OpenGL ES back end keeps
        // the binding and the byte offset of the buffer's atomic counter
        // (-1 and 0 for none).
        int32_t backEndValues[2] = {-1, -1};
    };
    // An image the program reads or writes at an image unit. Images are
    // bound as random-write targets at their unit, so they take no place in
    // the values buffer.
    struct ImageParameter
    {
        int32_t nameID = -1;
        int32_t unit = 0;
    };
    struct ConstantBufferParameter
    {
        int32_t nameID = -1;
        dynamic_array<ValueParameter> valueParams;
        int32_t size = 0;
        int32_t bindIndex = -1;
    };
    enum Status
    {
        kStatusEmpty = 0,
        kStatusChanged = 1,
        kStatusFinalized = 2,
    };

    // Bytes each kind takes in the values buffer: a vector (or a scalar and
    // three zeros), a matrix or array (a count word of 16, then 16 floats), a
    // texture binding (GfxTextureBinding) and a buffer ID.
    static constexpr uint32_t kVectorValueSize = 16;
    static constexpr uint32_t kMatrixValueSize = 68;
    static constexpr uint32_t kTextureValueSize = 12;
    static constexpr uint32_t kBufferValueSize = 4;
    // The count word of a matrix value.
    static constexpr int32_t kMatrixValueWords = 16;

    // constantBuffer is an index into the constant buffers, -1 for none. A
    // whole array (arraySize above 1; its elements are parameters of their
    // own) takes a matrix value's bytes, as PrepareValues writes it.
    void AddVectorParam(int32_t name, int32_t index, int32_t backEndValue, int columns, int constantBuffer,
                        GpuProgramUsedNames* usedNames, int arraySize = 1);
    // A per-draw matrix name only records where the program wants that
    // matrix; the device writes it at each draw.
    void AddMatrixParam(int32_t name, int32_t index, int32_t backEndValue, int rows, int columns, int constantBuffer,
                        GpuProgramUsedNames* usedNames, int arraySize = 1);
    void AddTextureParam(int32_t name, int unit, int sampler, int dimension, GpuProgramUsedNames* usedNames);
    // On the OpenGL renderers buffers are kept by bind index, the holes
    // filled with placeholders (name -1) that take their 4 bytes too.
    void AddBufferParam(int bindIndex, int32_t name, GpuProgramUsedNames* usedNames, int32_t backEndValueA,
                        int32_t backEndValueB);
    void AddImageParam(int32_t name, int unit) { m_ImageParams.push_back({name, unit}); }
    // Answers the new buffer's index.
    int AddConstantBuffer(int32_t name, int32_t size, int32_t bindIndex);

    // Sorts the value parameters by name ID and rebuilds the lookup.
    void Finalize();
    void FinalizeIfChanged()
    {
        if (m_Status == kStatusChanged)
            Finalize();
    }

    // The first parameter of the name, from the lookup Finalize built; the
    // constant buffer it lies in (-1 for none) goes to constantBuffer.
    const ValueParameter* FindValueParam(int32_t name, int* constantBuffer) const;
    // Name and dimension must both match.
    const TextureParameter* FindTextureParam(int32_t name, int dimension) const;

    // Writes the values of a draw from the output pointer on: the value
    // parameters (loose ones, then each constant buffer's, in sorted order),
    // the texture bindings, the buffer IDs. Values are looked up in the
    // material's sheet, the global sheet and the built-ins. With a patch
    // record, values that did not come from the material's sheet are noted
    // there, their offsets counted from bufferStart; a texture that was found
    // nowhere sets missingTexture. Answers the end of what was written.
    // Defined by the shader layer, which owns the property sheets.
    uint8_t* PrepareValues(const Lumacode::PropertySheet* material, const Lumacode::PropertySheet* global,
                           uint8_t* output, const uint8_t* bufferStart, PatchRecord* patches, bool* missingTexture);
    // Binds the texture bindings that start at bindings (one per texture
    // parameter) for the stage; answers the byte after them.
    const uint8_t* BindTextures(GfxDevice& device, ShaderType stage, const uint8_t* bindings) const;

    const dynamic_array<ValueParameter>& GetValueParams() const { return m_ValueParams; }
    const dynamic_array<ParameterLookup>& GetNameLookup() const { return m_NameLookup; }
    const std::vector<TextureParameter>& GetTextureParams() const { return m_TextureParams; }
    const dynamic_array<BufferParameter>& GetBufferParams() const { return m_BufferParams; }
    const std::vector<ConstantBufferParameter>& GetConstantBuffers() const { return m_ConstantBuffers; }
    const std::vector<ImageParameter>& GetImageParams() const { return m_ImageParams; }
    const BuiltinMatrixBindings& GetPerDrawMatrices() const { return m_PerDrawMatrices; }
    uint32_t GetValuesSize() const { return uint32_t(m_ValuesSize); }
    int GetStatus() const { return m_Status; }

private:
    dynamic_array<ValueParameter>& ValueParamsOf(int constantBuffer);

    dynamic_array<ValueParameter> m_ValueParams;
    dynamic_array<ParameterLookup> m_NameLookup;
    std::vector<TextureParameter> m_TextureParams;
    dynamic_array<BufferParameter> m_BufferParams;
    std::vector<ConstantBufferParameter> m_ConstantBuffers;
    std::vector<ImageParameter> m_ImageParams;
    BuiltinMatrixBindings m_PerDrawMatrices;
    int32_t m_ValuesSize = 0;
    int32_t m_Status = kStatusEmpty;
};

// Whether a parameter is an array: its name ends with "[0]" (names of at
// least four characters; endsWithZeroIndex then tells so) or its array size
// is above 1.
bool IsArrayParameterName(const char* name, int length, int arraySize, bool* endsWithZeroIndex);

// What program creation fills besides the program: the parameters a back end
// reads from the compiled program and the vertex inputs it binds, each made
// on demand and owned by the holder. `reflectionContext` travels to the back
// end unread here; `shaderName` names the shader in messages.
struct GpuProgramCreationOutput
{
    GpuProgramCreationOutput() = default;
    GpuProgramCreationOutput(const GpuProgramCreationOutput&) = delete;
    GpuProgramCreationOutput& operator=(const GpuProgramCreationOutput&) = delete;
    ~GpuProgramCreationOutput();

    GpuProgramParameters& CreateParams();
    // Cleared when made.
    VertexChannelBindings& CreateChannelBindings();

    std::unique_ptr<GpuProgramParameters> params;
    std::unique_ptr<VertexChannelBindings> channelBindings;
    GpuProgramUsedNames* reflectionContext = nullptr;
    const char* shaderName = nullptr;
};
