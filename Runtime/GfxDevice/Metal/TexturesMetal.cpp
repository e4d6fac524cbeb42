/*
 * Creates, fills, labels and binds Metal textures for the device's texture IDs. An upload maps the
 * given format to a pixel format and an upload format, gets or remakes the ID's texture, and
 * copies the images in, converting them through a scratch buffer when the given and upload formats
 * differ. The shared texture-ID map points an ID at an entry from the state's pool, which holds
 * the texture and its sampling settings, so a texture must be registered before it can be given
 * sampling or bound. Sampler states are cached in the state by those settings.
 */
#include "Runtime/GfxDevice/Metal/TexturesMetal.h"

#include "Runtime/Core/Image/Image.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GfxDevice/Metal/DeviceStateMetal.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace
{
GpuKitPixelFormat Pick(bool sRGB, GpuKitPixelFormat linear, GpuKitPixelFormat srgb)
{
    return sRGB ? srgb : linear;
}

// Sizes whose level byte counts fit the 32-bit sizes of the texture-format
// helpers (no format takes more than 16 bytes a pixel).
bool IsUploadableSize(int width, int height, int depth)
{
    return width > 0 && height > 0 && depth > 0 &&
           uint64_t(width) * uint64_t(height) * uint64_t(depth) * 16 <= uint64_t(INT32_MAX);
}

GpuKitTextureType TextureTypeOf(TextureKindMetal kind)
{
    switch (kind)
    {
    case kTextureKind3DMetal: return kGpuKitTexture3D;
    case kTextureKindCubeMetal: return kGpuKitTextureCube;
    default: return kGpuKitTexture2D;
    }
}

bool SameProperties(const GpuKitTextureProperties& a, const GpuKitTextureProperties& b)
{
    return a.textureType == b.textureType && a.pixelFormat == b.pixelFormat && a.width == b.width &&
           a.height == b.height && a.depth == b.depth && a.mipmapLevelCount == b.mipmapLevelCount &&
           a.sampleCount == b.sampleCount;
}

// The ID's texture when it has these properties; otherwise a new one mapped
// to the ID (or, when none can be made, the ID unmapped).
GpuKitTexture* TextureForUpload(DeviceStateMetal& state, GfxTextureID textureID,
                                const GpuKitTextureProperties& properties)
{
    GpuKitTexture* existing = GetMetalTexture(state, textureID);
    if (existing != nullptr && SameProperties(existing->GetProperties(), properties))
        return existing;
    GpuKitRef<GpuKitTextureDescriptor> descriptor =
        state.NewDescriptor<GpuKitTextureDescriptor>(kTextureDescriptorClass);
    GpuKitRef<GpuKitTexture> texture;
    if (descriptor)
    {
        static_cast<GpuKitTextureProperties&>(*descriptor) = properties;
        texture = state.metalDevice->NewTexture(*descriptor);
    }
    if (!texture)
    {
        // Covers a missing descriptor as well as a failed texture. Unmapping keeps a texture of
        // the old size or format from being used as if the upload had worked; the ID's sampling
        // settings go with it.
        UnregisterMetalTexture(state, textureID);
        return nullptr;
    }
    RegisterMetalTexture(state, textureID, texture.Get());
    return texture.Get();
}

// One image of the given format converted into the scratch buffer.
void ConvertImage(TextureFormat from, TextureFormat to, int width, int height, const uint8_t* source,
                  uint8_t* destination)
{
    const ImageView in(width, height, GetRowBytesFromWidthAndFormat(width, from), from, const_cast<uint8_t*>(source));
    const ImageView out(width, height, GetRowBytesFromWidthAndFormat(width, to), to, destination);
    out.BlitImage(in, kImageBlitCopy);
}

// The map's empty and erased markers are no texture's ID.
bool IsMappableID(const TextureIdMap& map, GfxTextureID textureID)
{
    return textureID != map.GetEmptyKey() && textureID != map.GetDeletedKey();
}

// Compares how many bytes make up which block of pixels, not what the bytes mean. The linear and
// sRGB forms of one format therefore match, and a sub-upload need not repeat the texture's color
// space.
bool SameLayout(GpuKitPixelFormat a, GpuKitPixelFormat b)
{
    const GpuKitPixelLayout& x = GetGpuKitPixelLayout(a);
    const GpuKitPixelLayout& y = GetGpuKitPixelLayout(b);
    return x.bytesPerBlock == y.bytesPerBlock && x.blockWidth == y.blockWidth && x.blockHeight == y.blockHeight &&
           x.minimumBlocks == y.minimumBlocks;
}
} // namespace

