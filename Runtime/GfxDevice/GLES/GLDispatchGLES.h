#pragma once

#include "Runtime/GfxDevice/GLES/GLEntryPointsGLES.h"
#include "Runtime/GfxDevice/GLES/GLFormatTablesGLES.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

struct GraphicsCaps;
struct DeviceStencilStateGLES;
class GLDebugOutputGLES;
struct ContextRecordGLES;

// OpenGL ES context levels.
enum GLLevelGLES
{
    kGLLevelES20 = 1,
    kGLLevelES30 = 2,
    kGLLevelES31 = 3,
    kGLLevelES31AEP = 4,
    kGLLevelNone = 5,
    kGLLevelGL32 = 6,
    kGLLevelGL45 = 13,
};

// Capabilities that the state cache enables and disables, by index.
enum GLCapabilityGLES
{
    kGLCapBlend = 0,
    kGLCapColorLogicOp,
    kGLCapCullFace,
    kGLCapDebugOutput,
    kGLCapDebugOutputSynchronous,
    kGLCapDepthClamp,
    kGLCapDepthTest,
    kGLCapDither,
    kGLCapFramebufferSRGB,
    kGLCapLineSmooth,
    kGLCapMultisample,
    kGLCapPolygonOffsetFill,
    kGLCapPolygonOffsetLine,
    kGLCapPolygonOffsetPoint,
    kGLCapPolygonSmooth,
    kGLCapPrimitiveRestart,
    kGLCapPrimitiveRestartFixedIndex,
    kGLCapRasterizerDiscard,
    kGLCapSampleAlphaToCoverage,
    kGLCapSampleAlphaToOne,
    kGLCapSampleCoverage,
    kGLCapSampleShading,
    kGLCapSampleMask,
    kGLCapScissorTest,
    kGLCapStencilTest,
    kGLCapTextureCubeMapSeamless,
    kGLCapProgramPointSize,
    kGLCapCount,
};

// Texture targets by texture dimension.
enum GLTextureDimensionGLES
{
    kGLTexDim2D = 2,
    kGLTexDim3D = 3,
    kGLTexDimCube = 4,
};

// Buffer target kinds (GLBufferTarget) the cache names.
enum GLBufferKindGLES
{
    kGLBufferElementArray = 0,
    kGLBufferArray = 1,
    kGLBufferCopyWrite = 2,
    kGLBufferCopyRead = 3,
    kGLBufferDispatchIndirect = 6,
    kGLBufferDrawIndirect = 7,
    kGLBufferParameter = 8,
    kGLBufferQuery = 9,
    kGLBufferUniform = 10,
    kGLBufferTransformFeedback = 11,
    kGLBufferShaderStorage = 12,
    kGLBufferAtomicCounter = 13,
    kGLBufferKindCount = 14,
};

// Kinds of GL object a debug label names.
enum GLLabelTypeGLES
{
    kGLLabelBuffer = 0,
    kGLLabelShader = 1,
    kGLLabelProgram = 2,
    kGLLabelVertexArray = 3,
    kGLLabelQuery = 4,
    kGLLabelProgramPipeline = 5,
    kGLLabelTransformFeedback = 6,
    kGLLabelSampler = 7,
    kGLLabelTexture = 8,
    kGLLabelRenderbuffer = 9,
    kGLLabelFramebuffer = 10,
    kGLLabelTypeCount = 11,
};

// Vertex attribute kinds: how the shader sees the data.
enum GLVertexAttributeKindGLES
{
    kGLAttribFloat = 0,
    kGLAttribNormalized = 1,
    kGLAttribInteger = 2,
};

constexpr uint32_t kGLInvalidName = 0xFFFFFFFFu;
constexpr int kGLMaxTextureUnits = 32;
constexpr int kGLMaxVertexAttributes = 11;

// Looks a GL entry point up by name in the process's own symbol table; null
// when absent.
void* GetGLProcAddress(const char* name);

struct GLFramebufferBitsGLES
{
    int red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0;
    int samples = 0, sampleBuffers = 0;
    int coverageSamples = 0, coverageBuffers = 0;
};

