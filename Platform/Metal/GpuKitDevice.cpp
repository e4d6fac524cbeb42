#include "Platform/Metal/GpuKitDevice.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

namespace
{
GpuKitRef<GpuKitTexture> RefuseTexture(const char* problem)
{
    ErrorString(Format("GPU kit: making a texture refused: %s", problem).c_str());
    return nullptr;
}

// What the device cannot make a texture of; null when it can.
const char* CheckTexture(const GpuKitTextureProperties& p)
{
    const GpuKitPixelLayout& layout = GetGpuKitPixelLayout(p.pixelFormat);
    if (!IsValidGpuKitPixelFormat(p.pixelFormat))
        return "invalid pixel format";
    const uint32_t largest = p.textureType == kGpuKitTexture3D ? kGpuKitMax3DTextureSize : kGpuKitMaxTextureSize;
    if (p.width == 0 || p.height == 0 || p.depth == 0 || p.width > largest || p.height > largest || p.depth > largest)
        return "size out of range";
    if (p.arrayLength != 1)
        return "texture arrays are not made";
    if (p.textureType != kGpuKitTexture3D && p.depth != 1)
        return "only volume textures have depth";
    // A full mip chain takes at most a third more than its first level.
    const uint64_t firstLevelBytes = uint64_t(GetGpuKitImageBytes(p.pixelFormat, p.width, p.height)) * p.depth;
    if (firstLevelBytes * (p.textureType == kGpuKitTextureCube ? 6 : 1) > kGpuKitMaxTextureBytes * 3 / 4)
        return "the texture needs more memory than the device gives one texture";
    const uint32_t chainLength = std::bit_width(std::max({p.width, p.height, p.depth}));
    if (p.mipmapLevelCount == 0 || p.mipmapLevelCount > chainLength)
        return "more mipmap levels than the size has";
    switch (p.textureType)
    {
    case kGpuKitTexture2D:
    case kGpuKitTexture3D:
        if (p.sampleCount != 1)
            return "only 2D multisample textures take samples";
        return nullptr;
    case kGpuKitTextureCube:
        if (p.sampleCount != 1)
            return "only 2D multisample textures take samples";
        return p.width == p.height ? nullptr : "cube faces are square";
    case kGpuKitTexture2DMultisample:
        if (p.sampleCount != 2 && p.sampleCount != 4)
            return "sample counts are 2 or 4";
        if (p.mipmapLevelCount != 1)
            return "multisampled textures have one level";
        return layout.renderable ? nullptr : "multisampled textures are render targets";
    default: return "unknown texture type";
    }
}

template<class T>
GpuKitObject* NewDescriptor()
{
    return new T();
}

// The framework's classes of the descriptors the kit has.
constexpr GpuKitClass kClasses[] = {
    {"MTLRenderPassDescriptor", &NewDescriptor<GpuKitRenderPassDescriptor>},
    {"MTLRenderPassAttachmentDescriptor", &NewDescriptor<GpuKitRenderPassAttachmentDescriptor>},
    {"MTLRenderPassColorAttachmentDescriptor", &NewDescriptor<GpuKitRenderPassColorAttachmentDescriptor>},
    {"MTLRenderPassDepthAttachmentDescriptor", &NewDescriptor<GpuKitRenderPassDepthAttachmentDescriptor>},
    {"MTLRenderPassStencilAttachmentDescriptor", &NewDescriptor<GpuKitRenderPassStencilAttachmentDescriptor>},
    {"MTLSamplerDescriptor", &NewDescriptor<GpuKitSamplerDescriptor>},
    {"MTLTextureDescriptor", &NewDescriptor<GpuKitTextureDescriptor>},
};
} // namespace

GpuKitDevice::GpuKitDevice(std::string name) : m_Name(std::move(name)) {}

GpuKitRef<GpuKitCommandQueue> GpuKitDevice::NewCommandQueue()
{
    return GpuKitMake<GpuKitCommandQueue>(*this);
}

GpuKitRef<GpuKitBuffer> GpuKitDevice::NewBuffer(size_t length, uint32_t options)
{
    return NewBuffer(nullptr, length, options);
}

GpuKitRef<GpuKitBuffer> GpuKitDevice::NewBuffer(const void* bytes, size_t length, uint32_t)
{
    if (length == 0 || length > kGpuKitMaxBufferLength)
        return nullptr;
    return GpuKitMake<GpuKitBuffer>(*this, bytes, length);
}

GpuKitRef<GpuKitTexture> GpuKitDevice::NewTexture(const GpuKitTextureDescriptor& descriptor)
{
    if (const char* problem = CheckTexture(descriptor))
        return RefuseTexture(problem);
    return GpuKitMake<GpuKitTexture>(*this, descriptor);
}

GpuKitRef<GpuKitSamplerState> GpuKitDevice::NewSamplerState(const GpuKitSamplerDescriptor& descriptor)
{
    return GpuKitMake<GpuKitSamplerState>(*this, descriptor);
}

GpuKitRef<GpuKitDevice> GpuKitCreateSystemDefaultDevice()
{
    return GpuKitMake<GpuKitDevice>("Orvex GPU kit (in memory)");
}

const GpuKitClass* GpuKitBundle::ClassNamed(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const GpuKitClass& objectClass : kClasses)
    {
        if (std::strcmp(objectClass.GetName(), name) == 0)
            return &objectClass;
    }
    return nullptr;
}

const GpuKitBundle& GpuKitLoadFrameworkBundle()
{
    static const GpuKitBundle bundle;
    return bundle;
}
