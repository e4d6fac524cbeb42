#pragma once

#include "Runtime/GfxDevice/GLES/GLEntryPointsGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"

#include <memory>
#include <string>
#include <vector>

struct ComputeBufferCounter;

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

// Program interface queries (OpenGL ES 3.1 programs): the count of active
// resources of an interface, one property of a resource, and a resource's
// name without the "[0]" of an array.
GLint ProgramResourceCountGLES(GLEntryPointsGLES& gl, GLuint program, GLenum interface);
GLint ProgramResourcePropertyGLES(GLEntryPointsGLES& gl, GLuint program, GLenum interface, GLuint index,
                                  GLenum property);
std::string ProgramResourceNameGLES(GLEntryPointsGLES& gl, GLuint program, GLenum interface, GLuint index);

// Image uniforms of the 2D, 3D, cube and 2D array kinds, of floats, integers
// or unsigned integers.
bool IsImageUniformTypeGLES(GLenum type);

// A storage block of a linked program with the binding it reads, and the
// atomic counter named "<block>_counter", which counts the block's elements
// (appends and counter buffers): the counter buffer's binding and the
// counter's byte offset in it, -1 and 0 when there is none.
struct StorageBlockGLES
{
    std::string name;
    GLint binding = 0;
    GLint counterBinding = -1;
    GLint counterOffset = 0;
};
std::vector<StorageBlockGLES> ReadStorageBlocksGLES(GLEntryPointsGLES& gl, GLuint program);
// The counter a program's storage block was recorded with (a buffer
// parameter's two back-end values); reset sets it to 0 when bound.
ComputeBufferCounter BufferParameterCounter(const GpuProgramParameters::BufferParameter& parameter, bool reset);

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
// constant buffers, images, storage blocks, where it wants the per-draw
// matrices) and vertex-input bindings. A program whose text fails to compile or link stays unsupported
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
    bool HasGeometryStage() const { return m_HasGeometry; }
    bool UsesTessellation() const { return m_HasHull || m_HasDomain; }
    // The topology the geometry stage reads (triangles, triangle strip,
    // lines, line strip or points).
    GfxPrimitiveType GetGeometryInputTopology() const { return m_GeometryInputTopology; }

    // Makes the program current; the next draw sends the per-draw matrices again.
    void BindProgram() const;
    // Uploads a 1 to 4 component value unless the location already holds it;
    // integer parameters take the values truncated toward zero.
    void SetUniformCached(const GpuProgramParameters::ValueParameter& parameter, const float* values);

private:
    bool CompileAndLinkStages(const ProgramStagesGLES& stages, VertexChannelBindings& channels);
    // The program from its cached binary; false (and no program) when there
    // is none or the driver refuses it.
    bool LoadProgramBinary(const std::string& path, const std::string& vertexText, VertexChannelBindings& channels);
    void StoreProgramBinary(const std::string& path) const;
    bool BindVertexAttributeLocations(const std::string& vertexText, VertexChannelBindings& channels);
    // Reflects the linked program into the record and finishes it; the device
    // registers the constant buffers it found.
    void FillProgramParameters(GpuProgramParameters& parameters, GpuProgramUsedNames* usedNames);
    void EnumerateProgramUniforms(GpuProgramParameters& parameters, GpuProgramUsedNames* usedNames);
    bool ReadGeometryInputType();

    GLuint m_Shaders[kGlslStageSlotCount] = {};
    GLuint m_Program = 0;
    bool m_HasGeometry = false;
    bool m_HasHull = false;
    bool m_HasDomain = false;
    GfxPrimitiveType m_GeometryInputTopology = kPrimitiveTriangles;
    GLint m_PatchVertexCount = 0;
    // Four words per location; starts all ones so the first set always uploads.
    std::vector<uint32_t> m_UniformCache;
};

// Where programs keep their linked binaries when the device can reload them
// (hasProgramBinary): one file per program text, named by its hash. Empty,
// the default, keeps none.
void SetProgramBinaryCacheFolderGLES(const std::string& folder);
// The cache file of a program's stage texts.
std::string ProgramBinaryCachePathGLES(const ProgramStagesGLES& stages);

// Makes a program for an OpenGL program text ("!!GLES3" and its kin) that the
// context's level, or its ES compatibility, accepts; null for any other text.
GlslGpuProgramGLES* CreateGlslGpuProgramGLES(const char* text, const GraphicsCapsGLES& gles,
                                             GpuProgramCreationOutput& output);
