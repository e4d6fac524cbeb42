/*
 * Connects GL's debug message stream to the console. Install runs once the context's entry points
 * and capability flags are known: it enables the stream, hands GL the address of m_CallSite and
 * filters out chatter. GL then calls OnMessage, which reads the call site through that pointer and
 * prints the message with it, so the record must stay current and outlive the callback. Insert
 * sends text the other way, from the application into the stream.
 */
#include "Runtime/GfxDevice/GLES/GLDebugOutputGLES.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GLDispatchGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstring>

namespace
{
// A message id some drivers send for every clear; noise on those drivers.
constexpr GLuint kClearMessageId = 131222;

// Values without a case give an empty string here and in the two functions below, so the %s
// arguments in OnMessage are never null.
const char* SourceName(GLenum source)
{
    switch (source)
    {
    case GL_DEBUG_SOURCE_API: return "OpenGL";
    case GL_DEBUG_SOURCE_WINDOW_SYSTEM: return "Windows";
    case GL_DEBUG_SOURCE_SHADER_COMPILER: return "Shader Compiler";
    case GL_DEBUG_SOURCE_THIRD_PARTY: return "Third Party";
    case GL_DEBUG_SOURCE_APPLICATION: return "Application";
    case GL_DEBUG_SOURCE_OTHER: return "Other";
    default: return "";
    }
}

const char* TypeName(GLenum type)
{
    switch (type)
    {
    case GL_DEBUG_TYPE_ERROR: return "error";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "deprecated behavior";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "undefined behavior";
    case GL_DEBUG_TYPE_PORTABILITY: return "portability";
    case GL_DEBUG_TYPE_PERFORMANCE: return "performance";
    case GL_DEBUG_TYPE_OTHER: return "message";
    case GL_DEBUG_TYPE_MARKER: return "marker";
    case GL_DEBUG_TYPE_PUSH_GROUP: return "push group";
    case GL_DEBUG_TYPE_POP_GROUP: return "pop group";
    default: return "";
    }
}

const char* SeverityName(GLenum severity)
{
    switch (severity)
    {
    case GL_DEBUG_SEVERITY_HIGH: return "high";
    case GL_DEBUG_SEVERITY_MEDIUM: return "medium";
    case GL_DEBUG_SEVERITY_LOW: return "low";
    case GL_DEBUG_SEVERITY_NOTIFICATION: return "notification";
    default: return "";
    }
}
} // namespace

void GLDebugOutputGLES::Install()
{
    // The enable for debug output as a whole comes with KHR_debug; the older ARB extension defines
    // only the synchronous one.
    const GraphicsCapsGLES& caps = GetGraphicsCaps().gles;
    if (caps.hasKHRDebug)
        m_Owner.Enable(kGLCapDebugOutput);
    // Synchronous output makes GL call OnMessage inside the GL call that caused the message, so
    // the recorded call site still belongs to that call.
    m_Owner.Enable(kGLCapDebugOutputSynchronous);

    m_CallSite = CallSite();
    const GLEntryPointsGLES& gl = m_Owner.gl;
    gl.glDebugMessageCallback(&GLDebugOutputGLES::OnMessage, &m_CallSite);
    // Later rules override earlier ones: this turns everything on, then the next calls take out
    // low-severity and notification chatter. Notification severity and the group types exist only
    // with KHR_debug.
    gl.glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    gl.glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_LOW, 0, nullptr, GL_FALSE);
    if (caps.hasKHRDebug)
        for (GLenum type : {GL_DEBUG_TYPE_OTHER, GL_DEBUG_TYPE_PUSH_GROUP, GL_DEBUG_TYPE_POP_GROUP})
            gl.glDebugMessageControl(GL_DONT_CARE, type, GL_DEBUG_SEVERITY_NOTIFICATION, 0, nullptr, GL_FALSE);
}

void GL_APIENTRY GLDebugOutputGLES::OnMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei,
                                              const GLchar* message, const void* callSite)
{
    const CallSite& site = *static_cast<const CallSite*>(callSite);
    // The id alone is not enough to drop a message: the driver must have the quirk and the
    // recorded call must be glClear. The null test has to come before strcmp.
    if (GetGraphicsCaps().gles.hasClearDebugMessageQuirk && id == kClearMessageId && site.function != nullptr &&
        std::strcmp(site.function, "glClear") == 0)
        return;
    PrintConsole("OPENGL DEBUG: %s: %s(%s) %d: %s (%s:%ld, %s)\n", SourceName(source), TypeName(type),
                 SeverityName(severity), static_cast<int>(id), message ? message : "", site.file ? site.file : "",
                 static_cast<long>(site.line), site.function ? site.function : "");
}

void GLDebugOutputGLES::Insert(const char* text)
{
    const GraphicsCapsGLES& caps = GetGraphicsCaps().gles;
    if (!caps.hasDebugOutput)
        return;
    // A length of -1 has GL read the text up to its terminator; a length of
    // 0 would insert an empty message.
    m_Owner.gl.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0,
                                    caps.hasKHRDebug ? GL_DEBUG_SEVERITY_NOTIFICATION : GL_DEBUG_SEVERITY_LOW, -1,
                                    text);
}