// The one record through which the OpenGL ES device reaches GL: the entry
// points resolved for the context, the cache of the GL state it has set (so
// repeated sets make no GL call) and the compile, link and framebuffer
// diagnostics. All of it runs on the main thread with the record's context
// current.
class GLDispatchGLES
{
public:
    GLDispatchGLES();
    GLDispatchGLES(const GLDispatchGLES&) = delete;
    GLDispatchGLES& operator=(const GLDispatchGLES&) = delete;
    ~GLDispatchGLES();

    // Loads the entry points and detects the capabilities into caps; the
    // record becomes the process-wide active one.
    void Init(int level, GraphicsCaps& caps);
    void LoadEntryPoints(int level);

    // False for every name with -no-extensions on the command line.
    bool HasExtension(const char* name) const;
    // The extension names, each preceded by a blank at levels above ES 2.0.
    std::string GetExtensionString() const;
    // 0 vendor, 1 renderer, 2 version, 3 extensions.
    const char* GetString(int index) const;
    int GetInteger(GLenum query) const;

    // Render-state cache.
    void Enable(int capability);
    void Disable(int capability);
    bool IsEnabledCached(int capability) const { return (m_EnabledCaps >> capability) & 1; }
    void UseProgram(GLuint program, bool drawAsPatches = false);
    GLuint GetProgram() const { return m_Program; }
    // Target index 0 draw, 1 read; answers whether GL was called.
    bool BindFramebuffer(int target, GLuint framebuffer);
    GLuint GetFramebuffer(int target) const { return m_Framebuffers[target]; }
    void DeleteFramebuffer(GLuint* framebuffer);
    void SetStencilState(const DeviceStencilStateGLES* state, int reference);
    // Draws with the topology's GL mode, or as patches while the current
    // program draws as patches. Instanced calls only for more than one
    // instance where instancing exists; indices are 16-bit, and a base vertex
    // is applied only where base-vertex draws exist.
    void DrawArrays(int topology, int first, int count, int instances);
    void DrawElements(int topology, uintptr_t byteOffset, int count, int baseVertex, int instances);
    // glDrawBuffers, or glDrawBuffer for a single buffer on desktop contexts.
    void DrawBuffers(int count, const GLenum* buffers);
    // Sets the clear values the mask clears with (colour, depth, stencil),
    // then clears.
    void Clear(GLbitfield mask, const float color[4], int stencil, float depth);
    // Draws vertices 0 to count - 1 with transform feedback capturing them.
    void DrawWithTransformFeedback(int topology, int count);
    // Draws with the arguments at byteOffset of the bound draw-indirect buffer.
    void DrawIndirect(int topology, uintptr_t byteOffset);
    // The current framebuffer's bit depths and samples; what the context
    // cannot report stays 0.
    GLFramebufferBitsGLES ReadFramebufferBits() const;
    void SetPatchVertices(int count);
    void SetCullMode(int mode);
    // Polygon modes exist on desktop contexts only; elsewhere nothing.
    void SetWireframe(bool wireframe);
    // Puts the context into a known state and fills the cache from it, with
    // the record's default vertex array object bound (none without a record).
    void ResetState(const ContextRecordGLES* record = nullptr);
    bool IsCacheValid() const { return m_CacheValid; }

    // Direct-state-access level of the context: 0 none, 1 the extension's
    // named calls after a bind, 2 the core create and named calls.
    int DirectStateAccess() const;

    // Textures and samplers on the units; units outside 0 to 31 are ignored.
    GLuint CreateTexture(int dimension);
    // Storage for mipCount levels of a 2D or 3D texture, point-sampled and
    // clamped; the active unit's binding is put back.
    void AllocateTextureLevels(GLuint texture, int dimension, int mipCount, TextureFormat format, bool srgb, int width,
                               int height, int depth, bool generateMipmaps);
    void SetActiveTextureUnit(int unit);
    void BindTexture(GLuint texture, int dimension);
    void BindTextureAtUnit(int unit, GLuint texture, int dimension);
    void DeleteTexture(GLuint* texture);
    void BindSampler(int unit, GLuint sampler);
    // Filter modes 0 point, 1 bilinear, 2 trilinear; wrap modes 0 repeat,
    // 1 clamp. Samplers made here sample without mipmaps.
    GLuint CreateSampler(int filter, int wrap, int anisotropy);
    void DeleteSampler(GLuint* sampler);

