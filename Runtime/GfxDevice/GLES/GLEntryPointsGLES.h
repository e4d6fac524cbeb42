#pragma once

// Prototypes are declared only so that each slot takes the exact type of its
// function; nothing here links against them.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GLES3/gl32.h>
// The extension header needs the core one first.
#include <GLES2/gl2ext.h>

// Direct-state-access functions of desktop contexts, which the OpenGL ES
// headers lack.
extern "C"
{
    GL_APICALL GLenum GL_APIENTRY glCheckNamedFramebufferStatus(GLuint framebuffer, GLenum target);
    GL_APICALL void GL_APIENTRY glGetNamedFramebufferAttachmentParameteriv(GLuint framebuffer, GLenum attachment,
                                                                           GLenum pname, GLint* params);
    GL_APICALL void GL_APIENTRY glCreateTextures(GLenum target, GLsizei n, GLuint* textures);
    GL_APICALL void GL_APIENTRY glTextureStorage2D(GLuint texture, GLsizei levels, GLenum internalformat, GLsizei width,
                                                   GLsizei height);
    GL_APICALL void GL_APIENTRY glTextureStorage3D(GLuint texture, GLsizei levels, GLenum internalformat, GLsizei width,
                                                   GLsizei height, GLsizei depth);
    GL_APICALL void GL_APIENTRY glTextureParameteri(GLuint texture, GLenum pname, GLint param);
    GL_APICALL void GL_APIENTRY glGenerateTextureMipmap(GLuint texture);
    GL_APICALL void GL_APIENTRY glCreateBuffers(GLsizei n, GLuint* buffers);
    GL_APICALL void GL_APIENTRY glNamedBufferData(GLuint buffer, GLsizeiptr size, const void* data, GLenum usage);
    GL_APICALL void GL_APIENTRY glNamedBufferSubData(GLuint buffer, GLintptr offset, GLsizeiptr size, const void* data);
    GL_APICALL void* GL_APIENTRY glMapNamedBufferRange(GLuint buffer, GLintptr offset, GLsizeiptr length,
                                                       GLbitfield access);
    GL_APICALL GLboolean GL_APIENTRY glUnmapNamedBuffer(GLuint buffer);
    GL_APICALL void GL_APIENTRY glFlushMappedNamedBufferRange(GLuint buffer, GLintptr offset, GLsizeiptr length);
    GL_APICALL void GL_APIENTRY glCreateRenderbuffers(GLsizei n, GLuint* renderbuffers);
    GL_APICALL void GL_APIENTRY glNamedRenderbufferStorage(GLuint renderbuffer, GLenum internalformat, GLsizei width,
                                                           GLsizei height);
    GL_APICALL void GL_APIENTRY glNamedRenderbufferStorageMultisample(GLuint renderbuffer, GLsizei samples,
                                                                      GLenum internalformat, GLsizei width,
                                                                      GLsizei height);
}

