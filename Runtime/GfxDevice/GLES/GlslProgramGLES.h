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

// Value base types, kept as each value parameter's back-end value.
enum GlslValueTypeGLES
{
    kGlslFloat = 0,
    kGlslInt = 1,
    kGlslBool = 2,
    kGlslUInt = 5,
};

// A process-wide number per constant-buffer name, the same for every program.
int ConstantBufferNameID(const std::string& name);

// The stage slots of a program's shader objects.
enum GlslStageSlotGLES
{
    kGlslVertexSlot = 1,
    kGlslFragmentSlot = 2,
    kGlslGeometrySlot = 3,
    kGlslHullSlot = 4,
    kGlslDomainSlot = 5,
    kGlslStageSlotCount = 6,
};

// A GL program built from one pass's GLSL text. While it is made it reflects
// the linked program into the holder's parameter record (uniforms, samplers,
// constant buffers, where it wants the per-draw matrices) and vertex-input
// bindings. A program whose text fails to compile or link stays unsupported
// and has no GL program. An empty text (the fragment slot of a pass whose
// vertex slot holds both stages) is supported and has no GL program either.
class GlslGpuProgramGLES final : public GpuProgram
{
public:
    // The holder's shader name (null or empty reads "<unknown>") goes into
    // the messages.
    GlslGpuProgramGLES(const std::string& text, GpuProgramCreationOutput& output);
    ~GlslGpuProgramGLES() override;

    // The device applies programs itself (ApplyProgramGLES).
    void ApplyGpuProgram(const GpuProgramParameters&, const GpuProgramConstantData&) override {}
    GLuint GetGLProgram() const { return m_Program; }
    bool HasStage(ShaderType stage) const;
    bool HasGeometryStage() const { return m_Shaders[kGlslGeometrySlot] != 0; }
    bool UsesTessellation() const { return m_Shaders[kGlslHullSlot] != 0 || m_Shaders[kGlslDomainSlot] != 0; }
    // The topology the geometry stage reads (triangles, triangle strip,
    // lines, line strip or points).
    GfxPrimitiveType GetGeometryInputTopology() const { return m_GeometryInputTopology; }

    // Makes the program current; the next draw sends the per-draw matrices again.
    void Bind() const;
    // Uploads a 1 to 4 component value unless the location already holds it;
    // integer parameters take the values truncated toward zero.
    void SetUniformCached(const GpuProgramParameters::ValueParameter& parameter, const float* values);

private:
    bool CompileAndLink(const ProgramStagesGLES& stages, VertexChannelBindings& channels);
    bool BindVertexAttributeLocations(const std::string& vertexText, VertexChannelBindings& channels);
    void EnumerateUniforms(GpuProgramParameters& parameters, GpuProgramUsedNames* usedNames);
    bool ReadGeometryInputType();

    GLuint m_Shaders[kGlslStageSlotCount] = {};
    GLuint m_Program = 0;
    GfxPrimitiveType m_GeometryInputTopology = kPrimitiveTriangles;
    GLint m_PatchVertexCount = 0;
    // Four words per location; starts all ones so the first set always uploads.
    std::vector<uint32_t> m_UniformCache;
};

// Makes a program for an OpenGL program text ("!!GLES3" and its kin) that the
// context's level, or its ES compatibility, accepts; null for any other text.
GlslGpuProgramGLES* CreateGlslGpuProgramGLES(const char* text, const GraphicsCapsGLES& gles,
                                             GpuProgramCreationOutput& output);