// Returns the pixel format for the texture and the format its pixels must have when uploaded;
// callers convert when the second differs from the format passed in. The sRGB flag matters just
// for formats that go through Pick and is ignored for the rest.
TexturePixelFormatMetal GetTexturePixelFormatMetal(TextureFormat format, bool sRGB)
{
    switch (format)
    {
    case 1: return {kGpuKitPixelA8Unorm, format};
    case 2:
    case 13: return {kGpuKitPixelABGR4Unorm, kTexFormatRGBA4444};
    // These share one four-byte texture format. RGB24, for example, gains an alpha byte: (1, 2, 3)
    // is uploaded as (1, 2, 3, 255).
    case 3:
    case 4:
    case 5:
    case 8: return {Pick(sRGB, kGpuKitPixelRGBA8Unorm, kGpuKitPixelRGBA8UnormSRGB), kTexFormatRGBA32};
    case 6:
    case 20: return {kGpuKitPixelRGBA32Float, format};
    case 7: return {kGpuKitPixelB5G6R5Unorm, format};
    case 9: return {kGpuKitPixelR16Unorm, format};
    case 14: return {Pick(sRGB, kGpuKitPixelBGRA8Unorm, kGpuKitPixelBGRA8UnormSRGB), format};
    case 15: return {kGpuKitPixelR16Float, format};
    case 16: return {kGpuKitPixelRG16Float, format};
    case 17: return {kGpuKitPixelRGBA16Float, format};
    case 18: return {kGpuKitPixelR32Float, format};
    case 19: return {kGpuKitPixelRG32Float, format};
    case 30: return {Pick(sRGB, kGpuKitPixelPVRTCRGB2, kGpuKitPixelPVRTCRGB2SRGB), format};
    case 31: return {Pick(sRGB, kGpuKitPixelPVRTCRGBA2, kGpuKitPixelPVRTCRGBA2SRGB), format};
    case 32: return {Pick(sRGB, kGpuKitPixelPVRTCRGB4, kGpuKitPixelPVRTCRGB4SRGB), format};
    case 33: return {Pick(sRGB, kGpuKitPixelPVRTCRGBA4, kGpuKitPixelPVRTCRGBA4SRGB), format};
    case 41: return {kGpuKitPixelEACR11Unorm, format};
    case 42: return {kGpuKitPixelEACR11Snorm, format};
    case 43: return {kGpuKitPixelEACRG11Unorm, format};
    case 44: return {kGpuKitPixelEACRG11Snorm, format};
    case 45: return {Pick(sRGB, kGpuKitPixelETC2RGB8, kGpuKitPixelETC2RGB8SRGB), format};
    case 46: return {Pick(sRGB, kGpuKitPixelETC2RGB8A1, kGpuKitPixelETC2RGB8A1SRGB), format};
    case 47: return {Pick(sRGB, kGpuKitPixelEACRGBA8, kGpuKitPixelEACRGBA8SRGB), format};
    default: return {kGpuKitPixelInvalid, format};
    }
}