// Every OpenGL ES function the device calls, as X(slot): the slot takes the
// type of the function of the same name. Extension variants of a function
// are stored into its slot when they are loaded (GLDispatchGLES.cpp).
#define ORVEX_GLES_CORE_ENTRY_POINTS(X)                                                                                \
    X(glActiveTexture)                                                                                                 \
    X(glAttachShader)                                                                                                  \
    X(glBindAttribLocation)                                                                                            \
    X(glBindBuffer)                                                                                                    \
    X(glBindFramebuffer)                                                                                               \
    X(glBindRenderbuffer)                                                                                              \
    X(glBindTexture)                                                                                                   \
    X(glBlendEquation)                                                                                                 \
    X(glBlendEquationSeparate)                                                                                         \
    X(glBlendFuncSeparate)                                                                                             \
    X(glBufferData)                                                                                                    \
    X(glBufferSubData)                                                                                                 \
    X(glCheckFramebufferStatus)                                                                                        \
    X(glClear)                                                                                                         \
    X(glClearColor)                                                                                                    \
    X(glClearDepthf)                                                                                                   \
    X(glClearStencil)                                                                                                  \
    X(glColorMask)                                                                                                     \
    X(glCompileShader)                                                                                                 \
    X(glCompressedTexImage2D)                                                                                          \
    X(glCompressedTexSubImage2D)                                                                                       \
    X(glCopyTexImage2D)                                                                                                \
    X(glCopyTexSubImage2D)                                                                                             \
    X(glCreateProgram)                                                                                                 \
    X(glCreateShader)                                                                                                  \
    X(glCullFace)                                                                                                      \
    X(glDeleteBuffers)                                                                                                 \
    X(glDeleteFramebuffers)                                                                                            \
    X(glDeleteProgram)                                                                                                 \
    X(glDeleteRenderbuffers)                                                                                           \
    X(glDeleteShader)                                                                                                  \
    X(glDeleteTextures)                                                                                                \
    X(glDepthFunc)                                                                                                     \
    X(glDepthMask)                                                                                                     \
    X(glDisable)                                                                                                       \
    X(glDisableVertexAttribArray)                                                                                      \
    X(glDrawArrays)                                                                                                    \
    X(glDrawElements)                                                                                                  \
    X(glIsEnabled)                                                                                                     \
    X(glEnable)                                                                                                        \
    X(glEnableVertexAttribArray)                                                                                       \
    X(glFinish)                                                                                                        \
    X(glFlush)                                                                                                         \
    X(glFramebufferRenderbuffer)                                                                                       \
    X(glFramebufferTexture2D)                                                                                          \
    X(glFrontFace)                                                                                                     \
    X(glGenBuffers)                                                                                                    \
    X(glGenerateMipmap)                                                                                                \
    X(glGenFramebuffers)                                                                                               \
    X(glGenRenderbuffers)                                                                                              \
    X(glGenTextures)                                                                                                   \
    X(glGetActiveAttrib)                                                                                               \
    X(glGetActiveUniform)                                                                                              \
    X(glGetAttribLocation)                                                                                             \
    X(glGetError)                                                                                                      \
    X(glGetFramebufferAttachmentParameteriv)                                                                           \
    X(glGetIntegerv)                                                                                                   \
    X(glGetProgramiv)                                                                                                  \
    X(glGetProgramInfoLog)                                                                                             \
    X(glValidateProgram)                                                                                               \
    X(glGetShaderiv)                                                                                                   \
    X(glGetShaderSource)                                                                                               \
    X(glGetShaderInfoLog)                                                                                              \
    X(glGetString)                                                                                                     \
    X(glGetTexParameteriv)                                                                                             \
    X(glGetUniformiv)                                                                                                  \
    X(glGetUniformLocation)                                                                                            \
    X(glGetVertexAttribfv)                                                                                             \
    X(glGetVertexAttribiv)                                                                                             \
    X(glGetVertexAttribPointerv)                                                                                       \
    X(glLinkProgram)                                                                                                   \
    X(glPixelStorei)                                                                                                   \
    X(glPolygonOffset)                                                                                                 \
    X(glReadPixels)                                                                                                    \
    X(glRenderbufferStorage)                                                                                           \
    X(glScissor)                                                                                                       \
    X(glShaderSource)                                                                                                  \
    X(glStencilFunc)                                                                                                   \
    X(glStencilFuncSeparate)                                                                                           \
    X(glStencilMask)                                                                                                   \
    X(glStencilOp)                                                                                                     \
    X(glStencilOpSeparate)                                                                                             \
    X(glTexImage2D)                                                                                                    \
    X(glTexParameterf)                                                                                                 \
    X(glTexParameteri)                                                                                                 \
    X(glTexParameteriv)                                                                                                \
    X(glTexSubImage2D)                                                                                                 \
    X(glUniform1fv)                                                                                                    \
    X(glUniform1i)                                                                                                     \
    X(glUniform1iv)                                                                                                    \
    X(glUniform2fv)                                                                                                    \
    X(glUniform2iv)                                                                                                    \
    X(glUniform3fv)                                                                                                    \
    X(glUniform3iv)                                                                                                    \
    X(glUniform4fv)                                                                                                    \
    X(glUniform4iv)                                                                                                    \
    X(glUniformMatrix3fv)                                                                                              \
    X(glUniformMatrix4fv)                                                                                              \
    X(glUseProgram)                                                                                                    \
    X(glVertexAttrib4f)                                                                                                \
    X(glVertexAttribPointer)                                                                                           \
    X(glViewport)                                                                                                      \
    X(glGenQueries)                                                                                                    \
    X(glDeleteQueries)                                                                                                 \
    X(glBeginQuery)                                                                                                    \
    X(glEndQuery)                                                                                                      \
    X(glGetQueryObjectuiv)                                                                                             \
    X(glBindVertexArray)                                                                                               \
    X(glDeleteVertexArrays)                                                                                            \
    X(glGenVertexArrays)                                                                                               \
    X(glBeginTransformFeedback)                                                                                        \
    X(glEndTransformFeedback)                                                                                          \
    X(glTransformFeedbackVaryings)                                                                                     \
    X(glBindTransformFeedback)                                                                                         \
    X(glDeleteTransformFeedbacks)                                                                                      \
    X(glGenTransformFeedbacks)                                                                                         \
    X(glTexImage3D)                                                                                                    \
    X(glTexSubImage3D)                                                                                                 \
    X(glTexStorage2D)                                                                                                  \
    X(glTexStorage3D)                                                                                                  \
    X(glBlitFramebuffer)                                                                                               \
    X(glRenderbufferStorageMultisample)                                                                                \
    X(glGetStringi)                                                                                                    \
    X(glGetIntegeri_v)                                                                                                 \
    X(glMapBufferRange)                                                                                                \
    X(glUnmapBuffer)                                                                                                   \
    X(glFlushMappedBufferRange)                                                                                        \
    X(glInvalidateFramebuffer)                                                                                         \
    X(glDrawArraysInstanced)                                                                                           \
    X(glDrawElementsInstanced)                                                                                         \
    X(glCopyBufferSubData)                                                                                             \
    X(glDrawBuffers)                                                                                                   \
    X(glReadBuffer)                                                                                                    \
    X(glBindBufferBase)                                                                                                \
    X(glGetActiveUniformsiv)                                                                                           \
    X(glGetUniformBlockIndex)                                                                                          \
    X(glGetActiveUniformBlockiv)                                                                                       \
    X(glGetActiveUniformBlockName)                                                                                     \
    X(glUniformBlockBinding)                                                                                           \
    X(glVertexAttribIPointer)                                                                                          \
    X(glGetProgramBinary)                                                                                              \
    X(glProgramBinary)                                                                                                 \
    X(glProgramParameteri)                                                                                             \
    X(glGenSamplers)                                                                                                   \
    X(glDeleteSamplers)                                                                                                \
    X(glBindSampler)                                                                                                   \
    X(glSamplerParameteri)                                                                                             \
    X(glGetInternalformativ)                                                                                           \
    X(glProgramUniform1fv)                                                                                             \
    X(glProgramUniform1iv)                                                                                             \
    X(glProgramUniform2fv)                                                                                             \
    X(glProgramUniform2iv)                                                                                             \
    X(glProgramUniform3fv)                                                                                             \
    X(glProgramUniform3iv)                                                                                             \
    X(glProgramUniform4fv)                                                                                             \
    X(glProgramUniform4iv)                                                                                             \
    X(glProgramUniformMatrix2fv)                                                                                       \
    X(glProgramUniformMatrix3fv)                                                                                       \
    X(glProgramUniformMatrix4fv)                                                                                       \
    X(glProgramUniformMatrix2x3fv)                                                                                     \
    X(glProgramUniformMatrix3x2fv)                                                                                     \
    X(glProgramUniformMatrix2x4fv)                                                                                     \
    X(glProgramUniformMatrix4x2fv)                                                                                     \
    X(glProgramUniformMatrix3x4fv)                                                                                     \
    X(glProgramUniformMatrix4x3fv)                                                                                     \
    X(glProgramUniform1uiv)                                                                                            \
    X(glProgramUniform2uiv)                                                                                            \
    X(glProgramUniform3uiv)                                                                                            \
    X(glProgramUniform4uiv)                                                                                            \
    X(glBindImageTexture)                                                                                              \
    X(glDispatchCompute)                                                                                               \
    X(glGetProgramInterfaceiv)                                                                                         \
    X(glGetProgramResourceName)                                                                                        \
    X(glGetProgramResourceiv)                                                                                          \
    X(glDrawArraysIndirect)                                                                                            \
    X(glMemoryBarrier)                                                                                                 \
    X(glTexStorage2DMultisample)

