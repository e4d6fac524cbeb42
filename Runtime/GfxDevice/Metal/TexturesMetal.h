#pragma once

#include "Platform/Metal/GpuKitDevice.h"
#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Metal/TextureEntryPoolMetal.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

struct DeviceStateMetal;

// Sampler states shared by every texture sampled alike, kept for the
// device's life.
using SamplerCacheMetal = std::map<std::array<uint8_t, sizeof(SamplerDescriptionMetal)>, GpuKitRef<GpuKitSamplerState>>;

// The pixel format a texture of the format gets (the sRGB one when asked
// for and there is one) and the format its pixels are converted to before
// upload (the format itself when none is needed); invalid for formats Metal
// has no pixel format for.
struct TexturePixelFormatMetal
{
    GpuKitPixelFormat pixelFormat = kGpuKitPixelInvalid;
    TextureFormat uploadFormat = 0;
};
TexturePixelFormatMetal GetTexturePixelFormatMetal(TextureFormat format, bool sRGB);
GpuKitPixelFormat GetRenderTexturePixelFormatMetal(RenderTextureFormat format, bool sRGB);

// Texture kinds of uploads.
enum TextureKindMetal
{
    kTextureKind2DMetal = 2,
    kTextureKind3DMetal = 3,
    kTextureKindCubeMetal = 4,
};

// Levels a texture of the upload format gets from a chain of mipCount
// levels: levels smaller than the format's smallest block are left out.
int GetUploadLevelCountMetal(TextureFormat uploadFormat, TextureKindMetal kind, int mipCount);

// Uploads a whole texture level by level (face i of a cube from data + i *
// faceStride), converting where the format table asks. A texture is made for
// an ID without one, or whose texture differs in kind, size, pixel format or
// level count. Levels the data does not fully hold are not uploaded.
void UploadTextureMetal(DeviceStateMetal& state, GfxTextureID textureID, TextureKindMetal kind, TextureFormat format,
                        const uint8_t* data, size_t dataSize, size_t faceStride, int width, int height, int depth,
                        int mipCount, int colorSpace);
// Writes a rectangle of one level of the ID's texture; nothing for an unknown
// ID, data that does not hold the rectangle, or a format whose pixels differ
// in size from the texture's.
void UploadTextureSubData2DMetal(DeviceStateMetal& state, GfxTextureID textureID, const uint8_t* data, size_t dataSize,
                                 int mipLevel, int x, int y, int width, int height, TextureFormat format,
                                 int colorSpace);

// The ID's entry, null when it has none.
TextureEntryMetal* FindTextureEntryMetal(DeviceStateMetal& state, GfxTextureID textureID);
// Sets (retaining) the ID's texture, making an entry when it has none.
void RegisterMetalTexture(DeviceStateMetal& state, GfxTextureID textureID, GpuKitTexture* texture);
// The host's mapping of its own textures.
void RegisterHostTextureMetal(GfxTextureID textureID, GpuKitTexture* texture);
// Both release the ID's texture, give its entry back and erase the ID; an
// unknown ID is only erased.
void UnregisterMetalTexture(DeviceStateMetal& state, GfxTextureID textureID);
void DeleteTextureMetal(DeviceStateMetal& state, GfxTextureID textureID);
GpuKitTexture* GetMetalTexture(DeviceStateMetal& state, GfxTextureID textureID);
// Stores how the ID's texture is sampled; an unknown ID is ignored. Filter
// modes above 2 sample trilinearly, wrap modes above 1 clamp.
void SetTextureSamplingMetal(DeviceStateMetal& state, GfxTextureID textureID, int filter, int wrap, int anisotropy,
                             bool hasMipmaps);
void SetTextureLabelMetal(DeviceStateMetal& state, GfxTextureID textureID, const char* label);

GpuKitSamplerState* GetSamplerStateMetal(DeviceStateMetal& state, const SamplerDescriptionMetal& description);
// Binds the ID's texture and its sampler state on the open pass (stage 1
// vertex, 2 fragment, others nothing); false when the ID is unknown.
bool BindTextureMetal(DeviceStateMetal& state, ShaderType stage, int textureIndex, int samplerIndex,
                      GfxTextureID textureID);
// Binds each texture whose ID differs from the one bound to its stage and
// unit, and records the IDs that bound.
void SetTexturesMetal(DeviceStateMetal& state, ShaderType stage, int count, const GfxTextureBinding* bindings);