// Render-texture formats have their own numbering: 9 is RG11B10Float here but R16Unorm for a
// texture.
GpuKitPixelFormat GetRenderTexturePixelFormatMetal(RenderTextureFormat format, bool sRGB)
{
    switch (format)
    {
    case 0:
    case 20: return Pick(sRGB, kGpuKitPixelBGRA8Unorm, kGpuKitPixelBGRA8UnormSRGB);
    case 2: return kGpuKitPixelRGBA16Float;
    case 4: return kGpuKitPixelB5G6R5Unorm;
    case 5: return kGpuKitPixelABGR4Unorm;
    case 6: return kGpuKitPixelA1BGR5Unorm;
    case 7: return Pick(sRGB, kGpuKitPixelRGBA8Unorm, kGpuKitPixelRGBA8UnormSRGB);
    case 8: return kGpuKitPixelRGB10A2Unorm;
    case 9: return kGpuKitPixelRG11B10Float;
    case 11: return kGpuKitPixelRGBA32Float;
    case 12: return kGpuKitPixelRG32Float;
    case 13: return kGpuKitPixelRG16Float;
    case 14: return kGpuKitPixelR32Float;
    case 15: return kGpuKitPixelR16Float;
    case 16: return Pick(sRGB, kGpuKitPixelR8Unorm, kGpuKitPixelR8UnormSRGB);
    case 17: return kGpuKitPixelRGBA32Uint;
    case 18: return kGpuKitPixelRG32Uint;
    case 19: return kGpuKitPixelR32Uint;
    default: return kGpuKitPixelInvalid;
    }
}

// Leaves out the small end of a mip chain, where a level would be smaller than the compression
// scheme's smallest image. The result comes from the number of levels alone, without the texture's
// size.
int GetUploadLevelCountMetal(TextureFormat uploadFormat, TextureKindMetal kind, int mipCount)
{
    const bool pvrtc4 = uploadFormat == 32 || uploadFormat == 33;
    const bool pvrtc2 = uploadFormat == 30 || uploadFormat == 31;
    const bool blocks4 = (uploadFormat >= 10 && uploadFormat <= 12) ||
                         (uploadFormat >= 34 && uploadFormat <= 47 && !(uploadFormat >= 37 && uploadFormat <= 40));
    // The order matters: PVRTC at 4 bits needs 16 pixels on a cube but 8 elsewhere, so the cube
    // case has to be tried first.
    const unsigned block = (kind == kTextureKindCubeMetal && pvrtc4) || pvrtc2 ? 16 : pvrtc4 ? 8 : blocks4 ? 4 : 1;
    // Counts the sizes below the block's: 16 has a bit width of 5, which stands for 4 smaller
    // levels (8, 4, 2 and 1). A chain of 4 levels or fewer still gets one.
    const int smallerLevels = std::bit_width(block) - 1;
    return mipCount > smallerLevels ? mipCount - smallerLevels : 1;
}

