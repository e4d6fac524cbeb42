/*
 * Builds and tears down the record that holds the Metal device's shared state. Construction
 * publishes the record through one global pointer, fills its descriptor class table from the
 * host's bundle and resets the two back-buffer records. Destruction ends any open encoding,
 * deletes the textures the record still owns and only then withdraws the pointer.
 */
#include "Runtime/GfxDevice/Metal/DeviceStateMetal.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/Metal/MetalHost.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <vector>

namespace
{
DeviceStateMetal* gDeviceState;

// Indexed by MetalDescriptorClass, so the order must match that enum entry for entry.
constexpr const char* kDescriptorClassNames[kMetalDescriptorClassCount] = {
    "MTLDepthStencilDescriptor",
    "MTLStencilDescriptor",
    "MTLRenderPipelineDescriptor",
    "MTLRenderPipelineColorAttachmentDescriptor",
    "MTLRenderPassDescriptor",
    "MTLRenderPassAttachmentDescriptor",
    "MTLRenderPassColorAttachmentDescriptor",
    "MTLRenderPassDepthAttachmentDescriptor",
    "MTLRenderPassStencilAttachmentDescriptor",
    "MTLSamplerDescriptor",
    "MTLVertexDescriptor",
    "MTLVertexAttributeDescriptor",
    "MTLVertexBufferLayoutDescriptor",
    "MTLTextureDescriptor",
};

void InitBackBufferRecord(RenderSurfaceMetal& record, bool color)
{
    record = RenderSurfaceMetal();
    record.samples = 1;
    record.color = color;
    record.backBuffer = true;
}
} // namespace

DeviceStateMetal::DeviceStateMetal(GfxDevice& gfxDevice, GpuKitDevice& gpu) : device(gfxDevice), metalDevice(&gpu)
{
    if (gDeviceState != nullptr)
        ErrorString("Metal: a second device state replaces the first; the host reaches only the newest");
    gDeviceState = this;
    LoadMetalDescriptorClasses(*this);
    InitBackBufferRecord(backBufferColor, true);
    InitBackBufferRecord(backBufferDepth, false);
}

DeviceStateMetal::~DeviceStateMetal()
{
    // Metal requires an encoder to be ended before it is released.
    if (encoder)
        encoder->EndEncoding();
    TextureIdMap& map = GetTextureIdMap();
    // The IDs are collected first, because deleting a texture erases its entry from the map being
    // walked.
    std::vector<GfxTextureID> owned;
    for (const auto& [id, value] : map)
    {
        if (textureEntries.Owns(reinterpret_cast<const void*>(value)))
            owned.push_back(id);
    }
    for (GfxTextureID id : owned)
        DeleteTextureMetal(*this, id);
    // A newer state may have taken the pointer over; it must then stay reachable.
    if (gDeviceState == this)
        gDeviceState = nullptr;
}

DeviceStateMetal* GetDeviceStateMetal()
{
    return gDeviceState;
}

void LoadMetalDescriptorClasses(DeviceStateMetal& state)
{
    const GpuKitBundle* bundle = GetMetalHost().GetMetalBundle();
    for (int i = 0; i < kMetalDescriptorClassCount; ++i)
        state.descriptorClasses[i] = bundle != nullptr ? bundle->ClassNamed(kDescriptorClassNames[i]) : nullptr;
}
