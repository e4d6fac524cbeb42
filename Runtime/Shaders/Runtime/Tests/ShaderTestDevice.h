#pragma once

#include "Runtime/GfxDevice/GfxDeviceCreation.h"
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
        explicit Program(bool supported) : m_Supported(supported) {}
        bool IsSupported() const override { return m_Supported; }

    private:
        bool m_Supported;
    };

    explicit ShaderTestDevice(GfxRendererType renderer = kGfxRendererNull)
    {
        m_RendererType = renderer;
        SetGfxDevice(this);
    }
    ~ShaderTestDevice() override { SetGfxDevice(nullptr); }

    GpuProgram* CreateGpuProgram(const char* source, CreateGpuProgramOutput&) override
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
};
