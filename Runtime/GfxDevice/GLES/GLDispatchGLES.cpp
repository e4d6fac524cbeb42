/*
 * Loads GL functions for the current context into a table and issues rendering calls through it,
 * keeping a shadow copy of bindings and state so that repeated calls can be dropped. Init comes
 * first, because the other methods depend on the slots and capability flags it fills. ResetState
 * then brings GL and the shadow copy to one known state and marks the copy valid. State changed
 * behind these methods makes the copy wrong until the next ResetState. Object creation and uploads
 * choose between named, extension and bind-based calls, and deletions clear cached bindings first,
 * because GL may hand out a freed name again.
 */
#include "Runtime/GfxDevice/GLES/GLDispatchGLES.h"

#include "Platform/GLES/GLESContext.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Modules/CommandLine.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GfxDevice/GLES/ContextMapGLES.h"
#include "Runtime/GfxDevice/GLES/GLDebugOutputGLES.h"
#include "Runtime/GfxDevice/GLES/GLEnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/GLRenderStatesGLES.h"
#include "Runtime/GfxDevice/GLES/GfxStateGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <iterator>
#include <mutex>
#include <vector>

namespace
{
// Set by Init and cleared by the destructor of the same record. It is a borrowed pointer, not an
// owner.
GLDispatchGLES* g_ActiveDispatch = nullptr;
// Written together with g_ActiveDispatch, but it keeps its last value after that record is
// destroyed.
int g_Level = 0;

// Limit handed to PrintConsoleLines for shader sources and logs, which can be far longer than one
// console line.
constexpr int kMaxConsoleLineLength = 1023;
// Desktop contexts only; the ES headers lack them.
constexpr GLenum kGLTextureLodBias = 0x8501;
constexpr GLenum kGLLine = 0x1B01;
constexpr GLenum kGLFill = 0x1B02;

// Opening a null path gives a handle to the running program, through which dlsym also searches the
// libraries loaded with it. call_once makes the first use from several threads open it once, and
// the handle stays open for the life of the process.
void* ProcessHandle()
{
    static std::once_flag once;
    static void* handle = nullptr;
    std::call_once(once, [] { handle = dlopen(nullptr, RTLD_LOCAL | RTLD_LAZY); });
    return handle;
}

// Extension functions that the process does not export come from EGL; its
// lookup is itself found by name so that the device does not link EGL.
void* GetEGLProcAddress(const char* name)
{
    using Lookup = void* (*)(const char*);
    // The lookup is resolved on the first call only, and a failed lookup is remembered too:
    // extension functions then resolve through the process exports alone.
    static const Lookup lookup = reinterpret_cast<Lookup>(GetGLProcAddress("eglGetProcAddress"));
    return lookup ? lookup(name) : nullptr;
}

// Indexed by the stage number that ShaderStageForGLType returns, so the order has to follow that
// function's numbering. CheckShader tests the range before it indexes.
const char* const kStageNames[] = {"vertex shader",
                                   "tessellation control shader",
                                   "tessellation evaluation shader",
                                   "geometry evaluation shader",
                                   "fragment evaluation shader",
                                   "compute evaluation shader"};

// Used for the text of the failure report. A status of 0, which GL returns when the check itself
// raises an error, ends up as "unknown error".
const char* FramebufferStatusName(GLenum status)
{
    switch (status)
    {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS: return "INCOMPLETE_DIMENSIONS";
    case 0x8CDA: return "INCOMPLETE_FORMATS";
    case 0x8CDB: return "INCOMPLETE_DRAW_BUFFER";
    case 0x8CDC: return "INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    default: return "unknown error";
    }
}

// GL_NONE also stands for attachments of the window-system framebuffer, whose object type is
// neither a renderbuffer nor a texture.
const char* AttachmentTypeName(GLint type)
{
    switch (type)
    {
    case GL_RENDERBUFFER: return "GL_RENDERBUFFER";
    case GL_TEXTURE: return "GL_TEXTURE";
    default: return "GL_NONE";
    }
}

// A dimension other than 3D or cube is treated as 2D, so an unknown value binds as GL_TEXTURE_2D
// and raises no error here.
GLenum TextureTarget(int dimension)
{
    switch (dimension)
    {
    case kGLTexDim3D: return GL_TEXTURE_3D;
    case kGLTexDimCube: return GL_TEXTURE_CUBE_MAP;
    default: return GL_TEXTURE_2D;
    }
}
} // namespace

// Returns null for a name the process does not export. The loaders store that null in the slot,
// which is why callers can test a slot to learn whether a function exists.
void* GetGLProcAddress(const char* name)
{
    void* handle = ProcessHandle();
    return handle ? dlsym(handle, name) : nullptr;
}

// Null until a record has run Init, and null again once the active record is destroyed, so callers
// have to test it.
GLDispatchGLES* GetGLDispatchGLES()
{
    return g_ActiveDispatch;
}

int GetGLLevelGLES()
{
    return g_Level;
}

// The debug output receives a reference to a record that is still being built; it only stores the
// reference. Init reads the current context again, as it may have changed since construction.
GLDispatchGLES::GLDispatchGLES()
    : m_DebugOutput(std::make_unique<GLDebugOutputGLES>(*this)), m_Context(GetCurrentGLESContext())
{
}

// The test keeps the destruction of an older record from clearing the pointer to a newer one that
// has since become active.
GLDispatchGLES::~GLDispatchGLES()
{
    if (g_ActiveDispatch == this)
        g_ActiveDispatch = nullptr;
}

// Needs the target context to be current. The order matters: capability detection calls through
// the table, the format table is built from the detected capabilities, and render-texture
// detection follows it. Install comes last because it reads its flags from GetGraphicsCaps(),
// which must hold the detected values by then.
void GLDispatchGLES::Init(int level, GraphicsCaps& caps)
{
    m_Context = GetCurrentGLESContext();
    g_ActiveDispatch = this;
    g_Level = level;
    LoadEntryPoints(level);
    DetectCapabilitiesGLES(*this, caps, level);
    formats.Build(level, caps);
    DetectRenderTextureFormatsGLES(*this, caps, level);
    if (caps.gles.hasDebugOutput)
        m_DebugOutput->Install();
}

// Fills the set that IsListed searches. OpenGL ES 2.0 reports its extensions as one string
// separated by blanks; later contexts are asked name by name, since core desktop profiles no
// longer answer the single-string query. If the query functions or the text are absent the set
// stays empty, and FillExtension then fills nothing.
void GLDispatchGLES::ReadExtensions()
{
    m_ListedExtensions.clear();
    if (m_Level == kGLLevelES20)
    {
        const char* text = gl.glGetString ? reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS)) : nullptr;
        if (!text)
            return;
        // With the text "GL_A  GL_B" the first pass stores four characters and steps over both
        // blanks; the second finds no blank, takes the rest by strlen and stops at the terminator.
        for (const char* cursor = text; *cursor;)
        {
            const char* end = std::strchr(cursor, ' ');
            const size_t length = end ? static_cast<size_t>(end - cursor) : std::strlen(cursor);
            // A leading blank gives length 0. Nothing is stored then, and the skip loop below
            // still moves the cursor on, so the outer loop ends.
            if (length > 0)
                m_ListedExtensions.emplace(cursor, length);
            cursor += length;
            while (*cursor == ' ')
                ++cursor;
        }
        return;
    }
    if (!gl.glGetStringi || !gl.glGetIntegerv)
        return;
    // Starts at 0 so that a query GL rejects leaves the set empty instead of looping over an
    // undefined count.
    GLint count = 0;
    gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        if (const GLubyte* name = gl.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)))
            m_ListedExtensions.emplace(reinterpret_cast<const char*>(name));
}

// Searches the set read at load time and ignores the -no-extensions switch, unlike HasExtension.
// Slots filled by FillExtension alone are therefore filled even when the switch is given.
bool GLDispatchGLES::IsListed(const char* extension) const
{
    return m_ListedExtensions.count(extension) != 0;
}

// An extension function is taken only from a context that lists its
// extension: drivers export entry points for extensions they do not offer
// on every context, and those must not stand in for a core function.
template<class Slot>
void GLDispatchGLES::FillExtension(Slot& slot, const char* name, const char* extension)
{
    // A filled slot is left alone, so for several candidates on one slot the order of the calls is
    // their order of preference.
    if (slot || !IsListed(extension))
        return;
    void* function = GetGLProcAddress(name);
    if (!function)
        function = GetEGLProcAddress(name);
    // The lookup may still have failed. The slot then stays null, and a later candidate for the
    // same slot gets its turn.
    slot = reinterpret_cast<Slot>(function);
}

