#pragma once

#include "Runtime/GfxDevice/GLES/GLEntryPointsGLES.h"

#include <cstdint>

class GLDispatchGLES;

// Listens to the GL debug stream of its dispatch record's context and prints
// what the driver says, with the call site the engine last recorded.
class GLDebugOutputGLES
{
public:
    // Handed to GL as the callback's user data.
    struct CallSite
    {
        const char* function = nullptr;
        const char* file = nullptr;
        int64_t line = 0;
    };

    explicit GLDebugOutputGLES(GLDispatchGLES& owner) : m_Owner(owner) {}
    GLDebugOutputGLES(const GLDebugOutputGLES&) = delete;
    GLDebugOutputGLES& operator=(const GLDebugOutputGLES&) = delete;

    // Turns the stream on and installs OnMessage; the owner's capability
    // flags say which messages are kept.
    void Install();
    static void GL_APIENTRY OnMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                      const GLchar* message, const void* callSite);
    // Puts an application message into the stream where debug output exists.
    void Insert(const char* text);

    CallSite& GetCallSite() { return m_CallSite; }

private:
    GLDispatchGLES& m_Owner;
    CallSite m_CallSite;
};
