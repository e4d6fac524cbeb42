#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <cstdint>
#include <vector>

struct VertexChannelBindings;

// A compiled program of one shader stage, made by a back end. The device
// destroys programs through this base.
class GpuProgram
{
public:
    GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;
    virtual ~GpuProgram() = default;

    // False when the device compiled the text but cannot run it.
    virtual bool IsSupported() const { return true; }
    // The shader stage (ShaderType) the program runs, or kGpuProgramLinkedGLSL.
    virtual int GetProgramType() const { return 0; }
};

// A GLSL program that links the vertex and the fragment stage.
constexpr int kGpuProgramLinkedGLSL = 6;

// One compiled variant as the shader layer keeps it; the device destroys it
// through this base (DestroySubProgram).
class ShaderSubProgram
{
public:
    virtual ~ShaderSubProgram() = default;
};

// The parameter lists of one program variant. Names are property-name
// numbers; values are laid out in list order (vectors, matrices, textures,
// buffers) with the sizes below, which the value block of a draw follows.
// The per-draw matrices are no parameters with values: the device writes
// them itself where the program's per-draw table says. A vector's or
// matrix's index is its offset in its constant buffer, -1 naming none.
class GpuProgramParameters
{
public:
    static constexpr uint32_t kVectorSize = 16;
    static constexpr uint32_t kMatrixSize = 64;
    static constexpr uint32_t kTextureSize = 4;
    static constexpr uint32_t kBufferSize = 4;

    struct VectorParam
    {
        int32_t name;
        int32_t type;
        int32_t index;
        int32_t dimension;
        int32_t constantBuffer;
    };
    struct MatrixParam
    {
        int32_t name;
        int32_t type;
        int32_t index;
        int32_t rows;
        int32_t columns;
        int32_t constantBuffer;
    };
    struct TextureParam
    {
        int32_t name;
        int32_t index;
        int32_t sampler;
        int32_t dimension;
    };
    struct BufferParam
    {
        int32_t name;
        int32_t index;
    };
    struct ConstantBuffer
    {
        int32_t name;
        int32_t size;
        int32_t bindIndex;
    };

    void AddVector(const VectorParam& param) { m_Vectors.push_back(param); }
    void AddMatrix(const MatrixParam& param) { m_Matrices.push_back(param); }
    void AddTexture(const TextureParam& param) { m_Textures.push_back(param); }
    void AddBuffer(const BufferParam& param) { m_Buffers.push_back(param); }
    void AddConstantBuffer(const ConstantBuffer& buffer) { m_ConstantBuffers.push_back(buffer); }
    // Index: the matrix's place in the per-draw names.
    void SetPerDrawMatrix(int index, const BuiltinMatrixBinding& binding)
    {
        m_PerDrawMatrices.matrices[index] = binding;
    }
    // Orders the vector and matrix lists by constant buffer, then index.
    void Finish();
    bool IsFinished() const { return m_Finished; }

    uint32_t GetValueSize() const
    {
        return uint32_t(m_Vectors.size()) * kVectorSize + uint32_t(m_Matrices.size()) * kMatrixSize +
               uint32_t(m_Textures.size()) * kTextureSize + uint32_t(m_Buffers.size()) * kBufferSize;
    }
    const std::vector<VectorParam>& GetVectors() const { return m_Vectors; }
    const std::vector<MatrixParam>& GetMatrices() const { return m_Matrices; }
    const std::vector<TextureParam>& GetTextures() const { return m_Textures; }
    const std::vector<BufferParam>& GetBuffers() const { return m_Buffers; }
    const std::vector<ConstantBuffer>& GetConstantBuffers() const { return m_ConstantBuffers; }
    const BuiltinMatrixBindings& GetPerDrawMatrices() const { return m_PerDrawMatrices; }

private:
    std::vector<VectorParam> m_Vectors;
    std::vector<MatrixParam> m_Matrices;
    std::vector<TextureParam> m_Textures;
    std::vector<BufferParam> m_Buffers;
    std::vector<ConstantBuffer> m_ConstantBuffers;
    BuiltinMatrixBindings m_PerDrawMatrices;
    bool m_Finished = false;
};

// What program creation fills besides the program: a back end that reads
// the parameters from the compiled program points `parameters` at its own
// list and sets `channels`. `context` travels to the back end unread here.
struct CreateGpuProgramOutput
{
    GpuProgramParameters* parameters = nullptr;
    const VertexChannelBindings* channels = nullptr;
    void* context = nullptr;
    const char* name = nullptr;
};

// The current values of one variant's parameters, laid out as its
// GpuProgramParameters describe.
struct GpuProgramConstantData
{
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

// A value of a recorded pass that every replay writes anew: one the pass's
// own properties did not give (a global property, a built-in, or a property
// missing when it was recorded), so that a replay sees its current value.
struct DisplayListPatch
{
    // The value's offset in the replay's property sheet; -1 looks the
    // property up by name at each replay.
    int32_t sheetOffset = -1;
    // The property's name number; a built-in's carries its group flag.
    int32_t nameID = -1;
    // Where the value lies, from the start of the recorded bytes.
    int64_t dataOffset = 0;
};

// Patch kinds in the order replays write them; values of 4, 16, 64, 4 and 4
// bytes (a texture value is the texture ID a program's value block holds).
enum DisplayListPatchKind
{
    kPatchFloat = 0,
    kPatchVector = 1,
    kPatchMatrix = 2,
    kPatchTexture = 3,
    kPatchInteger = 4,
    kPatchKindCount = 5,
};

struct DisplayListPatches
{
    dynamic_array<DisplayListPatch> lists[kPatchKindCount];
};

// Where a pass's values are noted while a display list is recorded: offsets
// count from the start of the recorded bytes, and a texture that no sheet
// gives makes the recording one that cannot be replayed.
struct DisplayListPatchRecorder
{
    DisplayListPatches* patches = nullptr;
    const uint8_t* recordingStart = nullptr;
    bool* invalid = nullptr;
};