// Works from the general to the particular: functions under their own names first, then the
// extension list, then extension names for slots that are still empty. Moving a group changes
// which variant wins, because FillExtension and the core lambda leave filled slots alone while the
// by-name macro overwrites them.
void GLDispatchGLES::LoadEntryPoints(int level)
{
    // Set before anything else because ReadExtensions and HasExtension choose their way of
    // querying by it.
    m_Level = level;
    // Looks the slot up under its own name, replacing what it held.
#define ORVEX_GLES_LOAD_BY_NAME(name) gl.name = reinterpret_cast<decltype(gl.name)>(GetGLProcAddress(#name));
    // The query functions that ReadExtensions calls through the table have to be loaded before it
    // runs.
    ORVEX_GLES_CORE_ENTRY_POINTS(ORVEX_GLES_LOAD_BY_NAME)
    ReadExtensions();
    // LabelType picks between two sets of object-type values by this flag. It goes through
    // HasExtension, so -no-extensions clears it.
    m_HasKHRDebug = HasExtension("GL_KHR_debug");
    const auto core = [](auto& slot, const char* name) {
        if (!slot)
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(GetGLProcAddress(name));
    };

    // Candidates run from the core name through OES to EXT, and the first one found stays in the
    // slot.
    core(gl.glPatchParameteri, "glPatchParameteri");
    FillExtension(gl.glPatchParameteri, "glPatchParameteriOES", "GL_OES_tessellation_shader");
    FillExtension(gl.glPatchParameteri, "glPatchParameteriEXT", "GL_EXT_tessellation_shader");
    core(gl.glPatchParameterfv, "glPatchParameterfv");
    FillExtension(gl.glPatchParameterfv, "glPatchParameterfvOES", "GL_OES_tessellation_shader");
    FillExtension(gl.glPatchParameterfv, "glPatchParameterfvEXT", "GL_EXT_tessellation_shader");

    ORVEX_GLES_DSA_ENTRY_POINTS(ORVEX_GLES_LOAD_BY_NAME)
    // The extension forms of direct state access fill the slots still empty
    // where they share the core signature. The texture forms take an extra
    // target argument, so calling one through a core slot would pass every
    // later argument in the wrong place: those stay out of the table.
    core(gl.glNamedBufferData, "glNamedBufferDataEXT");
    core(gl.glNamedBufferSubData, "glNamedBufferSubDataEXT");
    core(gl.glFlushMappedNamedBufferRange, "glFlushMappedNamedBufferRangeEXT");
    core(gl.glMapNamedBufferRange, "glMapNamedBufferRangeEXT");
    core(gl.glUnmapNamedBuffer, "glUnmapNamedBufferEXT");
    core(gl.glCheckNamedFramebufferStatus, "glCheckNamedFramebufferStatusEXT");
    core(gl.glGetNamedFramebufferParameteriv, "glGetNamedFramebufferParameterivEXT");
    core(gl.glGetNamedFramebufferAttachmentParameteriv, "glGetNamedFramebufferAttachmentParameterivEXT");
    core(gl.glNamedRenderbufferStorage, "glNamedRenderbufferStorageEXT");
    core(gl.glNamedRenderbufferStorageMultisample, "glNamedRenderbufferStorageMultisampleEXT");
    ORVEX_GLES_UNCONDITIONAL_ENTRY_POINTS(ORVEX_GLES_LOAD_BY_NAME)
#undef ORVEX_GLES_LOAD_BY_NAME

    // Multisampled render-to-texture replaces the core multisample storage:
    // its renderbuffers resolve implicitly.
    if (IsListed("GL_EXT_multisampled_render_to_texture"))
    {
        // Loaded into a local first, because FillExtension would skip the table slot if it already
        // holds the core function. If the lookup fails the core function remains in use.
        decltype(gl.glRenderbufferStorageMultisample) replacement = nullptr;
        FillExtension(replacement, "glRenderbufferStorageMultisampleEXT", "GL_EXT_multisampled_render_to_texture");
        if (replacement)
            gl.glRenderbufferStorageMultisample = replacement;
    }
    FillExtension(gl.glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleEXT",
                  "GL_EXT_multisampled_render_to_texture");
    // From here on the vendor forms of multisample storage fill the slot only if neither the core
    // function nor the EXT form was found.
    FillExtension(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG",
                  "GL_IMG_multisampled_render_to_texture");
    FillExtension(gl.glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleIMG",
                  "GL_IMG_multisampled_render_to_texture");
    FillExtension(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE",
                  "GL_APPLE_framebuffer_multisample");
    FillExtension(gl.glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE",
                  "GL_APPLE_framebuffer_multisample");
    FillExtension(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV",
                  "GL_NV_framebuffer_multisample");
    FillExtension(gl.glAlphaFuncQCOM, "glAlphaFuncQCOM", "GL_QCOM_alpha_test");

    // KHR_debug names its functions with a KHR suffix on OpenGL ES and without one on desktop GL,
    // hence two lists for the same slots.
    if (level <= kGLLevelES31AEP)
    {
        FillExtension(gl.glDebugMessageControl, "glDebugMessageControlKHR", "GL_KHR_debug");
        FillExtension(gl.glDebugMessageCallback, "glDebugMessageCallbackKHR", "GL_KHR_debug");
        FillExtension(gl.glDebugMessageInsert, "glDebugMessageInsertKHR", "GL_KHR_debug");
        FillExtension(gl.glObjectLabel, "glObjectLabelKHR", "GL_KHR_debug");
        FillExtension(gl.glGetObjectLabel, "glGetObjectLabelKHR", "GL_KHR_debug");
        FillExtension(gl.glPushDebugGroup, "glPushDebugGroupKHR", "GL_KHR_debug");
        FillExtension(gl.glPopDebugGroup, "glPopDebugGroupKHR", "GL_KHR_debug");
    }
    else if (level >= kGLLevelGL32)
    {
        core(gl.glDebugMessageControl, "glDebugMessageControl");
        core(gl.glDebugMessageCallback, "glDebugMessageCallback");
        core(gl.glDebugMessageInsert, "glDebugMessageInsert");
        core(gl.glObjectLabel, "glObjectLabel");
        core(gl.glGetObjectLabel, "glGetObjectLabel");
        core(gl.glPushDebugGroup, "glPushDebugGroup");
        core(gl.glPopDebugGroup, "glPopDebugGroup");
    }
    // Tried after the KHR and core names, so it matters only where those left a slot empty. The
    // ARB extension covers messages alone; it has no labels or groups.
    FillExtension(gl.glDebugMessageControl, "glDebugMessageControlARB", "GL_ARB_debug_output");
    FillExtension(gl.glDebugMessageCallback, "glDebugMessageCallbackARB", "GL_ARB_debug_output");
    FillExtension(gl.glDebugMessageInsert, "glDebugMessageInsertARB", "GL_ARB_debug_output");
    FillExtension(gl.glPushGroupMarkerEXT, "glPushGroupMarkerEXT", "GL_EXT_debug_marker");
    FillExtension(gl.glPopGroupMarkerEXT, "glPopGroupMarkerEXT", "GL_EXT_debug_marker");
    FillExtension(gl.glLabelObjectEXT, "glLabelObjectEXT", "GL_EXT_debug_label");
    FillExtension(gl.glGetObjectLabelEXT, "glGetObjectLabelEXT", "GL_EXT_debug_label");

    // Both extensions define these five functions under the same names. The slots are filled if
    // either one is listed, and the second pass leaves alone what the first has filled.
    for (const char* queries : {"GL_EXT_disjoint_timer_query", "GL_EXT_occlusion_query_boolean"})
    {
        FillExtension(gl.glGenQueries, "glGenQueriesEXT", queries);
        FillExtension(gl.glDeleteQueries, "glDeleteQueriesEXT", queries);
        FillExtension(gl.glBeginQuery, "glBeginQueryEXT", queries);
        FillExtension(gl.glEndQuery, "glEndQueryEXT", queries);
        FillExtension(gl.glGetQueryObjectuiv, "glGetQueryObjectuivEXT", queries);
    }
    FillExtension(gl.glQueryCounter, "glQueryCounterEXT", "GL_EXT_disjoint_timer_query");
    FillExtension(gl.glGetQueryObjectui64v, "glGetQueryObjectui64vEXT", "GL_EXT_disjoint_timer_query");
    FillExtension(gl.glQueryCounter, "glQueryCounterNV", "GL_NV_timer_query");
    FillExtension(gl.glGetQueryObjectui64v, "glGetQueryObjectui64vNV", "GL_NV_timer_query");

    // Variants chosen by extension; -no-extensions turns all of them off.
    const auto byExtension = [&](auto& slot, const char* name, const char* extension) {
        if (HasExtension(extension))
            FillExtension(slot, name, extension);
    };
    byExtension(gl.glTexImage3D, "glTexImage3DOES", "GL_OES_texture_3D");
    byExtension(gl.glTexSubImage3D, "glTexSubImage3DOES", "GL_OES_texture_3D");
    byExtension(gl.glBindVertexArray, "glBindVertexArrayOES", "GL_OES_vertex_array_object");
    byExtension(gl.glDeleteVertexArrays, "glDeleteVertexArraysOES", "GL_OES_vertex_array_object");
    byExtension(gl.glGenVertexArrays, "glGenVertexArraysOES", "GL_OES_vertex_array_object");
    byExtension(gl.glGenQueries, "glGenQueriesEXT", "GL_EXT_disjoint_timer_query");
    // The NV form is considered only when HasExtension does not report the EXT one, so a context
    // offering both gets the EXT function or none.
    if (HasExtension("GL_EXT_draw_buffers"))
        byExtension(gl.glDrawBuffers, "glDrawBuffersEXT", "GL_EXT_draw_buffers");
    else
        byExtension(gl.glDrawBuffers, "glDrawBuffersNV", "GL_NV_draw_buffers");
    byExtension(gl.glReadBuffer, "glReadBufferNV", "GL_NV_read_buffer");
    byExtension(gl.glBlitFramebuffer, "glBlitFramebufferNV", "GL_NV_framebuffer_blit");
    // Discarding takes the same arguments as invalidating, a target, a count and a list of
    // attachments, so both fit one slot.
    byExtension(gl.glInvalidateFramebuffer, "glDiscardFramebufferEXT", "GL_EXT_discard_framebuffer");
    if (HasExtension("GL_EXT_map_buffer_range"))
    {
        byExtension(gl.glMapBufferRange, "glMapBufferRangeEXT", "GL_EXT_map_buffer_range");
        byExtension(gl.glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT", "GL_EXT_map_buffer_range");
        FillExtension(gl.glUnmapBuffer, "glUnmapBufferOES", "GL_OES_mapbuffer");
        byExtension(gl.glUnmapBuffer, "glUnmapBufferEXT", "GL_EXT_map_buffer_range");
    }
    // Drivers list the buffer-mapping extension as "GL_OES_mapbuffer"; no
    // driver lists it with a blank between map and buffer.
    byExtension(gl.glMapBufferOES, "glMapBufferOES", "GL_OES_mapbuffer");
    byExtension(gl.glUnmapBuffer, "glUnmapBufferOES", "GL_OES_mapbuffer");
    byExtension(gl.glGetProgramBinary, "glGetProgramBinaryOES", "GL_OES_get_program_binary");
    byExtension(gl.glProgramBinary, "glProgramBinaryOES", "GL_OES_get_program_binary");
    if (HasExtension("GL_OES_draw_elements_base_vertex"))
    {
        byExtension(gl.glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES", "GL_OES_draw_elements_base_vertex");
        byExtension(gl.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES",
                    "GL_OES_draw_elements_base_vertex");
    }
    else
    {
        byExtension(gl.glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT", "GL_EXT_draw_elements_base_vertex");
        byExtension(gl.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT",
                    "GL_EXT_draw_elements_base_vertex");
    }
    byExtension(gl.glTexStorage2D, "glTexStorage2DEXT", "GL_EXT_texture_storage");
    byExtension(gl.glTexStorage3D, "glTexStorage3DEXT", "GL_EXT_texture_storage");
    if (HasExtension("GL_KHR_blend_equation_advanced"))
        byExtension(gl.glBlendBarrier, "glBlendBarrierKHR", "GL_KHR_blend_equation_advanced");
    else
        byExtension(gl.glBlendBarrier, "glBlendBarrierNV", "GL_NV_blend_equation_advanced");
}

// Asks GL again on each call and walks the whole list, so it suits setup better than per-draw
// code. With -no-extensions on the command line it answers false for any name, which is how that
// switch turns optional features off.
bool GLDispatchGLES::HasExtension(const char* name) const
{
    if (HasCommandLineArgument("no-extensions"))
        return false;
    if (m_Level == kGLLevelES20)
    {
        const char* text = GetString(3);
        // strstr finds an empty name at the start of any text, so an empty name is refused here.
        if (!text || !*name)
            return false;
        const size_t length = std::strlen(name);
        // Looking for "GL_EXT_texture" in "GL_EXT_texture_storage GL_EXT_texture", the first hit
        // is followed by an underscore and rejected. The second has a blank before it and the
        // terminator after it, and counts.
        for (const char* found = std::strstr(text, name); found; found = std::strstr(found + 1, name))
        {
            // A name that only ends a longer listed name is not listed.
            const bool starts = found == text || found[-1] == ' ';
            // The match covers length characters of the text, so this index reaches the terminator
            // at the furthest.
            const bool ends = found[length] == ' ' || found[length] == '\0';
            if (starts && ends)
                return true;
        }
        return false;
    }
    // Here each name arrives as its own string, so a plain comparison is enough and no boundary
    // test is needed.
    GLint count = 0;
    gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const GLubyte* entry = gl.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (entry && std::strcmp(reinterpret_cast<const char*>(entry), name) == 0)
            return true;
    }
    return false;
}

// OpenGL ES 2.0 gives the driver's text as it is. Otherwise each name is appended behind a blank,
// so two names come out as " GL_A GL_B" with a leading blank that a parser has to accept.
std::string GLDispatchGLES::GetExtensionString() const
{
    if (m_Level == kGLLevelES20)
    {
        const char* text = GetString(3);
        return text ? text : "";
    }
    std::string result;
    GLint count = 0;
    gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        if (const GLubyte* entry = gl.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)))
            result.append(" ").append(reinterpret_cast<const char*>(entry));
    return result;
}