// Expects the data as faces faceStride bytes apart, each holding its levels from the largest down,
// and a 3D level as its slices one after another. Null data, no levels or a size out of range
// leaves the ID as it was. Data that ends early still leaves a texture, filled with the levels
// that fit.
void UploadTextureMetal(DeviceStateMetal& state, GfxTextureID textureID, TextureKindMetal kind, TextureFormat format,
                        const uint8_t* data, size_t dataSize, size_t faceStride, int width, int height, int depth,
                        int mipCount, int colorSpace)
{
    if (data == nullptr || mipCount <= 0)
        return;
    if (!IsUploadableSize(width, height, depth))
    {
        ErrorString("Texture upload: the texture size is out of range; nothing is uploaded");
        return;
    }
    const TexturePixelFormatMetal mapping = GetTexturePixelFormatMetal(format, colorSpace == 1);
    const TextureFormat uploadFormat = mapping.uploadFormat;
    GpuKitTextureProperties properties;
    properties.textureType = TextureTypeOf(kind);
    properties.pixelFormat = mapping.pixelFormat;
    properties.width = uint32_t(width);
    properties.height = uint32_t(height);
    properties.depth = kind == kTextureKind3DMetal ? uint32_t(depth) : 1;
    // Cut to the full chain first, so the levels left out below are counted from its real end: a 4
    // x 4 texture has at most 3 levels, whatever the caller says.
    mipCount = std::min(mipCount, ComputeMipLevelCount(width, height, int(properties.depth)));
    properties.mipmapLevelCount = uint32_t(GetUploadLevelCountMetal(uploadFormat, kind, mipCount));
    GpuKitTexture* texture = TextureForUpload(state, textureID, properties);
    if (texture == nullptr)
        return;

    const bool convert = uploadFormat != format;
    const bool pvrtc = format >= 30 && format <= 33;
    // Sized for one slice of level 0, the largest image converted, and reused for the smaller
    // ones.
    std::vector<uint8_t> scratch(convert ? size_t(ComputeTextureLevelSize(width, height, uploadFormat)) : 0);
    const int faces = kind == kTextureKindCubeMetal ? 6 : 1;
    for (int face = 0; face < faces; ++face)
    {
        // Without this check the subtraction below would wrap around to a huge size. A face that
        // starts exactly at the end passes it, has nothing remaining and is reported as cut short.
        if (face * faceStride > dataSize)
            break;
        const uint8_t* source = data + face * faceStride;
        size_t remaining = dataSize - face * faceStride;
        bool complete = true;
        for (uint32_t level = 0; complete && level < properties.mipmapLevelCount; ++level)
        {
            const GpuKitSize size = texture->GetLevelSize(level);
            const size_t sourceBytes = size_t(ComputeTextureLevelSize(int(size.width), int(size.height), format));
            const size_t rowBytes = GetGpuKitRowBytes(mapping.pixelFormat, size.width);
            const size_t imageBytes = GetGpuKitImageBytes(mapping.pixelFormat, size.width, size.height);
            // What one image reads: the image of the given format, or what
            // the texture takes of it when it is not converted.
            const size_t readBytes = convert ? sourceBytes : std::max(sourceBytes, imageBytes);
            for (uint32_t slice = 0; slice < size.depth; ++slice)
            {
                if (readBytes > remaining)
                {
                    ErrorString("Texture upload: the data ends before the mip level it describes; the level is "
                                "skipped");
                    // Ends this face, since its later levels would lie even further past the end.
                    // The next face starts at its own offset and is tried on its own.
                    complete = false;
                    break;
                }
                const uint8_t* pixels = source;
                if (convert)
                {
                    ConvertImage(format, uploadFormat, int(size.width), int(size.height), source, scratch.data());
                    pixels = scratch.data();
                }
                // A 3D slice goes into the region's z, a cube face into the slice argument. Metal
                // takes zero row and image sizes for PVRTC data, which has no plain rows.
                texture->ReplaceRegion({{0, 0, slice}, {size.width, size.height, 1}}, level, uint32_t(face), pixels,
                                       pvrtc ? 0 : rowBytes, pvrtc ? 0 : imageBytes);
                // Moves on by the size in the given format, not by what was written: a 2 x 2 RGB24
                // image reads 12 bytes and writes 16.
                source += sourceBytes;
                remaining -= sourceBytes;
            }
        }
    }
}

// Overwrites a rectangle of one level in a texture that already exists; it creates nothing. An
// unknown ID, null data, a negative position or level, or an unusable size is ignored without a
// message.
void UploadTextureSubData2DMetal(DeviceStateMetal& state, GfxTextureID textureID, const uint8_t* data, size_t dataSize,
                                 int mipLevel, int x, int y, int width, int height, TextureFormat format,
                                 int colorSpace)
{
    GpuKitTexture* texture = GetMetalTexture(state, textureID);
    if (texture == nullptr || data == nullptr || x < 0 || y < 0 || mipLevel < 0 || !IsUploadableSize(width, height, 1))
        return;
    const TexturePixelFormatMetal mapping = GetTexturePixelFormatMetal(format, colorSpace == 1);
    const GpuKitPixelFormat pixelFormat = texture->GetPixelFormat();
    if (mapping.pixelFormat == kGpuKitPixelInvalid || !SameLayout(mapping.pixelFormat, pixelFormat))
    {
        ErrorString(
            Format("Texture upload: pixels of format %d do not fit the texture; the rectangle is skipped", format)
                .c_str());
        return;
    }
    const size_t sourceBytes = size_t(ComputeTextureLevelSize(width, height, format));
    const size_t rowBytes = GetGpuKitRowBytes(pixelFormat, uint32_t(width));
    const bool convert = mapping.uploadFormat != format;
    const size_t readBytes =
        convert ? sourceBytes
                : std::max(sourceBytes, GetGpuKitImageBytes(pixelFormat, uint32_t(width), uint32_t(height)));
    if (readBytes > dataSize)
    {
        ErrorString("Texture upload: the data does not hold the rectangle; it is skipped");
        return;
    }
    std::vector<uint8_t> scratch;
    const uint8_t* pixels = data;
    if (convert)
    {
        scratch.resize(size_t(ComputeTextureLevelSize(width, height, mapping.uploadFormat)));
        ConvertImage(format, mapping.uploadFormat, width, height, data, scratch.data());
        pixels = scratch.data();
    }
    // Whether the rectangle lies inside the level is left to ReplaceRegion, as it is not compared
    // with the level's size here.
    texture->ReplaceRegion({{uint32_t(x), uint32_t(y), 0}, {uint32_t(width), uint32_t(height), 1}}, uint32_t(mipLevel),
                           pixels, rowBytes);
}