    // Defines one level (or cube face, through target) of the texture bound
    // on the active unit from the format's table entry, or fills it where
    // the texture has immutable storage.
    void TextureImage(GLenum target, int dimension, const GLTextureFormatGLES& format, bool srgb, bool immutable,
                      int level, int width, int height, int depth, const void* data, size_t size);
    // Fills a rectangle of a level; the active unit's binding is put back.
    void TextureSubImage(GLuint texture, int dimension, int level, int x, int y, int width, int height,
                         const GLTextureFormatGLES& format, bool srgb, const void* data, size_t size);
    void GenerateMipmaps(GLuint texture, int dimension);
    // Applies a swizzle-table entry to the texture bound on the active unit.
    void SetTextureSwizzle(int dimension, int swizzle);

    // Multisampled storage where samples > 1 and multisampling exists.
    GLuint CreateRenderbuffer(int samples, GLenum internalFormat, int width, int height);
    void DeleteRenderbuffer(GLuint* renderbuffer);
    int GetActiveTextureUnit() const { return m_ActiveUnit; }
    GLuint GetBoundTexture(int unit) const { return m_Textures[unit].name; }

    // Buffers. BindBuffer binds to the kind's own target where buffers use
    // natural targets, else to the one upload target, and answers the GL
    // target used.
    GLenum BindBuffer(GLuint buffer, int kind);
    // Binds to the kind's own target through the cache.
    void BindBufferTarget(int kind, GLuint buffer);
    void BindElementArrayBuffer(GLuint buffer);
    void BindArrayBuffer(GLuint buffer);
    // Indexed binding points of the uniform, transform-feedback,
    // shader-storage and atomic-counter kinds.
    void BindBufferBase(int kind, int index, GLuint buffer);
    GLuint CreateBuffer(int kind, size_t size, const void* data, GLenum usage);
    void BufferData(GLuint buffer, int kind, size_t size, const void* data, GLenum usage);
    void BufferSubData(GLuint buffer, int kind, size_t offset, size_t size, const void* data);
    void* MapBufferRange(GLuint buffer, int kind, size_t offset, size_t size, GLbitfield access);
    void UnmapBuffer(GLuint buffer, int kind);
    void FlushMappedBufferRange(GLuint buffer, int kind, size_t offset, size_t size);
    // The source binds to the copy-read target, the destination through the
    // copy-write kind.
    void CopyBuffer(GLuint source, GLuint destination, size_t sourceOffset, size_t destinationOffset, size_t size);
    // Every binding that holds the buffer is cleared before it is deleted.
    void DeleteBuffer(GLuint* buffer);
    GLuint GetBoundBuffer(int kind) const { return m_Buffers[kind]; }

    // Vertex attributes: format is a vertex channel format
    // (GLVertexAttributeType), offset a byte offset into the buffer.
    void SetVertexAttribute(int index, GLuint buffer, int kind, int components, int format, int stride,
                            uintptr_t offset);
    void DisableVertexAttribute(int index);
    // Vertex array objects (levels above ES 2.0); deleting one sets the
    // caller's name to 0.
    GLuint CreateVertexArray();
    void DeleteVertexArray(GLuint* vertexArray);
    void BindVertexArray(GLuint vertexArray);

    // Shaders and programs. Stage indexes 0 vertex to 5 compute.
    GLuint CompileShader(int stage, const char* source);
    // False (after reporting, deleting the shader and setting the name to
    // the invalid name) when the compile failed.
    bool CheckShader(GLuint* shader);
    void DeleteShader(GLuint* shader);
    GLuint CreateProgram(GLuint vertex, GLuint tessControl, GLuint tessEvaluation, GLuint geometry, GLuint fragment);
    void LinkProgram(GLuint program);
    bool CheckProgram(GLuint* program);
    void DeleteProgram(GLuint* program);
    // Copies a rectangle between framebuffers. Attachment indexes are those
    // of the read-buffer table (0 none, 2 back buffer, 3 to 10 colour
    // attachments 0 to 7; 1 leaves the read buffer alone); buffer kinds 0
    // colour, 1 depth, 2 stencil, 3 colour and depth. A scaled resolve of a
    // multisampled source goes through the intermediate framebuffer where
    // scaled resolves are unsupported. The bindings are put back.
    void BlitFramebuffer(GLuint source, int readAttachment, GLuint destination, GLuint intermediate, int sourceX,
                         int sourceY, int sourceWidth, int sourceHeight, int destinationX, int destinationY,
                         int destinationWidth, int destinationHeight, int bufferKind);
    // The unscaled blit of a whole width x height, where framebuffer blits exist.
    void ResolveBlit(GLuint source, int readAttachment, GLuint destination, int width, int height, int bufferKind);