// The index counts from GL_VENDOR, whose neighbours have consecutive values: 0 is the vendor, 1
// the renderer, 2 the version and 3 the extension list. GL owns the text, and the result is null
// if GL rejects the query.
const char* GLDispatchGLES::GetString(int index) const
{
    return reinterpret_cast<const char*>(gl.glGetString(GL_VENDOR + index));
}

// For queries that yield one value; one that yields more would write past the local. A rejected
// query leaves the 0 in place.
int GLDispatchGLES::GetInteger(GLenum query) const
{
    GLint value = 0;
    gl.glGetIntegerv(query, &value);
    return value;
}

// Takes an index into the device's own capability list, not a GL enum. The index is the bit number
// in m_EnabledCaps, so the list cannot grow beyond 64 entries. The bit is also written while the
// cache is invalid, which is how ResetState rebuilds the mask.
void GLDispatchGLES::Enable(int capability)
{
    if (capability < 0 || capability >= kGLCapCount)
        return;
    const uint64_t bit = uint64_t(1) << capability;
    if (m_CacheValid && (m_EnabledCaps & bit))
        return;
    m_EnabledCaps |= bit;
    gl.glEnable(GLCapability(capability));
}

void GLDispatchGLES::Disable(int capability)
{
    if (capability < 0 || capability >= kGLCapCount)
        return;
    const uint64_t bit = uint64_t(1) << capability;
    // After ResetState clears the mask each capability looks disabled; only the m_CacheValid test
    // lets the glDisable calls through at that point.
    if (m_CacheValid && !(m_EnabledCaps & bit))
        return;
    m_EnabledCaps &= ~bit;
    gl.glDisable(GLCapability(capability));
}

// The patch flag is taken over only when the program changes, so a given program has to be passed
// with the same flag each time. DrawArrays and DrawElements read the flag later.
void GLDispatchGLES::UseProgram(GLuint program, bool drawAsPatches)
{
    if (m_CacheValid && program == m_Program)
        return;
    m_Program = program;
    m_DrawAsPatches = drawAsPatches;
    gl.glUseProgram(program);
}

// Target 0 is the draw binding and 1 the read binding; the result tells whether GL was called. The
// comparison does not look at m_CacheValid, since ResetState fills both entries with the bindings
// it reads from GL.
bool GLDispatchGLES::BindFramebuffer(int target, GLuint framebuffer)
{
    if (m_Framebuffers[target] == framebuffer)
        return false;
    if (m_Level == kGLLevelES20)
    {
        // OpenGL ES 2.0 has one framebuffer binding for drawing and reading, so both cache entries
        // change together.
        m_Framebuffers[0] = m_Framebuffers[1] = framebuffer;
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        return true;
    }
    m_Framebuffers[target] = framebuffer;
    gl.glBindFramebuffer(target == 0 ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER, framebuffer);
    return true;
}

// Bindings of the framebuffer go back to 0 first, which keeps the cache in step with GL and stops
// a later framebuffer with the same name from being mistaken for a bound one. The caller's name
// becomes kGLInvalidName, so deleting it again does nothing.
void GLDispatchGLES::DeleteFramebuffer(GLuint* framebuffer)
{
    if (*framebuffer == 0 || *framebuffer == kGLInvalidName)
        return;
    for (int target = 0; target < 2; ++target)
        if (m_Framebuffers[target] == *framebuffer)
            BindFramebuffer(target, 0);
    gl.glDeleteFramebuffers(1, framebuffer);
    *framebuffer = kGLInvalidName;
}

void GLDispatchGLES::SetStencilState(const DeviceStencilStateGLES* state, int reference)
{
    // States are compared by address, so one that is edited in place is not sent again while the
    // reference value stays the same. ResetState stores null and -1 here to let the next state
    // through.
    if (state == m_StencilState && reference == m_StencilReference)
        return;
    m_StencilState = state;
    m_StencilReference = reference;
    const GfxStencilState& s = state->sourceState;
    if (s.stencilEnable)
        Enable(kGLCapStencilTest);
    else
        Disable(kGLCapStencilTest);
    if (GetGraphicsCaps().hasPackedDepthStencil)
    {
        // Entry 0 of each face is the comparison function; entries 1 to 3 are the operations for
        // stencil fail, depth fail and pass, in the order glStencilOp takes them. The other branch
        // applies the front values to both faces.
        gl.glStencilFuncSeparate(GL_FRONT, state->front[0], reference, s.readMask);
        gl.glStencilOpSeparate(GL_FRONT, state->front[1], state->front[2], state->front[3]);
        gl.glStencilFuncSeparate(GL_BACK, state->back[0], reference, s.readMask);
        gl.glStencilOpSeparate(GL_BACK, state->back[1], state->back[2], state->back[3]);
    }
    else
    {
        gl.glStencilFunc(state->front[0], reference, s.readMask);
        gl.glStencilOp(state->front[1], state->front[2], state->front[3]);
    }
    // One write mask serves both faces. It also limits what a later stencil clear can change.
    gl.glStencilMask(s.writeMask);
}

// A program with tessellation stages accepts only patches, so the flag stored by UseProgram
// overrides the topology. Instance counts of 0 and 1 both take the plain call.
void GLDispatchGLES::DrawArrays(int topology, int first, int count, int instances)
{
    const GLenum mode = m_DrawAsPatches ? GL_PATCHES : GLTopology(topology);
    if (instances > 1 && GetGraphicsCaps().hasInstancing)
        gl.glDrawArraysInstanced(mode, first, count, instances);
    else
        gl.glDrawArrays(mode, first, count);
}

void GLDispatchGLES::DrawElements(int topology, uintptr_t byteOffset, int count, int baseVertex, int instances)
{
    const GLenum mode = m_DrawAsPatches ? GL_PATCHES : GLTopology(topology);
    // With an element buffer bound, GL reads this pointer argument as a byte offset into that
    // buffer. Indices are 16 bits wide, so starting at index 6 means an offset of 12.
    const void* offset = reinterpret_cast<const void*>(byteOffset);
    const bool instanced = instances > 1 && GetGraphicsCaps().hasInstancing;
    // A base vertex of 0 goes to the plain calls below, which also exist on contexts without the
    // base-vertex functions.
    if (baseVertex != 0 && GetGraphicsCaps().gles.hasBaseVertex && gl.glDrawElementsBaseVertex)
    {
        if (instanced)
            gl.glDrawElementsInstancedBaseVertex(mode, count, GL_UNSIGNED_SHORT, offset, instances, baseVertex);
        else
            gl.glDrawElementsBaseVertex(mode, count, GL_UNSIGNED_SHORT, offset, baseVertex);
    }
    else if (instanced)
        gl.glDrawElementsInstanced(mode, count, GL_UNSIGNED_SHORT, offset, instances);
    else
        gl.glDrawElements(mode, count, GL_UNSIGNED_SHORT, offset);
}

// A single buffer on desktop goes through glDrawBuffer, which also takes names such as GL_BACK. A
// context with neither function keeps its one fixed colour output, and the call does nothing.
void GLDispatchGLES::DrawBuffers(int count, const GLenum* buffers)
{
    if (count == 1 && m_Level >= kGLLevelGL32 && gl.glDrawBuffer)
        gl.glDrawBuffer(buffers[0]);
    else if (gl.glDrawBuffers)
        gl.glDrawBuffers(count, buffers);
}

// Sets only the clear values that the mask selects, so color is not read unless the colour bit is
// set. glClear obeys the current write masks and scissor, which stay as they are: the caller has
// to open them first.
void GLDispatchGLES::Clear(GLbitfield mask, const float color[4], int stencil, float depth)
{
    if (mask & GL_COLOR_BUFFER_BIT)
        gl.glClearColor(color[0], color[1], color[2], color[3]);
    if (mask & GL_DEPTH_BUFFER_BIT)
    {
        // The float form is the one OpenGL ES has; the other takes a double and exists on desktop
        // contexts only.
        if (gl.glClearDepthf)
            gl.glClearDepthf(depth);
        else if (gl.glClearDepth)
            gl.glClearDepth(depth);
    }
    if (mask & GL_STENCIL_BUFFER_BIT)
        gl.glClearStencil(stencil);
    gl.glClear(mask);
}

// Captures the output of the vertices into the buffers bound for transform feedback. GL accepts
// only points, lines and triangles as the capture mode, so the topology has to map to one of
// these, and the draw has to use the same mode.
void GLDispatchGLES::DrawWithTransformFeedback(int topology, int count)
{
    const GLenum mode = GLTopology(topology);
    gl.glBeginTransformFeedback(mode);
    gl.glDrawArrays(mode, 0, count);
    gl.glEndTransformFeedback();
}