TextureEntryMetal* FindTextureEntryMetal(DeviceStateMetal&, GfxTextureID textureID)
{
    TextureIdMap& map = GetTextureIdMap();
    if (!IsMappableID(map, textureID))
        return nullptr;
    const auto found = map.Find(textureID);
    return found != map.end() ? reinterpret_cast<TextureEntryMetal*>(found->second) : nullptr;
}

void RegisterMetalTexture(DeviceStateMetal& state, GfxTextureID textureID, GpuKitTexture* texture)
{
    if (!IsMappableID(GetTextureIdMap(), textureID))
        return;
    TextureEntryMetal* entry = FindTextureEntryMetal(state, textureID);
    if (entry == nullptr)
    {
        entry = state.textureEntries.Allocate();
        GetTextureIdMap().Insert(textureID, reinterpret_cast<intptr_t>(entry));
    }
    // The entry's own reference keeps the texture alive after the caller's goes. An ID that was
    // already mapped keeps its sampling settings.
    entry->texture = GpuKitRef<GpuKitTexture>(texture);
}

void RegisterHostTextureMetal(GfxTextureID textureID, GpuKitTexture* texture)
{
    if (DeviceStateMetal* state = GetDeviceStateMetal())
        RegisterMetalTexture(*state, textureID, texture);
}

void UnregisterMetalTexture(DeviceStateMetal& state, GfxTextureID textureID)
{
    // The entry is found through the map, so it has to be freed before the mapping is erased. An
    // unknown ID gives null, which Free ignores.
    state.textureEntries.Free(FindTextureEntryMetal(state, textureID));
    if (IsMappableID(GetTextureIdMap(), textureID))
        GetTextureIdMap().Erase(textureID);
}

void DeleteTextureMetal(DeviceStateMetal& state, GfxTextureID textureID)
{
    UnregisterMetalTexture(state, textureID);
}

GpuKitTexture* GetMetalTexture(DeviceStateMetal& state, GfxTextureID textureID)
{
    const TextureEntryMetal* entry = FindTextureEntryMetal(state, textureID);
    return entry != nullptr ? entry->texture.Get() : nullptr;
}

// Has no effect on an ID without an entry, so settings made before the first upload are not kept.
// Values are clamped to the range the sampler code expects: a filter of 5 becomes 2, a negative
// one 0.
void SetTextureSamplingMetal(DeviceStateMetal& state, GfxTextureID textureID, int filter, int wrap, int anisotropy,
                             bool hasMipmaps)
{
    TextureEntryMetal* entry = FindTextureEntryMetal(state, textureID);
    if (entry == nullptr)
        return;
    entry->sampling.filter = uint8_t(std::clamp(filter, 0, 2));
    entry->sampling.wrap = uint8_t(std::clamp(wrap, 0, 1));
    entry->sampling.anisotropy = uint8_t(std::clamp(anisotropy, 0, 255));
    entry->sampling.flags = hasMipmaps ? kSamplerHasMipmapsMetal : 0;
}

