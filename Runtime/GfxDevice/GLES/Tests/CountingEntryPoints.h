#pragma once

#include "Runtime/GfxDevice/GLES/GLDispatchGLES.h"

#include <type_traits>
#include <utility>

// An entry-point table whose every slot counts its calls before forwarding
// them to the real function: tests see how many GL calls an operation made,
// in total and per function.
inline int g_GLCallCount = 0;

template<auto Slot, class Function = std::remove_reference_t<decltype(std::declval<GLEntryPointsGLES&>().*Slot)>>
struct CountingSlot;

template<auto Slot, class Result, class... Args>
struct CountingSlot<Slot, Result (*)(Args...)>
{
    static inline Result (*real)(Args...) = nullptr;
    static inline int calls = 0;
    static Result Call(Args... args)
    {
        ++g_GLCallCount;
        ++calls;
        return real(args...);
    }
};

// The calls made to one function since the table was installed.
#define GL_CALLS(name) (CountingSlot<&GLEntryPointsGLES::name>::calls)

inline void InstallCountingEntryPoints(GLEntryPointsGLES& gl)
{
    g_GLCallCount = 0;
#define ORVEX_GLES_COUNT_SLOT(name)                                                                                    \
    CountingSlot<& GLEntryPointsGLES::name>::calls = 0;                                                                \
    if (gl.name)                                                                                                       \
    {                                                                                                                  \
        CountingSlot<& GLEntryPointsGLES::name>::real = gl.name;                                                       \
        gl.name = &CountingSlot<&GLEntryPointsGLES::name>::Call;                                                       \
    }
    ORVEX_GLES_ENTRY_POINTS(ORVEX_GLES_COUNT_SLOT)
#undef ORVEX_GLES_COUNT_SLOT
}