// The vertex and instance counts come from a command stored at this offset in the buffer bound for
// indirect draws, which the caller has to bind beforehand.
void GLDispatchGLES::DrawIndirect(int topology, uintptr_t byteOffset)
{
    gl.glDrawArraysIndirect(GLTopology(topology), reinterpret_cast<const void*>(byteOffset));
}

// Describes whichever framebuffer is bound for drawing at the time of the call. Queries the
// context may not support are left out, and their fields keep their initial values.
GLFramebufferBitsGLES GLDispatchGLES::ReadFramebufferBits() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GLFramebufferBitsGLES bits;
    bits.red = GetInteger(GL_RED_BITS);
    bits.green = GetInteger(GL_GREEN_BITS);
    bits.blue = GetInteger(GL_BLUE_BITS);
    bits.alpha = GetInteger(GL_ALPHA_BITS);
    bits.depth = GetInteger(GL_DEPTH_BITS);
    // Core desktop contexts no longer answer the stencil-bits query.
    if (m_Level < kGLLevelGL32)
        bits.stencil = GetInteger(GL_STENCIL_BITS);
    if (caps.hasMultiSample)
    {
        bits.samples = GetInteger(GL_SAMPLES);
        bits.sampleBuffers = GetInteger(GL_SAMPLE_BUFFERS);
    }
    if (caps.gles.hasCoverageSample)
    {
        bits.coverageSamples = GetInteger(GL_COVERAGE_SAMPLES_NV);
        bits.coverageBuffers = GetInteger(GL_COVERAGE_BUFFERS_NV);
    }
    return bits;
}

void GLDispatchGLES::SetWireframe(bool wireframe)
{
    // OpenGL ES has no polygon mode. Returning before the cache is touched keeps m_Wireframe to
    // what was really sent.
    if (m_Level < kGLLevelGL32 || !gl.glPolygonMode)
        return;
    if (m_CacheValid && wireframe == m_Wireframe)
        return;
    m_Wireframe = wireframe;
    if (wireframe)
    {
        // GL switches polygon offset separately for filled and line polygons, so the line switch
        // has to follow the mode for a depth bias to apply to wireframe as well.
        Enable(kGLCapPolygonOffsetLine);
        gl.glPolygonMode(GL_FRONT_AND_BACK, kGLLine);
    }
    else
    {
        Disable(kGLCapPolygonOffsetLine);
        gl.glPolygonMode(GL_FRONT_AND_BACK, kGLFill);
    }
}

void GLDispatchGLES::SetPatchVertices(int count)
{
    // ResetState stores 0, which is no valid patch size, so the first real count after a reset
    // differs from the cached one and is sent.
    if (m_CacheValid && count == m_PatchVertices)
        return;
    m_PatchVertices = count;
    gl.glPatchParameteri(GL_PATCH_VERTICES, count);
}

namespace
{
// Indexed by readAttachment: 0 reads nothing, 1 keeps the current read buffer and never reaches
// GL, 2 is the back buffer, and 3 to 10 are colour attachments 0 to 7. A value of 5 therefore
// selects GL_COLOR_ATTACHMENT2.
constexpr GLenum kReadBuffers[] = {GL_NONE,
                                   kGLInvalidEnum,
                                   GL_BACK,
                                   GL_COLOR_ATTACHMENT0,
                                   GL_COLOR_ATTACHMENT1,
                                   GL_COLOR_ATTACHMENT2,
                                   GL_COLOR_ATTACHMENT3,
                                   GL_COLOR_ATTACHMENT4,
                                   GL_COLOR_ATTACHMENT5,
                                   GL_COLOR_ATTACHMENT6,
                                   GL_COLOR_ATTACHMENT7};
// Indexed by bufferKind: 0 colour, 1 depth, 2 stencil, 3 colour and depth. BlitFramebuffer also
// tests the lowest bit of the kind, so the order cannot change freely.
constexpr GLbitfield kBlitMasks[] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
                                     GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};
constexpr GLenum kScaledResolveNicest = 0x90BB;
constexpr int kReadAttachmentKeep = 1;
constexpr int kReadAttachmentBack = 2;
} // namespace

// Copies a rectangle between framebuffers and leaves both bindings, the source's read buffer and
// the sRGB switch as they were. Rectangles come in as position and size and are turned into the
// corner pairs GL expects. The intermediate framebuffer is used only for a scaled copy of a
// multisampled source on contexts that cannot do that in one blit.
void GLDispatchGLES::BlitFramebuffer(GLuint source, int readAttachment, GLuint destination, GLuint intermediate,
                                     int sourceX, int sourceY, int sourceWidth, int sourceHeight, int destinationX,
                                     int destinationY, int destinationWidth, int destinationHeight, int bufferKind)
{
    // Both values index tables below, so a bad one ends the call before any binding changes.
    if (bufferKind < 0 || bufferKind >= int(std::size(kBlitMasks)) || readAttachment < 0 ||
        readAttachment >= int(std::size(kReadBuffers)))
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Taken from the cache, which saves a GL query; it holds because BindFramebuffer records each
    // change.
    const GLuint previousDraw = m_Framebuffers[0];
    const GLuint previousRead = m_Framebuffers[1];
    const bool scaled = sourceWidth != destinationWidth || sourceHeight != destinationHeight;
    // GL_SAMPLES describes the framebuffer bound for drawing, so the source is bound there briefly
    // just to be asked.
    BindFramebuffer(0, source);
    const bool multisampled = GetInteger(GL_SAMPLES) > 1;
    // Going from 1920x1080 to 960x540 picks kScaledResolveNicest for a source with 4 samples and
    // GL_LINEAR for one with a single sample. At equal sizes pixels map one to one and GL_NEAREST
    // is enough.
    const GLenum filter = scaled && multisampled ? kScaledResolveNicest : scaled ? GL_LINEAR : GL_NEAREST;
    const bool twoSteps = scaled && multisampled && !caps.gles.hasScaledMultisampleBlit;

    // Blits of the odd buffer kinds (depth, colour and depth) run with sRGB
    // conversion off.
    const bool srgbOff = caps.hasSRGBReadWrite && caps.gles.hasSRGBWriteControl && (bufferKind & 1) != 0 &&
                         IsEnabledCached(kGLCapFramebufferSRGB);
    // srgbOff is true only if the conversion was on before, so the matching Enable at the end
    // cannot switch it on for a caller who had it off.
    if (srgbOff)
        Disable(kGLCapFramebufferSRGB);
    // The read buffer belongs to the source framebuffer: it is read and put
    // back while the source is bound for reading.
    BindFramebuffer(1, source);
    const bool setsReadBuffer = readAttachment != kReadAttachmentKeep;
    const GLint previousReadBuffer = setsReadBuffer ? GetInteger(GL_READ_BUFFER) : GL_NONE;
    // Framebuffer 0 has no colour attachments, so with it as the source the back buffer is read
    // whatever attachment was asked for.
    if (setsReadBuffer)
        gl.glReadBuffer(kReadBuffers[source == 0 ? kReadAttachmentBack : readAttachment]);
    const GLbitfield mask = kBlitMasks[bufferKind];
    if (twoSteps)
    {
        // Plain GL cannot resolve samples and scale in one blit. The first blit resolves at the
        // original size and position, and the second scales the result. The intermediate
        // framebuffer must therefore be single-sampled and cover the source rectangle at its
        // original coordinates.
        BindFramebuffer(0, intermediate);
        gl.glBlitFramebuffer(sourceX, sourceY, sourceX + sourceWidth, sourceY + sourceHeight, sourceX, sourceY,
                             sourceX + sourceWidth, sourceY + sourceHeight, mask, GL_NEAREST);
        BindFramebuffer(1, intermediate);
        BindFramebuffer(0, destination);
        gl.glBlitFramebuffer(sourceX, sourceY, sourceX + sourceWidth, sourceY + sourceHeight, destinationX,
                             destinationY, destinationX + destinationWidth, destinationY + destinationHeight, mask,
                             GL_LINEAR);
        // The read buffer is part of the bound framebuffer's state, so the source has to be bound
        // again before its old value is put back below.
        BindFramebuffer(1, source);
    }
    else
    {
        BindFramebuffer(0, destination);
        gl.glBlitFramebuffer(sourceX, sourceY, sourceX + sourceWidth, sourceY + sourceHeight, destinationX,
                             destinationY, destinationX + destinationWidth, destinationY + destinationHeight, mask,
                             filter);
    }
    if (setsReadBuffer)
        gl.glReadBuffer(GLenum(previousReadBuffer));
    BindFramebuffer(0, previousDraw);
    BindFramebuffer(1, previousRead);
    if (srgbOff)
        Enable(kGLCapFramebufferSRGB);
}

// Both rectangles have the same size and start at the origin, so the copy is never scaled and the
// intermediate framebuffer, passed as 0, is never used. Without blit support the call does
// nothing.
void GLDispatchGLES::ResolveBlit(GLuint source, int readAttachment, GLuint destination, int width, int height,
                                 int bufferKind)
{
    if (GetGraphicsCaps().gles.hasFramebufferBlit)
        BlitFramebuffer(source, readAttachment, destination, 0, 0, 0, width, height, 0, 0, width, height, bufferKind);
}

// The first six kinds have different values in the KHR and EXT label extensions; from
// kGLLabelTransformFeedback on both use the ordinary GL enums. The kind kGLLabelTransformFeedback
// + 2, for example, gives GL_TEXTURE. The tables have to follow the order of the label kinds.
GLenum GLDispatchGLES::LabelType(int type) const
{
    static constexpr GLenum kKHRTypes[] = {GL_BUFFER_KHR,       GL_SHADER_KHR, GL_PROGRAM_KHR,
                                           GL_VERTEX_ARRAY_KHR, GL_QUERY_KHR,  GL_PROGRAM_PIPELINE_KHR};
    static constexpr GLenum kEXTTypes[] = {GL_BUFFER_OBJECT_EXT,  GL_SHADER_OBJECT_EXT,
                                           GL_PROGRAM_OBJECT_EXT, GL_VERTEX_ARRAY_OBJECT_EXT,
                                           GL_QUERY_OBJECT_EXT,   GL_PROGRAM_PIPELINE_OBJECT_EXT};
    static constexpr GLenum kSharedTypes[] = {GL_TRANSFORM_FEEDBACK, GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER,
                                              GL_FRAMEBUFFER};
    if (type < 0 || type >= kGLLabelTypeCount)
        return kGLInvalidEnum;
    if (type < kGLLabelTransformFeedback)
        return m_HasKHRDebug ? kKHRTypes[type] : kEXTTypes[type];
    return kSharedTypes[type - kGLLabelTransformFeedback];
}