// Slots that only extension variants (or the later core versions) fill.
#define ORVEX_GLES_LATE_ENTRY_POINTS(X)                                                                                \
    X(glPatchParameteri)                                                                                               \
    X(glCheckNamedFramebufferStatus)                                                                                   \
    X(glGetNamedFramebufferAttachmentParameteriv)                                                                      \
    X(glCreateTextures)                                                                                                \
    X(glTextureStorage2D)                                                                                              \
    X(glTextureStorage3D)                                                                                              \
    X(glTextureParameteri)                                                                                             \
    X(glGenerateTextureMipmap)                                                                                         \
    X(glCreateBuffers)                                                                                                 \
    X(glNamedBufferData)                                                                                               \
    X(glNamedBufferSubData)                                                                                            \
    X(glMapNamedBufferRange)                                                                                           \
    X(glUnmapNamedBuffer)                                                                                              \
    X(glFlushMappedNamedBufferRange)                                                                                   \
    X(glCreateRenderbuffers)                                                                                           \
    X(glNamedRenderbufferStorage)                                                                                      \
    X(glNamedRenderbufferStorageMultisample)                                                                           \
    X(glDrawElementsBaseVertex)                                                                                        \
    X(glDrawElementsInstancedBaseVertex)                                                                               \
    X(glFramebufferTexture2DMultisampleEXT)                                                                            \
    X(glResolveMultisampleFramebufferAPPLE)                                                                            \
    X(glAlphaFuncQCOM)                                                                                                 \
    X(glDebugMessageControl)                                                                                           \
    X(glDebugMessageCallback)                                                                                          \
    X(glDebugMessageInsert)                                                                                            \
    X(glObjectLabel)                                                                                                   \
    X(glGetObjectLabel)                                                                                                \
    X(glPushDebugGroup)                                                                                                \
    X(glPopDebugGroup)                                                                                                 \
    X(glPushGroupMarkerEXT)                                                                                            \
    X(glPopGroupMarkerEXT)                                                                                             \
    X(glLabelObjectEXT)                                                                                                \
    X(glGetObjectLabelEXT)                                                                                             \
    X(glQueryCounterEXT)                                                                                               \
    X(glGetQueryObjectui64vEXT)                                                                                        \
    X(glMapBufferOES)                                                                                                  \
    X(glBlendBarrier)

#define ORVEX_GLES_ENTRY_POINTS(X) ORVEX_GLES_CORE_ENTRY_POINTS(X) ORVEX_GLES_LATE_ENTRY_POINTS(X)

// The table of entry points; a slot is null while its function is unknown.
struct GLEntryPointsGLES
{
#define ORVEX_GLES_DECLARE_SLOT(name) decltype(&::name) name = nullptr;
    ORVEX_GLES_ENTRY_POINTS(ORVEX_GLES_DECLARE_SLOT)
#undef ORVEX_GLES_DECLARE_SLOT
};
