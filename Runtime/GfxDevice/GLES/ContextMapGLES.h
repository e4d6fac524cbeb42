#pragma once

#include "Runtime/GfxDevice/GLES/FramebufferManagerGLES.h"

#include <cstdint>
#include <map>
#include <memory>

// What the device keeps per GL context: the context's framebuffers and the
// vertex array object its attribute state lives in (0 where the context has
// no vertex array objects).
struct ContextRecordGLES
{
    std::unique_ptr<FramebufferManagerGLES> framebuffers;
    GLuint defaultVertexArray = 0;
};

// The contexts the device has drawn into, by native-context key. The main
// context is the first one ever registered; key 1 stands for it.
struct ContextMapGLES
{
    static constexpr intptr_t kMainContextKey = 1;

    std::map<intptr_t, std::unique_ptr<ContextRecordGLES>> records;
    intptr_t currentKey = 0;
    ContextRecordGLES* current = nullptr;
    intptr_t mainKey = 0;
    ContextRecordGLES* main = nullptr;
};