void GLDispatchGLES::SetObjectLabel(int type, GLuint name, GLsizei length, const char* text)
{
    if (!GetGraphicsCaps().gles.hasDebugLabels)
        return;
    // Callers pass length 0 for a text that ends in a zero, as the label
    // extension reads it; the KHR and core form read 0 as an empty label and
    // take a negative length for such a text.
    if (gl.glObjectLabel)
        gl.glObjectLabel(LabelType(type), name, length == 0 ? -1 : length, text);
    else if (gl.glLabelObjectEXT)
        gl.glLabelObjectEXT(LabelType(type), name, length, text);
}

std::string GLDispatchGLES::GetObjectLabel(int type, GLuint name) const
{
    if (!GetGraphicsCaps().gles.hasDebugLabels)
        return {};
    // Holds 255 characters and a terminator; GL cuts longer labels to fit.
    char label[256] = {};
    GLsizei length = 0;
    if (gl.glGetObjectLabel)
        gl.glGetObjectLabel(LabelType(type), name, GLsizei(sizeof(label)), &length, label);
    else if (gl.glGetObjectLabelEXT)
        gl.glGetObjectLabelEXT(LabelType(type), name, GLsizei(sizeof(label)), &length, label);
    // length stays 0 if neither function is loaded, which gives an empty string. The clamp keeps a
    // driver's odd length from reading outside the buffer.
    return std::string(label, size_t(std::clamp(length, 0, GLsizei(sizeof(label) - 1))));
}

// Which triangles count as front-facing depends on glFrontFace; ResetState makes clockwise the
// front, so kCullBack removes counter-clockwise ones.
void GLDispatchGLES::SetCullMode(int mode)
{
    if (m_CacheValid && mode == m_CullMode)
        return;
    m_CullMode = mode;
    if (mode == kCullOff)
        Disable(kGLCapCullFace);
    else if (mode == kCullFront || mode == kCullBack)
    {
        gl.glCullFace(mode == kCullFront ? GL_FRONT : GL_BACK);
        Enable(kGLCapCullFace);
    }
}

// Brings GL and the shadow copy to the same known values, whatever either held before. While
// m_CacheValid is false the setters send each call and still record it, so most of the copy is
// rebuilt by the ordinary methods. The context to reset has to be current.
void GLDispatchGLES::ResetState(const ContextRecordGLES* record)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    m_Context = GetCurrentGLESContext();
    // Has to come before the first setter. If it were still true, Disable would see the emptied
    // mask below and skip capabilities that are in fact enabled in GL.
    m_CacheValid = false;
    m_EnabledCaps = 0;

    const bool desktop = m_Level >= kGLLevelGL32;
    for (int capability : {kGLCapDepthTest, kGLCapBlend, kGLCapStencilTest, kGLCapPolygonOffsetFill, kGLCapScissorTest})
        Disable(capability);
    if (caps.gles.hasSRGBWriteControl)
        Disable(kGLCapFramebufferSRGB);
    Enable(kGLCapDither);
    if (desktop && caps.hasMultiSample)
        Enable(kGLCapMultisample);
    // Cube-map sampling is always seamless on OpenGL ES 3; only desktop
    // contexts switch it.
    if (desktop)
        Enable(kGLCapTextureCubeMapSeamless);

    // The depth, colour-mask and blend values go straight to GL without a copy in this record.
    // GL_NEVER rejects each fragment once depth testing is on, so a draw that tests depth has to
    // set its own function first.
    gl.glDepthFunc(GL_NEVER);
    gl.glDepthMask(GL_FALSE);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : {GL_FRONT, GL_BACK})
    {
        gl.glStencilFuncSeparate(face, GL_ALWAYS, 0, 255);
        gl.glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    gl.glStencilMask(255);
    // No real state is null, so the next SetStencilState gets past its comparison, which does not
    // consult m_CacheValid.
    m_StencilState = nullptr;
    m_StencilReference = -1;
    SetCullMode(kCullBack);
    gl.glFrontFace(GL_CW);
    SetWireframe(false);

    // Kept within the size of the cache arrays, and at least 1 so that unit 0 is reset even if the
    // limit was reported as 0.
    const int units = std::clamp(caps.maxTexImageUnits, 1, kGLMaxTextureUnits);
    // Units past the reported limit are not bound below. Their entries keep kGLInvalidName, which
    // matches no real sampler.
    for (int unit = 0; unit < kGLMaxTextureUnits; ++unit)
        m_Samplers[unit] = kGLInvalidName;
    if (caps.gles.hasSamplerObjects)
        for (int unit = 0; unit < units; ++unit)
            BindSampler(unit, 0);

    // Kinds the context lacks are skipped below and keep kGLInvalidName, so they are not taken for
    // bound to 0.
    std::fill(std::begin(m_Buffers), std::end(m_Buffers), kGLInvalidName);
    BindElementArrayBuffer(0);
    BindArrayBuffer(0);
    if (caps.gles.hasQueryBuffer)
        BindBufferTarget(kGLBufferQuery, 0);
    if (caps.gles.hasIndirectParameters)
        BindBufferTarget(kGLBufferParameter, 0);
    if (caps.gles.hasDrawIndirect)
        BindBufferTarget(kGLBufferDrawIndirect, 0);
    if (caps.gles.hasCopyBuffer)
    {
        BindBufferTarget(kGLBufferCopyRead, 0);
        BindBufferTarget(kGLBufferCopyWrite, 0);
    }
    // OpenGL ES 2.0 has no indexed binding points. BindBufferBase ignores an index beyond its
    // arrays, so the driver's limits can be used here as they come.
    if (m_Level != kGLLevelES20)
    {
        for (int i = 0; i < caps.gles.maxUniformBufferBindings; ++i)
            BindBufferBase(kGLBufferUniform, i, 0);
        for (int i = 0; i < caps.gles.maxTransformFeedbackBuffers; ++i)
            BindBufferBase(kGLBufferTransformFeedback, i, 0);
        for (int i = 0; i < caps.gles.maxStorageBufferBindings; ++i)
            BindBufferBase(kGLBufferShaderStorage, i, 0);
        for (int i = 0; i < caps.gles.maxAtomicCounterBufferBindings; ++i)
            BindBufferBase(kGLBufferAtomicCounter, i, 0);
    }
    if (caps.hasComputeShader)
        BindBufferTarget(kGLBufferDispatchIndirect, 0);

    m_Program = 0;
    m_DrawAsPatches = false;
    m_PatchVertices = 0;
    gl.glUseProgram(0);
    // Marks the active unit as unknown. The loop then runs downwards so that it ends with unit 0
    // active.
    m_ActiveUnit = -1;
    for (int unit = units - 1; unit >= 0; --unit)
        BindTextureAtUnit(unit, 0, kGLTexDim2D);

    // Rows are packed without padding. A row of three RGB pixels with one byte per channel takes 9
    // bytes; with GL's default alignment of 4 it would be read as 12 and the following rows would
    // shift.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // These are read back and not set, so the framebuffer the context had stays bound and the
    // cache learns its name.
    m_Framebuffers[0] = static_cast<GLuint>(GetInteger(GL_FRAMEBUFFER_BINDING));
    m_Framebuffers[1] =
        m_Level == kGLLevelES20 ? m_Framebuffers[0] : static_cast<GLuint>(GetInteger(GL_READ_FRAMEBUFFER_BINDING));

    // The attribute state below belongs to the bound vertex array object.
    BindVertexArray(record != nullptr ? record->defaultVertexArray : 0);
    // Limited to the size of m_Attributes, since each index is used in the cache as well as in GL.
    const int attributes = std::clamp(caps.gles.maxVertexAttribs, 0, kGLMaxVertexAttributes);
    for (int index = 0; index < attributes; ++index)
        DisableVertexAttribute(index);
    m_EnabledAttributes = 0;
    std::fill(std::begin(m_Attributes), std::end(m_Attributes), VertexAttribute());
    // Only now do the cached values match GL, so from here on the setters may skip repeated calls.
    // This has to stay the last step.
    m_CacheValid = true;
}

// As the callers use it, 0 means no direct state access, 1 the extension's forms and 2 the core
// functions. They also test the slots they need, since the level alone does not prove that a
// function was found.
int GLDispatchGLES::DirectStateAccess() const
{
    return GetGraphicsCaps().gles.directStateAccess;
}

// glCreateTextures makes the object at once and needs its target. glGenTextures only reserves a
// name; the object gets its target from the first bind.
GLuint GLDispatchGLES::CreateTexture(int dimension)
{
    GLuint texture = 0;
    if (DirectStateAccess() == 2 && gl.glCreateTextures)
        gl.glCreateTextures(TextureTarget(dimension), 1, &texture);
    else
        gl.glGenTextures(1, &texture);
    return texture;
}

