#pragma once

#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include <string>

// The null device with programs: a program text holding "BROKEN" compiles to
// a program the device cannot run. Records what passes bind and installs
// itself for its lifetime.
class ShaderTestDevice : public NullGfxDevice
{
public:
    class Program : public GpuProgram
    {
    public:
        explicit Program(bool supported) { m_NotSupported = !supported; }
        void ApplyGpuProgram(const GpuProgramParameters&, const GpuProgramConstantData&) override {}
    };

    // An OpenGL ES renderer reports the GL level of its API in the
    // capabilities, as the back end's detection would.
    explicit ShaderTestDevice(GfxRendererType renderer = kGfxRendererNull)
        : m_SavedLevel(GetGraphicsCaps().gles.glLevel)
    {
        m_RendererType = renderer;
        if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x)
            GetGraphicsCaps().gles.glLevel = renderer == kGfxRendererOpenGLES20 ? 1 : 2;
        SetGfxDevice(this);
    }
    ~ShaderTestDevice() override
    {
        SetGfxDevice(nullptr);
        GetGraphicsCaps().gles.glLevel = m_SavedLevel;
    }

    GpuProgram* CreateGpuProgram(const char* source, GpuProgramCreationOutput&) override
    {
        ++createdPrograms;
        return new Program(std::string(source).find("BROKEN") == std::string::npos);
    }
    void SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const[kShaderTypeCount],
                              const Lumacode::PropertySheet*) override
    {
        boundVertex = programs[kShaderVertex];
        ++setShadersCalls;
    }
    void SetBlendState(const DeviceBlendState* state) override { blend = state; }
    void SetDepthState(const DeviceDepthState* state) override { depth = state; }
    void SetRasterState(const DeviceRasterState* state) override { raster = state; }
    void SetStencilState(const DeviceStencilState* state, int ref) override
    {
        stencil = state;
        stencilRef = ref;
    }

    int createdPrograms = 0;
    int setShadersCalls = 0;
    const GpuProgram* boundVertex = nullptr;
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
    int stencilRef = -1;

private:
    int32_t m_SavedLevel;
};
