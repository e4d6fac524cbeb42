#pragma once

#include "Runtime/GfxDevice/GLES/GLEntryPointsGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"

#include <memory>
#include <string>
#include <vector>

// The bodies of the blocks "#ifdef <name>" ... "#endif" of a combined
// program text (nested #if pairs stay inside); with a remainder, the text
// outside those blocks goes there.
std::string ExtractDefineBlocks(const char* name, const std::string& text, std::string* remainder);

// A combined program text cut into stage texts: the shared text outside the
// stage blocks followed by each stage's blocks, trimmed.
struct ProgramStagesGLES
{
    std::string vertex;
    std::string fragment;
    std::string geometry;
    std::string domain;
    std::string hull;
};
ProgramStagesGLES SplitProgramStages(const std::string& text);

// Value base types.
enum GlslValueTypeGLES
{
    kGlslFloat = 0,
    kGlslInt = 1,
    kGlslBool = 2,
    kGlslUInt = 5,
};

struct GlslValueParameterGLES
{
    std::string name;
    // A location, or inside a constant buffer a byte offset.
    int location = -1;
    int baseType = kGlslFloat;
    int columns = 0;
    int rows = 1;
    int arraySize = 1;
    // Index into the constant buffers, -1 for a plain uniform.
    int constantBuffer = -1;
};

struct GlslTextureParameterGLES
{
    std::string name;
    int location = -1;
    int unit = 0;
    int dimension = 2;
};

struct GlslConstantBufferGLES
{
    std::string name;
    int size = 0;
    int bindPoint = 0;
    // The device's number for the name (ConstantBufferNameID).
    int nameID = 0;
};

// A process-wide number per constant-buffer name, the same for every program.
int ConstantBufferNameID(const std::string& name);

// What a linked program reads: its values, textures and constant buffers,
// where it wants the per-draw matrices and which mesh channel feeds which
// vertex input.
struct GlslProgramParametersGLES
{
    std::vector<GlslValueParameterGLES> values;
    std::vector<GlslTextureParameterGLES> textures;
    std::vector<GlslConstantBufferGLES> constantBuffers;
    BuiltinMatrixBindings matrices;
    VertexChannelBindings channels;

    const GlslValueParameterGLES* FindValue(const char* name) const;
};

// A GL program built from one pass's GLSL text. A program whose text fails
// to compile or link stays unsupported and has no GL program. An empty text
// (the fragment slot of a pass whose vertex slot holds both stages) is
// supported and has no GL program either.
class GlslGpuProgramGLES final : public GpuProgram
{
public:
    // name is the shader's name for the messages; null or empty reads "<unknown>".
    GlslGpuProgramGLES(const std::string& text, const char* name);
    ~GlslGpuProgramGLES() override;

    bool IsSupported() const { return !m_NotSupported; }
    // One program covers the vertex and the fragment stage.
    int GetProgramType() const override { return kGpuProgramLinkedGLSL; }
    GLuint GetGLProgram() const { return m_Program; }
    const GlslProgramParametersGLES& GetParameters() const { return m_Parameters; }
    bool HasStage(ShaderType stage) const;

    // Makes the program current; the next draw sends the per-draw matrices again.
    void Bind() const;
    // Uploads a 1 to 4 component value unless the location already holds it;
    // integer parameters take the values truncated toward zero.
    void SetUniformCached(const GlslValueParameterGLES& parameter, const float* values);

private:
    bool CompileAndLink(const ProgramStagesGLES& stages);
    bool BindVertexAttributeLocations(const std::string& vertexText);
    void EnumerateUniforms();

    GLuint m_Shaders[kShaderTypeCount] = {};
    GLuint m_Program = 0;
    bool m_NotSupported = false;
    bool m_HasGeometry = false;
    GlslProgramParametersGLES m_Parameters;
    // Four words per location; starts all ones so the first set always uploads.
    std::vector<uint32_t> m_UniformCache;
};

// Makes a program for a "!!GLES..." program text the context's level
// accepts; null for any other text. The shader's name (null for none) goes
// into the program's messages.
GlslGpuProgramGLES* CreateGlslGpuProgramGLES(const char* text, int level, const char* shaderName);