// Allocates storage in one of three ways: by name, through a binding with immutable storage, or
// level by level. The named path leaves the bindings alone; the others borrow the active unit and
// put its texture back at the end.
void GLDispatchGLES::AllocateTextureLevels(GLuint texture, int dimension, int mipCount, TextureFormat format, bool srgb,
                                           int width, int height, int depth, bool generateMipmaps)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLTextureFormatGLES& entry = formats.Texture(format);
    const GLenum internal = srgb ? entry.srgbFormat : entry.linearFormat;
    const bool is3D = dimension == kGLTexDim3D;
    // With a single level, a filter that reads mipmaps could leave the texture incomplete and
    // unusable for sampling, so plain GL_NEAREST is chosen.
    const GLint minFilter = mipCount < 2 ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    // All four functions have to be present before anything is allocated, so the texture is never
    // set up half by name and half through a binding.
    if (DirectStateAccess() == 2 && gl.glTextureStorage2D && gl.glTextureStorage3D && gl.glTextureParameteri &&
        gl.glGenerateTextureMipmap)
    {
        if (is3D)
            gl.glTextureStorage3D(texture, mipCount, internal, width, height, depth);
        else
            gl.glTextureStorage2D(texture, mipCount, internal, width, height);
        if (caps.hasMipMaxLevel)
        {
            gl.glTextureParameteri(texture, GL_TEXTURE_BASE_LEVEL, 0);
            // Limits sampling to the levels that exist: with five levels the last index is 4.
            gl.glTextureParameteri(texture, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
        }
        gl.glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, minFilter);
        gl.glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glTextureParameteri(texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTextureParameteri(texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (caps.has3DTexture)
            gl.glTextureParameteri(texture, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        if (generateMipmaps)
            gl.glGenerateTextureMipmap(texture);
        return;
    }

    // The lookup below uses the active unit as an array index, so an unknown unit (-1) has to be
    // replaced by a real one first.
    if (m_ActiveUnit < 0)
        SetActiveTextureUnit(0);
    const TextureBinding previous = m_Textures[m_ActiveUnit];
    BindTexture(texture, dimension);
    const GLenum target = TextureTarget(dimension);
    if (caps.gles.hasTextureStorage && gl.glTexStorage2D && gl.glTexStorage3D)
    {
        if (is3D)
            gl.glTexStorage3D(target, mipCount, internal, width, height, depth);
        else
            gl.glTexStorage2D(target, mipCount, internal, width, height);
    }
    else
    {
        const bool compressed = (entry.flags & kGLFormatCompressed) != 0;
        // Each level halves the size, with 1 as the lower limit. For 256x64, level 7 gives 2 by 1,
        // since 64 >> 7 would be 0.
        for (int level = 0; level < mipCount; ++level)
        {
            const int w = std::max(1, width >> level);
            const int h = std::max(1, height >> level);
            const int d = is3D ? std::max(1, depth >> level) : 1;
            // No entry point defines a compressed 3D level: those are left
            // to the upload that follows.
            if (compressed && !is3D)
                gl.glCompressedTexImage2D(target, level, internal, w, h, 0,
                                          GLsizei(ComputeTextureLevelSize(w, h, format)), nullptr);
            else if (!compressed && !is3D)
                gl.glTexImage2D(target, level, GLint(internal), w, h, 0, entry.externalFormat, entry.type, nullptr);
            else if (!compressed && caps.has3DTexture)
                gl.glTexImage3D(target, level, GLint(internal), w, h, d, 0, entry.externalFormat, entry.type, nullptr);
        }
    }
    if (caps.hasMipMaxLevel)
    {
        gl.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    }
    if (generateMipmaps)
        gl.glGenerateMipmap(target);
    // Point filtering, clamped, no anisotropy and no mip bias.
    gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
    gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (caps.has3DTexture)
        gl.glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    if (caps.hasAnisoFilter)
        gl.glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1);
    if (caps.hasMipLevelBias)
        gl.glTexParameterf(target, kGLTextureLodBias, 0.0f);
    // Goes through BindTexture, so the cache returns to the earlier name along with GL.
    BindTexture(previous.name, previous.dimension);
}

void GLDispatchGLES::SetActiveTextureUnit(int unit)
{
    // Refusing units out of range keeps m_ActiveUnit usable as an index into m_Textures.
    if (unit < 0 || unit >= kGLMaxTextureUnits)
        return;
    if (m_CacheValid && unit == m_ActiveUnit)
        return;
    m_ActiveUnit = unit;
    gl.glActiveTexture(GL_TEXTURE0 + unit);
}

void GLDispatchGLES::BindTexture(GLuint texture, int dimension)
{
    // With the active unit unknown there is no cache entry to compare with:
    // unit 0 is made active first, which also makes GL's state known.
    if (m_ActiveUnit < 0)
        SetActiveTextureUnit(0);
    // There is one entry per unit, holding the last name and its dimension. The dimension plays no
    // part in the comparison; it is kept so that restoring or unbinding can pick the right target.
    TextureBinding& binding = m_Textures[m_ActiveUnit];
    if (m_CacheValid && binding.name == texture)
        return;
    binding.name = texture;
    binding.dimension = dimension;
    gl.glBindTexture(TextureTarget(dimension), texture);
}

void GLDispatchGLES::BindTextureAtUnit(int unit, GLuint texture, int dimension)
{
    if (unit < 0 || unit >= kGLMaxTextureUnits)
        return;
    SetActiveTextureUnit(unit);
    BindTexture(texture, dimension);
}

// The texture is taken off each unit that the cache shows it on before it is deleted. GL may reuse
// the name, and a stale entry would then make BindTexture skip binding the new texture.
void GLDispatchGLES::DeleteTexture(GLuint* texture)
{
    if (*texture == 0 || *texture == kGLInvalidName)
        return;
    const int previousUnit = m_ActiveUnit;
    for (int unit = 0; unit < kGLMaxTextureUnits; ++unit)
        if (m_Textures[unit].name == *texture)
            BindTextureAtUnit(unit, 0, m_Textures[unit].dimension);
    // Unbinding may have changed the active unit. A negative value means that none was known
    // before, so there is nothing to restore.
    if (previousUnit >= 0)
        SetActiveTextureUnit(previousUnit);
    gl.glDeleteTextures(1, texture);
    *texture = kGLInvalidName;
}

// A sampler bound to a unit overrides the filter and wrap settings of the texture there; sampler 0
// gives control back to the texture.
void GLDispatchGLES::BindSampler(int unit, GLuint sampler)
{
    if (unit < 0 || unit >= kGLMaxTextureUnits)
        return;
    if (m_CacheValid && m_Samplers[unit] == sampler)
        return;
    m_Samplers[unit] = sampler;
    gl.glBindSampler(static_cast<GLuint>(unit), sampler);
}

// A filter of 0 means point sampling and any other value linear; a wrap of 0 repeats and any other
// value clamps to the edge.
GLuint GLDispatchGLES::CreateSampler(int filter, int wrap, int anisotropy)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GLuint sampler = 0;
    gl.glGenSamplers(1, &sampler);
    const GLint wrapMode = wrap == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrapMode);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrapMode);
    if (caps.has3DTexture)
        gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, wrapMode);
    // Without mipmaps trilinear filtering is bilinear.
    const GLint linear = filter == 0 ? GL_NEAREST : GL_LINEAR;
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, linear);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, linear);
    // The request is capped at the device limit: 16 on a device that allows 8 gives 8. Values of 0
    // and below leave GL's default.
    if (anisotropy > 0 && caps.hasAnisoFilter)
        gl.glSamplerParameteri(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisotropy, caps.maxAnisoLevel));
    return sampler;
}

void GLDispatchGLES::DeleteSampler(GLuint* sampler)
{
    if (*sampler == 0 || *sampler == kGLInvalidName)
        return;
    // GL unbinds a deleted sampler from every unit; the cache follows, so a
    // later sampler that reuses the name is bound again.
    for (GLuint& bound : m_Samplers)
        if (bound == *sampler)
            bound = 0;
    gl.glDeleteSamplers(1, sampler);
    *sampler = kGLInvalidName;
}

// Uploads one level into whatever texture is bound to the target, so the caller has to bind it
// first. Target and dimension are passed separately, which lets a single cube face be named as the
// target. Immutable storage cannot be specified again, so for it only the contents are replaced.
void GLDispatchGLES::TextureImage(GLenum target, int dimension, const GLTextureFormatGLES& format, bool srgb,
                                  bool immutable, int level, int width, int height, int depth, const void* data,
                                  size_t size)
{
    // For compressed data this value also has to match the format the storage was made with, so
    // srgb has to be the same as at allocation.
    const GLenum internal = srgb ? format.srgbFormat : format.linearFormat;
    const bool compressed = (format.flags & kGLFormatCompressed) != 0;
    const auto bytes = static_cast<GLsizei>(size);
    if (immutable)
    {
        if (compressed)
            gl.glCompressedTexSubImage2D(target, level, 0, 0, width, height, internal, bytes, data);
        else if (dimension == kGLTexDim3D)
            gl.glTexSubImage3D(target, level, 0, 0, 0, width, height, depth, format.externalFormat, format.type, data);
        else
            gl.glTexSubImage2D(target, level, 0, 0, width, height, format.externalFormat, format.type, data);
        return;
    }
    if (compressed)
        gl.glCompressedTexImage2D(target, level, internal, width, height, 0, bytes, data);
    else if (dimension != kGLTexDim3D)
        gl.glTexImage2D(target, level, static_cast<GLint>(internal), width, height, 0, format.externalFormat,
                        format.type, data);
    else if (GetGraphicsCaps().has3DTexture)
        gl.glTexImage3D(target, level, static_cast<GLint>(internal), width, height, depth, 0, format.externalFormat,
                        format.type, data);
}

// Replaces a region of one level and then puts back the texture that the active unit held. For
// compressed formats GL requires the region to follow block boundaries and the format to be the
// one the storage was created with.
void GLDispatchGLES::TextureSubImage(GLuint texture, int dimension, int level, int x, int y, int width, int height,
                                     const GLTextureFormatGLES& format, bool srgb, const void* data, size_t size)
{
    if (m_ActiveUnit < 0)
        SetActiveTextureUnit(0);
    const TextureBinding previous = m_Textures[m_ActiveUnit];
    BindTexture(texture, dimension);
    if (format.flags & kGLFormatCompressed)
        gl.glCompressedTexSubImage2D(TextureTarget(dimension), level, x, y, width, height,
                                     srgb ? format.srgbFormat : format.linearFormat, static_cast<GLsizei>(size), data);
    else if (dimension == kGLTexDim3D)
    {
        if (GetGraphicsCaps().has3DTexture)
            gl.glTexSubImage3D(GL_TEXTURE_3D, level, x, y, 0, width, height, 1, format.externalFormat, format.type,
                               data);
    }
    else
        gl.glTexSubImage2D(TextureTarget(dimension), level, x, y, width, height, format.externalFormat, format.type,
                           data);
    BindTexture(previous.name, previous.dimension);
}

// Derives the lower levels from the base level, so the base level's contents have to be uploaded
// before this call.
void GLDispatchGLES::GenerateMipmaps(GLuint texture, int dimension)
{
    if (m_ActiveUnit < 0)
        SetActiveTextureUnit(0);
    const TextureBinding previous = m_Textures[m_ActiveUnit];
    BindTexture(texture, dimension);
    gl.glGenerateMipmap(TextureTarget(dimension));
    BindTexture(previous.name, previous.dimension);
}

// Changes the texture bound for this dimension on the active unit; it takes no name, so the caller
// binds the texture first. Each row of formats.swizzles holds the sources for red, green, blue and
// alpha in that order.
void GLDispatchGLES::SetTextureSwizzle(int dimension, int swizzle)
{
    if (swizzle < 0 || swizzle >= kGLSwizzleCount)
        return;
    static constexpr GLenum kChannels[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B,
                                            GL_TEXTURE_SWIZZLE_A};
    for (int channel = 0; channel < 4; ++channel)
        gl.glTexParameteri(TextureTarget(dimension), kChannels[channel],
                           static_cast<GLint>(formats.swizzles[swizzle][channel]));
}