    // Debug labels, only where debug labels are supported: through the KHR
    // or core entry point where present, else the label extension's.
    void SetObjectLabel(int type, GLuint name, GLsizei length, const char* text);
    // The object's label; empty without one.
    std::string GetObjectLabel(int type, GLuint name) const;

    // Bit 0 of flags reports a failure as an error.
    bool CheckFramebufferStatus(GLuint framebuffer, int flags);

    // The debug-stream listener, installed by Init where the context has
    // debug output.
    GLDebugOutputGLES& GetDebugOutput() { return *m_DebugOutput; }

    GLEntryPointsGLES gl;
    // The context's translation tables, built by Init.
    GLFormatTablesGLES formats;

private:
    void ReadExtensions();
    bool UsesNamedBufferCalls() const;
    bool IsListed(const char* extension) const;
    template<class Slot>
    void FillExtension(Slot& slot, const char* name, const char* extension);
    void ReportFramebufferFailure(GLuint framebuffer, GLenum status);
    std::unique_ptr<GLDebugOutputGLES> m_DebugOutput;
    GLenum LabelType(int type) const;
    int m_Level = 0;
    // Labels of buffers, shaders, programs, vertex arrays, queries and
    // pipelines take the KHR debug names when that extension is listed.
    bool m_HasKHRDebug = false;
    // The extensions the context lists, read before any extension function
    // is taken, whatever the command line says.
    std::unordered_set<std::string> m_ListedExtensions;
    void* m_Context = nullptr;
    bool m_CacheValid = false;
    uint64_t m_EnabledCaps = 0;
    GLuint m_Program = 0;
    bool m_DrawAsPatches = false;
    GLuint m_Framebuffers[2] = {};
    const DeviceStencilStateGLES* m_StencilState = nullptr;
    int m_StencilReference = -1;
    int m_CullMode = -1;
    bool m_Wireframe = false;
    int m_PatchVertices = 0;
    int m_ActiveUnit = -1;
    struct TextureBinding
    {
        GLuint name = 0;
        int dimension = kGLTexDim2D;
    };
    TextureBinding m_Textures[kGLMaxTextureUnits];
    GLuint m_Samplers[kGLMaxTextureUnits] = {};
    GLuint m_Buffers[kGLBufferKindCount] = {};
    GLuint m_UniformBuffers[64] = {};
    GLuint m_TransformFeedbackBuffers[4] = {};
    GLuint m_ShaderStorageBuffers[24] = {};
    GLuint m_AtomicCounterBuffers[8] = {};
    struct VertexAttribute
    {
        uintptr_t offset = 0;
        int stride = 0;
        GLuint buffer = 0;
        int key = 0;
        bool operator==(const VertexAttribute& o) const
        {
            return offset == o.offset && stride == o.stride && buffer == o.buffer && key == o.key;
        }
    };
    GLuint m_VertexArray = 0;
    uint32_t m_EnabledAttributes = 0;
    VertexAttribute m_Attributes[kGLMaxVertexAttributes];
};

// The active record, null before the first Init.
GLDispatchGLES* GetGLDispatchGLES();
// The level of the created context, 0 before.
int GetGLLevelGLES();

// The capability detection run by Init, also used on its own by tests.
void DetectCapabilitiesGLES(const GLDispatchGLES& dispatch, GraphicsCaps& caps, int level);
// The second pass, once the translation tables exist: which render-texture
// formats the context can draw into, each probed on a small framebuffer.
void DetectRenderTextureFormatsGLES(GLDispatchGLES& dispatch, GraphicsCaps& caps, int level);