void SetTextureLabelMetal(DeviceStateMetal& state, GfxTextureID textureID, const char* label)
{
    if (GpuKitTexture* texture = GetMetalTexture(state, textureID))
        texture->SetLabel(label);
}

// Finds or makes the sampler shared by textures with equal sampling settings. The key is the
// description's 8 bytes, which include no padding, so equal settings give equal keys. A failure
// leaves an empty reference in the cache, and the next call tries again.
GpuKitSamplerState* GetSamplerStateMetal(DeviceStateMetal& state, const SamplerDescriptionMetal& description)
{
    GpuKitRef<GpuKitSamplerState>& cached =
        state.samplers[std::bit_cast<std::array<uint8_t, sizeof(SamplerDescriptionMetal)>>(description)];
    if (cached)
        return cached.Get();
    GpuKitRef<GpuKitSamplerDescriptor> descriptor =
        state.NewDescriptor<GpuKitSamplerDescriptor>(kSamplerDescriptorClass);
    if (!descriptor)
        return nullptr;
    const GpuKitSamplerMinMagFilter filter = description.filter == 0 ? kGpuKitFilterNearest : kGpuKitFilterLinear;
    descriptor->minFilter = descriptor->magFilter = filter;
    descriptor->mipFilter = description.filter == 2 ? kGpuKitMipFilterLinear : kGpuKitMipFilterNearest;
    // Zero keeps the descriptor's own maximum; a setting of 32 becomes 16.
    if (description.anisotropy != 0)
        descriptor->maxAnisotropy = std::min<uint32_t>(description.anisotropy, 16);
    const GpuKitSamplerAddressMode address = description.wrap == 0 ? kGpuKitAddressRepeat : kGpuKitAddressClampToEdge;
    descriptor->rAddressMode = descriptor->tAddressMode = descriptor->sAddressMode = address;
    descriptor->SetLabel(Format("Sampler_flt%i_wrap%i", int(description.filter), int(description.wrap)).c_str());
    cached = state.metalDevice->NewSamplerState(*descriptor);
    return cached.Get();
}

// Returns whether the ID has an entry, not whether anything was encoded: true also comes back with
// no pass open or for a stage other than vertex and fragment.
bool BindTextureMetal(DeviceStateMetal& state, ShaderType stage, int textureIndex, int samplerIndex,
                      GfxTextureID textureID)
{
    const TextureEntryMetal* entry = FindTextureEntryMetal(state, textureID);
    if (entry == nullptr)
        return false;
    GpuKitSamplerState* sampler = GetSamplerStateMetal(state, entry->sampling);
    GpuKitRenderCommandEncoder* encoder = state.passState == kPassEncodingMetal ? state.encoder.Get() : nullptr;
    if (encoder == nullptr)
        return true;
    if (stage == kShaderFragment)
    {
        encoder->SetFragmentTexture(entry->texture.Get(), uint32_t(textureIndex));
        encoder->SetFragmentSamplerState(sampler, uint32_t(samplerIndex));
    }
    else if (stage == kShaderVertex)
    {
        encoder->SetVertexTexture(entry->texture.Get(), uint32_t(textureIndex));
        encoder->SetVertexSamplerState(sampler, uint32_t(samplerIndex));
    }
    return true;
}

void SetTexturesMetal(DeviceStateMetal& state, ShaderType stage, int count, const GfxTextureBinding* bindings)
{
    if (stage < 0 || stage >= kShaderTypeCount || bindings == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureBinding& binding = bindings[i];
        // Units index the record table, so one out of range is skipped while the other bindings
        // still go through.
        if (binding.unit < 0 || binding.unit >= kTextureUnitsMetal)
            continue;
        GfxTextureID& bound = state.boundTextures[stage][binding.unit];
        // The comparison comes first, so an ID already recorded for the unit encodes nothing. The
        // record changes after BindTextureMetal accepts the ID; an unknown ID leaves the former
        // one in place and is looked up again next time.
        if (bound != binding.textureID &&
            BindTextureMetal(state, stage, binding.unit, binding.sampler, binding.textureID))
            bound = binding.textureID;
    }
}