// Storage is allocated by name with core direct state access, by name after a first bind with the
// extension, and through the binding otherwise. One sample or fewer means ordinary storage.
GLuint GLDispatchGLES::CreateRenderbuffer(int samples, GLenum internalFormat, int width, int height)
{
    GLuint renderbuffer = 0;
    const int access = DirectStateAccess();
    const bool named = gl.glNamedRenderbufferStorage && gl.glNamedRenderbufferStorageMultisample;
    const bool multisample = samples > 1 && GetGraphicsCaps().hasMultiSample;
    if (access == 2 && named && gl.glCreateRenderbuffers)
    {
        gl.glCreateRenderbuffers(1, &renderbuffer);
        if (multisample)
            gl.glNamedRenderbufferStorageMultisample(renderbuffer, samples, internalFormat, width, height);
        else
            gl.glNamedRenderbufferStorage(renderbuffer, internalFormat, width, height);
        return renderbuffer;
    }
    gl.glGenRenderbuffers(1, &renderbuffer);
    // glGenRenderbuffers only reserves a name; this bind creates the object that both the named
    // calls and the plain ones below need.
    gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    if (access == 1 && named)
    {
        if (multisample)
            gl.glNamedRenderbufferStorageMultisample(renderbuffer, samples, internalFormat, width, height);
        else
            gl.glNamedRenderbufferStorage(renderbuffer, internalFormat, width, height);
    }
    else if (multisample && gl.glRenderbufferStorageMultisample)
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        gl.glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    // The renderbuffer binding is not cached, so it is left at 0 and not put back to what it was
    // before.
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return renderbuffer;
}

void GLDispatchGLES::DeleteRenderbuffer(GLuint* renderbuffer)
{
    if (*renderbuffer == 0 || *renderbuffer == kGLInvalidName)
        return;
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.glDeleteRenderbuffers(1, renderbuffer);
    *renderbuffer = kGLInvalidName;
}

// Returns the target that was really used. Unless natural targets are allowed, the requested kind
// is replaced by the one configured for uploads, so callers must pass the returned value to the GL
// call that follows and not derive it from their own kind.
GLenum GLDispatchGLES::BindBuffer(GLuint buffer, int kind)
{
    if (!GetGraphicsCaps().gles.useNaturalBufferTargets)
        kind = GetGraphicsCaps().gles.bufferUploadTarget;
    BindBufferTarget(kind, buffer);
    return GLBufferTarget(kind);
}

// The named buffer calls serve both direct-state-access levels: the
// extension's forms share the core ones' signatures and slots.
bool GLDispatchGLES::UsesNamedBufferCalls() const
{
    // The five functions are accepted or refused as a group, so mapping, flushing and unmapping
    // one buffer cannot be split between the named and the bound form.
    return DirectStateAccess() != 0 && gl.glNamedBufferData && gl.glNamedBufferSubData && gl.glMapNamedBufferRange &&
           gl.glUnmapNamedBuffer && gl.glFlushMappedNamedBufferRange;
}

GLuint GLDispatchGLES::CreateBuffer(int kind, size_t size, const void* data, GLenum usage)
{
    GLuint buffer = 0;
    const bool named = UsesNamedBufferCalls();
    // glCreateBuffers makes the objects at once, so this path changes no binding.
    if (named && DirectStateAccess() == 2 && gl.glCreateBuffers)
        gl.glCreateBuffers(1, &buffer);
    else
    {
        gl.glGenBuffers(1, &buffer);
        // The extension's named calls need the object, which the first bind
        // creates.
        if (named)
            BindBuffer(buffer, kind);
    }
    // Allocates the storage through the same choice of path. Null data reserves the size and
    // leaves the contents undefined.
    BufferData(buffer, kind, size, data, usage);
    return buffer;
}

// In the bound form BindBuffer is evaluated as an argument, so the buffer is bound before
// glBufferData runs and the target fits that binding.
void GLDispatchGLES::BufferData(GLuint buffer, int kind, size_t size, const void* data, GLenum usage)
{
    if (UsesNamedBufferCalls())
        gl.glNamedBufferData(buffer, static_cast<GLsizeiptr>(size), data, usage);
    else
        gl.glBufferData(BindBuffer(buffer, kind), static_cast<GLsizeiptr>(size), data, usage);
}

void GLDispatchGLES::BufferSubData(GLuint buffer, int kind, size_t offset, size_t size, const void* data)
{
    if (UsesNamedBufferCalls())
        gl.glNamedBufferSubData(buffer, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
    else
        gl.glBufferSubData(BindBuffer(buffer, kind), static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
                           data);
}

// Returns null if GL refuses the mapping. Otherwise the pointer is valid until UnmapBuffer is
// called for the same buffer.
void* GLDispatchGLES::MapBufferRange(GLuint buffer, int kind, size_t offset, size_t size, GLbitfield access)
{
    if (UsesNamedBufferCalls())
        return gl.glMapNamedBufferRange(buffer, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), access);
    return gl.glMapBufferRange(BindBuffer(buffer, kind), static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
                               access);
}

void GLDispatchGLES::UnmapBuffer(GLuint buffer, int kind)
{
    if (UsesNamedBufferCalls())
        gl.glUnmapNamedBuffer(buffer);
    else
        gl.glUnmapBuffer(BindBuffer(buffer, kind));
}

// The offset counts from the start of the mapped range, not of the buffer: after mapping from byte
// 256, an offset of 16 flushes from byte 272. GL allows this only for ranges mapped with the
// explicit-flush bit.
void GLDispatchGLES::FlushMappedBufferRange(GLuint buffer, int kind, size_t offset, size_t size)
{
    if (UsesNamedBufferCalls())
        gl.glFlushMappedNamedBufferRange(buffer, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size));
    else
        gl.glFlushMappedBufferRange(BindBuffer(buffer, kind), static_cast<GLintptr>(offset),
                                    static_cast<GLsizeiptr>(size));
}

void GLDispatchGLES::CopyBuffer(GLuint source, GLuint destination, size_t sourceOffset, size_t destinationOffset,
                                size_t size)
{
    // BindBuffer may redirect the destination to another target, so its return value is used
    // below. The source goes through BindBufferTarget, which keeps its kind as given.
    const GLenum target = BindBuffer(destination, kGLBufferCopyWrite);
    BindBufferTarget(kGLBufferCopyRead, source);
    gl.glCopyBufferSubData(GL_COPY_READ_BUFFER, target, static_cast<GLintptr>(sourceOffset),
                           static_cast<GLintptr>(destinationOffset), static_cast<GLsizeiptr>(size));
}

void GLDispatchGLES::BindElementArrayBuffer(GLuint buffer)
{
    BindBufferTarget(kGLBufferElementArray, buffer);
}

void GLDispatchGLES::BindArrayBuffer(GLuint buffer)
{
    BindBufferTarget(kGLBufferArray, buffer);
}

void GLDispatchGLES::BindBufferTarget(int kind, GLuint buffer)
{
    // An index-buffer binding makes the device send its built-in matrices
    // again with the next draw.
    if (kind == kGLBufferElementArray)
        if (GfxStateGLES* state = GetGfxStateGLES(); state && state->dispatch == this)
            state->matrixDirty = 7;
    // The matrices are marked above this test, so binding the same index buffer again still marks
    // them. The kind is used as an index without a range check and has to be a valid buffer kind.
    if (m_CacheValid && m_Buffers[kind] == buffer)
        return;
    m_Buffers[kind] = buffer;
    gl.glBindBuffer(GLBufferTarget(kind), buffer);
}

namespace
{
// The array size is deduced from the argument, so each kind is checked against its own array. An
// index out of range gives null, which BindBufferBase takes as nothing to do.
template<size_t N>
GLuint* BindingPoint(GLuint (&points)[N], int index)
{
    return index >= 0 && static_cast<size_t>(index) < N ? &points[index] : nullptr;
}
} // namespace

void GLDispatchGLES::BindBufferBase(int kind, int index, GLuint buffer)
{
    GLuint* point = nullptr;
    switch (kind)
    {
    case kGLBufferUniform: point = BindingPoint(m_UniformBuffers, index); break;
    case kGLBufferTransformFeedback: point = BindingPoint(m_TransformFeedbackBuffers, index); break;
    case kGLBufferShaderStorage: point = BindingPoint(m_ShaderStorageBuffers, index); break;
    case kGLBufferAtomicCounter: point = BindingPoint(m_AtomicCounterBuffers, index); break;
    default: break;
    }
    // Kinds without indexed binding points also arrive here with a null point and are ignored.
    if (!point || (m_CacheValid && *point == buffer))
        return;
    *point = buffer;
    // An indexed bind also binds the kind's general target.
    m_Buffers[kind] = buffer;
    gl.glBindBufferBase(GLBufferTarget(kind), static_cast<GLuint>(index), buffer);
}

// Clears each cached use of the buffer before deleting it, since GL may give the same name to the
// next buffer and a stale entry would suppress its bind.
void GLDispatchGLES::DeleteBuffer(GLuint* buffer)
{
    if (*buffer == 0 || *buffer == kGLInvalidName)
        return;
    const GLuint name = *buffer;
    const auto unbindPoints = [&](auto& points, int kind) {
        for (size_t i = 0; i < std::size(points); ++i)
            if (points[i] == name)
                BindBufferBase(kind, static_cast<int>(i), 0);
    };
    // For a buffer at uniform points 0 and 3, both are bound to 0, and each of these calls also
    // sets the general uniform target to 0. The loop below then handles the general targets that
    // still hold the name.
    unbindPoints(m_UniformBuffers, kGLBufferUniform);
    unbindPoints(m_TransformFeedbackBuffers, kGLBufferTransformFeedback);
    unbindPoints(m_ShaderStorageBuffers, kGLBufferShaderStorage);
    unbindPoints(m_AtomicCounterBuffers, kGLBufferAtomicCounter);
    for (int kind = 0; kind < kGLBufferKindCount; ++kind)
        if (m_Buffers[kind] == name)
            BindBufferTarget(kind, 0);
    gl.glDeleteBuffers(1, buffer);
    *buffer = kGLInvalidName;
}

