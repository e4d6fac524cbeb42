#pragma once

#include "Platform/Metal/GpuKitDevice.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Metal/BuffersMetal.h"
#include "Runtime/GfxDevice/Metal/ConstBufferRingMetal.h"
#include "Runtime/GfxDevice/Metal/FinalBlitMetal.h"
#include "Runtime/GfxDevice/Metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/Metal/StateObjectsMetal.h"
#include "Runtime/GfxDevice/Metal/TextureEntryPoolMetal.h"
#include "Runtime/GfxDevice/Metal/TexturesMetal.h"

#include <atomic>
#include <deque>
#include <memory>

// The framework classes every Metal descriptor is made from, in the order
// they are looked up.
enum MetalDescriptorClass
{
    kDepthStencilDescriptorClass,
    kStencilDescriptorClass,
    kRenderPipelineDescriptorClass,
    kRenderPipelineColorAttachmentDescriptorClass,
    kRenderPassDescriptorClass,
    kRenderPassAttachmentDescriptorClass,
    kRenderPassColorAttachmentDescriptorClass,
    kRenderPassDepthAttachmentDescriptorClass,
    kRenderPassStencilAttachmentDescriptorClass,
    kSamplerDescriptorClass,
    kVertexDescriptorClass,
    kVertexAttributeDescriptorClass,
    kVertexBufferLayoutDescriptorClass,
    kTextureDescriptorClass,
    kMetalDescriptorClassCount,
};

// Whether a render pass runs on the current target: it begins lazily, at
// the first draw or clear after the target was set.
enum PassStateMetal
{
    kPassPendingMetal = 0,
    kPassEncodingMetal = 1,
    kPassEndedMetal = 2,
};

constexpr int kTextureUnitsMetal = 32;

// What the Metal device keeps for its frames, passes, surfaces, textures,
// buffers, state objects and constants. One exists at a time, made with the
// device it belongs to; the host's entry points reach it through
// GetDeviceStateMetal.
struct DeviceStateMetal
{
    // Loads the descriptor classes from the host's bundle and sets up the
    // two back-buffer records (samples 1, both back buffer, one colour).
    DeviceStateMetal(GfxDevice& device, GpuKitDevice& metalDevice);
    // Releases every texture the texture-ID map still holds for it and
    // erases those IDs.
    ~DeviceStateMetal();
    DeviceStateMetal(const DeviceStateMetal&) = delete;
    DeviceStateMetal& operator=(const DeviceStateMetal&) = delete;

    // A new descriptor of the class; null when the host's bundle lacks it.
    template<class T>
    GpuKitRef<T> NewDescriptor(MetalDescriptorClass descriptorClass) const
    {
        return GpuKitNew<T>(descriptorClasses[descriptorClass]);
    }

    GfxDevice& device;
    GpuKitRef<GpuKitDevice> metalDevice;
    GpuKitRef<GpuKitCommandQueue> commandQueue;
    GpuKitRef<GpuKitCommandBuffer> commandBuffer;
    GpuKitRef<GpuKitRenderCommandEncoder> encoder;
    std::atomic<int> frameCounter{0};
    // Written by completion handlers, which may run after the state is gone.
    std::shared_ptr<std::atomic<int>> lastCompletedFrame = std::make_shared<std::atomic<int>>(0);
    // Command buffers the host took for committing, with their frame, until
    // they are seen complete.
    std::deque<std::pair<int, GpuKitRef<GpuKitCommandBuffer>>> framesInFlight;
    const GpuKitClass* descriptorClasses[kMetalDescriptorClassCount] = {};
    RenderTargetSetup currentTarget;
    // In Metal's top-left convention.
    RectInt viewport;
    RectInt scissor;
    PassStateMetal passState = kPassPendingMetal;
    RenderSurfaceMetal backBufferColor;
    RenderSurfaceMetal backBufferDepth;
    // The frame for which BeginFrameMetal last took the host's surfaces.
    int lastFrameSeen = -1;
    TextureEntryPoolMetal textureEntries;
    SamplerCacheMetal samplers;
    // The texture ID last bound to each stage and unit.
    GfxTextureID boundTextures[kShaderTypeCount][kTextureUnitsMetal] = {};
    ConstBufferRingMetal constantBuffers;
    // Before the declarations, which take their pipelines along when they go.
    StateObjectsMetal stateObjects;
    VertexDeclarationCacheMetal vertexDeclarations{stateObjects};
    // Made on the host's first final blit.
    std::unique_ptr<FinalBlitMetal> finalBlit;
};

// Null while no Metal device exists.
DeviceStateMetal* GetDeviceStateMetal();

// Looks the descriptor classes up in the host's framework bundle.
void LoadMetalDescriptorClasses(DeviceStateMetal& state);
