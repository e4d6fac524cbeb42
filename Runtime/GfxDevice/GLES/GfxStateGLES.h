#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GLES/UniformBufferListGLES.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class GLDispatchGLES;
class GlslGpuProgramGLES;
class GpuProgramParameters;
struct DeviceBlendStateGLES;
struct DeviceDepthStateGLES;
struct DeviceStencilStateGLES;
struct DeviceRasterState;

// The OpenGL ES device's current state in engine terms: matrices, the bound
// program, the render-state objects last applied, viewport and scissor. The
// dispatch record below it caches the GL bindings themselves; the texture
// units and the compute-side records live there and in the compute state.
struct GfxStateGLES
{
    GLDispatchGLES* dispatch = nullptr;

    Matrix4x4f world;
    Matrix4x4f projection;
    mutable Matrix4x4f worldView;
    // Bit 0 world changed, bit 1 view changed, bit 2 projection changed.
    mutable uint32_t matrixDirty = 7;

    UniformBufferListGLES uniformBuffers;

    GlslGpuProgramGLES* program = nullptr;
    // The bound program's parameter record.
    const GpuProgramParameters* programParameters = nullptr;

    const DeviceDepthStateGLES* depth = nullptr;
    const DeviceStencilStateGLES* stencil = nullptr;
    const DeviceBlendStateGLES* blend = nullptr;
    const DeviceRasterState* raster = nullptr;

    // Made at initialisation: the state for targets without a depth buffer
    // and the one that writes no colour.
    const DeviceDepthStateGLES* noDepth = nullptr;
    const DeviceBlendStateGLES* noColorBlend = nullptr;

    RectInt viewport;
    RectInt scissor;
    bool scissorEnabled = false;
    int stencilRef = -1;

    bool negativeScale = false;
    bool sRGBWrite = false;
    // What GL_FRAMEBUFFER_SRGB was last set to; -1 unknown.
    int appliedSRGBWrite = -1;
};

// The state of the OpenGL ES device that initialised last; null before that
// and after it is destroyed.
GfxStateGLES* GetGfxStateGLES();