// Enables the attribute and describes its data, skipping whichever part the cache shows to be in
// place. The two are tracked separately because GL keeps an attribute's pointer while it is
// disabled, so enabling it again with the same layout needs no new pointer.
void GLDispatchGLES::SetVertexAttribute(int index, GLuint buffer, int kind, int components, int format, int stride,
                                        uintptr_t offset)
{
    if (index < 0 || index >= kGLMaxVertexAttributes)
        return;
    const uint32_t bit = 1u << index;
    if (!m_CacheValid || !(m_EnabledAttributes & bit))
    {
        m_EnabledAttributes |= bit;
        gl.glEnableVertexAttribArray(static_cast<GLuint>(index));
    }
    static constexpr int kTypeCodes[] = {0, 16, 48, 32, 64};
    const int typeCode = format >= 0 && format < 5 ? kTypeCodes[format] : 0;
    // Kind, component count and format are packed into one number for a quick comparison. Three
    // components of format 1 add 2 * 4 = 8 and 16 to the kind, 24 in all. The sums stay distinct
    // as long as kinds are 0 to 3 and components 1 to 4.
    const VertexAttribute record{offset, stride, buffer, kind + (components - 1) * 4 + typeCode};
    if (m_CacheValid && m_Attributes[index] == record)
        return;
    m_Attributes[index] = record;
    // The pointer calls below record whichever buffer is bound to the array target at that moment,
    // so the bind has to come first.
    BindArrayBuffer(buffer);
    const GLenum type = GLVertexAttributeType(format, m_Level == kGLLevelES20);
    const void* pointer = reinterpret_cast<const void*>(offset);
    // Float and normalized kinds reach the shader as floating-point values; the integer kind needs
    // the separate call so that its values stay integers.
    if (kind == kGLAttribFloat || kind == kGLAttribNormalized)
        gl.glVertexAttribPointer(static_cast<GLuint>(index), components, type, kind == kGLAttribNormalized, stride,
                                 pointer);
    else if (kind == kGLAttribInteger)
        gl.glVertexAttribIPointer(static_cast<GLuint>(index), components, type, stride, pointer);
}

// Only the enabled bit changes. The cached layout stays, as GL keeps it too.
void GLDispatchGLES::DisableVertexAttribute(int index)
{
    if (index < 0 || index >= kGLMaxVertexAttributes)
        return;
    const uint32_t bit = 1u << index;
    if (m_CacheValid && !(m_EnabledAttributes & bit))
        return;
    m_EnabledAttributes &= ~bit;
    gl.glDisableVertexAttribArray(static_cast<GLuint>(index));
}

// Gives 0 on contexts without vertex array objects, which the other methods here treat as the
// default one.
GLuint GLDispatchGLES::CreateVertexArray()
{
    GLuint vertexArray = 0;
    if (gl.glGenVertexArrays)
        gl.glGenVertexArrays(1, &vertexArray);
    return vertexArray;
}

// Binds 0 first if this array is in use, so the cache does not keep a deleted name. The caller's
// name becomes 0, the same value CreateVertexArray gives when there is no object.
void GLDispatchGLES::DeleteVertexArray(GLuint* vertexArray)
{
    if (*vertexArray == 0)
        return;
    if (m_VertexArray == *vertexArray)
        BindVertexArray(0);
    gl.glDeleteVertexArrays(1, vertexArray);
    *vertexArray = 0;
}

void GLDispatchGLES::BindVertexArray(GLuint vertexArray)
{
    if (m_CacheValid && m_VertexArray == vertexArray)
        return;
    m_VertexArray = vertexArray;
    if (gl.glBindVertexArray)
        gl.glBindVertexArray(vertexArray);
}

// A null length array tells GL that the source ends in a zero. The outcome is not looked at here;
// CheckShader has to be called before the shader is used.
GLuint GLDispatchGLES::CompileShader(int stage, const char* source)
{
    const GLuint shader = gl.glCreateShader(GLShaderType(stage));
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    return shader;
}

// On failure it prints the source, the stage and the compiler's log, then deletes the shader and
// leaves kGLInvalidName in the caller's variable. After a false result the old name must not be
// used.
bool GLDispatchGLES::CheckShader(GLuint* shader)
{
    GLint status = 0;
    gl.glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;

    GLint logLength = 0;
    gl.glGetShaderiv(*shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength <= 0)
        ErrorString("GLSL compilation failed, no infolog provided");
    else
    {
        // GL's length already counts the terminator. The extra zero byte keeps the text terminated
        // even if a driver leaves its own out.
        std::vector<char> log(static_cast<size_t>(logLength) + 1, '\0');
        gl.glGetShaderInfoLog(*shader, logLength, nullptr, log.data());
        GLint sourceLength = 0;
        gl.glGetShaderiv(*shader, GL_SHADER_SOURCE_LENGTH, &sourceLength);
        if (sourceLength > 0)
        {
            std::vector<char> source(static_cast<size_t>(sourceLength) + 1, '\0');
            gl.glGetShaderSource(*shader, sourceLength, nullptr, source.data());
            GLint type = 0;
            gl.glGetShaderiv(*shader, GL_SHADER_TYPE, &type);
            const uint32_t stage = ShaderStageForGLType(static_cast<uint32_t>(type));
            PrintConsole("-------- Shader compilation failed\n");
            PrintConsoleLines(source.data(), kMaxConsoleLineLength);
            PrintConsole("-------- failed compiling:\n");
            // An unknown GL shader type may map to a stage outside the table, which then prints as
            // an empty name.
            PrintConsoleLines(stage < std::size(kStageNames) ? kStageNames[stage] : "", kMaxConsoleLineLength);
        }
        PrintConsole("-------- GLSL error:\n\n");
        PrintConsoleLines(log.data(), kMaxConsoleLineLength);
    }
    DeleteShader(shader);
    return false;
}

// GL keeps a deleted shader alive while it is attached to a program, so shaders can be deleted
// once they are attached. The caller's variable is invalidated in each case.
void GLDispatchGLES::DeleteShader(GLuint* shader)
{
    if (*shader != 0 && *shader != kGLInvalidName)
        gl.glDeleteShader(*shader);
    *shader = kGLInvalidName;
}

// A shader name of 0 means the stage is absent. The program is returned unlinked: LinkProgram and
// then CheckProgram have to follow.
GLuint GLDispatchGLES::CreateProgram(GLuint vertex, GLuint tessControl, GLuint tessEvaluation, GLuint geometry,
                                     GLuint fragment)
{
    const GLuint program = gl.glCreateProgram();
    // The hint takes effect at the next link, so it is set here, before LinkProgram can run.
    if (GetGraphicsCaps().gles.hasProgramBinary)
        gl.glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, 1);
    for (GLuint shader : {vertex, tessControl, tessEvaluation, geometry, fragment})
        if (shader != 0)
            gl.glAttachShader(program, shader);
    return program;
}

void GLDispatchGLES::LinkProgram(GLuint program)
{
    gl.glLinkProgram(program);
}

// Behaves like CheckShader: on failure it reports the log, deletes the program and leaves
// kGLInvalidName behind.
bool GLDispatchGLES::CheckProgram(GLuint* program)
{
    GLint status = 0;
    gl.glGetProgramiv(*program, GL_LINK_STATUS, &status);
    if (status == 1)
        return true;
    GLint logLength = 0;
    gl.glGetProgramiv(*program, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 0)
    {
        std::vector<char> log(static_cast<size_t>(logLength) + 1, '\0');
        gl.glGetProgramInfoLog(*program, logLength, nullptr, log.data());
        ErrorString(Format("-------- GLSL link error: %s\n\n", log.data()).c_str());
    }
    else
        ErrorString("-------- GLSL link failed, no info log provided.");
    DeleteProgram(program);
    return false;
}

void GLDispatchGLES::DeleteProgram(GLuint* program)
{
    if (*program == 0 || *program == kGLInvalidName)
        return;
    // GL keeps a program that is in use alive until another replaces it. Releasing it here lets
    // the deletion take effect and clears the cached name, so a later program with the same name
    // is not skipped by UseProgram.
    if (*program == m_Program)
    {
        m_Program = 0;
        m_DrawAsPatches = false;
        gl.glUseProgram(0);
    }
    gl.glDeleteProgram(*program);
    *program = kGLInvalidName;
}

// Bit 0 of flags asks for a report on failure; the result is the same either way. Without the
// named check the framebuffer is bound for drawing during the test and the earlier one is bound
// again afterwards.
bool GLDispatchGLES::CheckFramebufferStatus(GLuint framebuffer, int flags)
{
    GLenum status = 0;
    if (GetGraphicsCaps().gles.directStateAccess != 0 && gl.glCheckNamedFramebufferStatus)
        status = gl.glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER);
    else
    {
        const GLuint previous = m_Framebuffers[0];
        BindFramebuffer(0, framebuffer);
        status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
        // The report has to come before the earlier framebuffer is bound again, because without
        // named queries it describes the one bound at the moment.
        if (status != GL_FRAMEBUFFER_COMPLETE && (flags & 1))
            ReportFramebufferFailure(framebuffer, status);
        BindFramebuffer(0, previous);
        return status == GL_FRAMEBUFFER_COMPLETE;
    }
    if (status != GL_FRAMEBUFFER_COMPLETE && (flags & 1))
        ReportFramebufferFailure(framebuffer, status);
    return status == GL_FRAMEBUFFER_COMPLETE;
}

// Describes the attachments of the framebuffer: by name with direct state
// access, else of the one bound as the draw framebuffer.
void GLDispatchGLES::ReportFramebufferFailure(GLuint framebuffer, GLenum status)
{
    std::string text =
        Format("OPENGL ERROR, framebuffer fail: %s\nDetailed description:\n", FramebufferStatusName(status)).c_str();
    const bool named = GetGraphicsCaps().gles.directStateAccess != 0 && gl.glGetNamedFramebufferAttachmentParameteriv;
    const auto query = [&](GLenum attachment, GLenum parameter, GLint* value) {
        if (named)
            gl.glGetNamedFramebufferAttachmentParameteriv(framebuffer, attachment, parameter, value);
        else
            gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, parameter, value);
    };
    const auto describe = [&](GLenum attachment, GLint* type, GLint* name) {
        *type = GL_NONE;
        *name = 0;
        query(attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, type);
        // The name may be asked for only where something is attached; otherwise GL raises an
        // error. The 0 set above then makes the caller leave the attachment out.
        if (*type != GL_NONE)
            query(attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, name);
    };
    GLint type = 0, name = 0;
    for (int i = 0; i < GetGraphicsCaps().maxMRTs; ++i)
    {
        describe(GL_COLOR_ATTACHMENT0 + i, &type, &name);
        if (name != 0)
            text += Format("GL_COLOR_ATTACHMENT%d Type:%s Value:%d\n", i, AttachmentTypeName(type), name).c_str();
    }
    describe(GL_DEPTH_ATTACHMENT, &type, &name);
    if (name != 0)
        text += Format("GL_DEPTH_ATTACHMENT Type:%s Value:%d\n", AttachmentTypeName(type), name).c_str();
    describe(GL_STENCIL_ATTACHMENT, &type, &name);
    if (name != 0)
        text += Format("GL_STENCIL_ATTACHMENT Type:%s Value:%d\n", AttachmentTypeName(type), name).c_str();
    // The report is collected into one string and sent as a single error, which keeps the
    // attachment lines together with the status.
    ErrorString(text.c_str());
}
