#pragma once

#include "Platform/Metal/GpuKitDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <optional>

struct DeviceStateMetal;
struct RenderSurfaceMetal;
using GfxTextureID = int32_t;

// The device's one program of its own: it copies a texture over a whole
// colour surface (the host shows the display's lower-resolution frame on its
// drawable with it). The program, the quad and the vertex layout are made
// once; the pipeline again only for a target of another pixel format.
class FinalBlitMetal
{
public:
    // Takes the target for the next draws; answers whether the program has
    // its vertex function (false when its source does not compile).
    bool Prepare(DeviceStateMetal& state, RenderSurfaceMetal& target);
    // Draws the texture over the whole target in a pass of its own, which
    // ends the open one.
    void Draw(DeviceStateMetal& state, GfxTextureID texture);

    GpuKitRenderPipelineState* GetPipeline() const { return m_Pipeline.Get(); }

private:
    void Load(DeviceStateMetal& state);
    void BuildPipeline(DeviceStateMetal& state, GpuKitPixelFormat format);

    bool m_Loaded = false;
    GpuKitRef<GpuKitFunction> m_VertexFunction;
    GpuKitRef<GpuKitFunction> m_FragmentFunction;
    GpuKitRef<GpuKitBuffer> m_Vertices;
    GpuKitRef<GpuKitBuffer> m_Indices;
    GpuKitRef<GpuKitVertexDescriptor> m_VertexDescriptor;
    GpuKitRef<GpuKitRenderPipelineState> m_Pipeline;
    // The pixel format the pipeline was built for, also when it was refused.
    std::optional<GpuKitPixelFormat> m_PipelineFormat;
    GpuKitRef<GpuKitTexture> m_Target;
};

// The host's entry points: nothing (false) while no Metal device exists.
bool PrepareFinalBlitMetal(RenderSurfaceBase* target);
void DrawFinalBlitMetal(GfxTextureID texture);
