#pragma once

#include "Platform/Metal/GpuKitObject.h"
#include "Platform/Metal/GpuKitPixelFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class GpuKitDevice;

struct GpuKitOrigin
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
};

struct GpuKitSize
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
};

// A box of texels; y runs down from the top row, z through the depth of a
// volume texture.
struct GpuKitRegion
{
    GpuKitOrigin origin;
    GpuKitSize size;
};

// Memory the CPU and the GPU share: what the CPU writes through the contents
// is what the GPU reads.
class GpuKitBuffer final : public GpuKitObject
{
public:
    GpuKitBuffer(GpuKitDevice& device, const void* bytes, size_t length);

    void* GetContents() { return m_Bytes.data(); }
    size_t GetLength() const { return m_Bytes.size(); }

private:
    ~GpuKitBuffer() override;

    GpuKitRef<GpuKitDevice> m_Device;
    std::vector<uint8_t> m_Bytes;
};

enum GpuKitTextureType : uint32_t
{
    kGpuKitTexture2D = 2,
    kGpuKitTexture2DMultisample = 4,
    kGpuKitTextureCube = 5,
    kGpuKitTexture3D = 7,
};

// What a texture is made with; a texture keeps a copy.
struct GpuKitTextureProperties
{
    GpuKitTextureType textureType = kGpuKitTexture2D;
    GpuKitPixelFormat pixelFormat = kGpuKitPixelRGBA8Unorm;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
    uint32_t mipmapLevelCount = 1;
    uint32_t sampleCount = 1;
    uint32_t arrayLength = 1;
};

struct GpuKitTextureDescriptor final : GpuKitObject, GpuKitTextureProperties
{
    GpuKitRef<GpuKitTextureDescriptor> Copy() const;
};

// Texels in the kit's memory, one image per level of each slice (the six
// faces of a cube are its slices). The samples of a multisampled texel are
// kept as one value: nothing rasterizes, so they never differ. The CPU writes
// and reads texels at once; passes and blits change them when their command
// buffer is committed.
class GpuKitTexture final : public GpuKitObject
{
public:
    GpuKitTexture(GpuKitDevice& device, const GpuKitTextureProperties& properties);

    const GpuKitTextureProperties& GetProperties() const { return m_Properties; }
    GpuKitTextureType GetTextureType() const { return m_Properties.textureType; }
    GpuKitPixelFormat GetPixelFormat() const { return m_Properties.pixelFormat; }
    uint32_t GetWidth() const { return m_Properties.width; }
    uint32_t GetHeight() const { return m_Properties.height; }
    uint32_t GetDepth() const { return m_Properties.depth; }
    uint32_t GetMipmapLevelCount() const { return m_Properties.mipmapLevelCount; }
    uint32_t GetSampleCount() const { return m_Properties.sampleCount; }
    uint32_t GetSliceCount() const;
    // Width, height and depth of a level, each at least 1.
    GpuKitSize GetLevelSize(uint32_t level) const;

    // Writes a region of a level of a slice from rows bytesPerRow apart and
    // depth images bytesPerImage apart. Formats read whole levels only
    // (PVRTC) take 0 for both. A region outside the level, a misaligned block
    // region, rows shorter than the region or a multisampled texture are
    // refused with a report and nothing is written.
    void ReplaceRegion(const GpuKitRegion& region, uint32_t level, uint32_t slice, const void* bytes,
                       size_t bytesPerRow, size_t bytesPerImage);
    void ReplaceRegion(const GpuKitRegion& region, uint32_t level, const void* bytes, size_t bytesPerRow)
    {
        ReplaceRegion(region, level, 0, bytes, bytesPerRow, 0);
    }
    // Reads a region into rows bytesPerRow apart; refused as ReplaceRegion is.
    void GetBytes(void* bytes, size_t bytesPerRow, size_t bytesPerImage, const GpuKitRegion& region, uint32_t level,
                  uint32_t slice) const;
    void GetBytes(void* bytes, size_t bytesPerRow, const GpuKitRegion& region, uint32_t level) const
    {
        GetBytes(bytes, bytesPerRow, 0, region, level, 0);
    }

    // The GPU side: one level of one slice, images of the level's depth back
    // to back, rows tightly packed.
    uint8_t* GetImageData(uint32_t level, uint32_t slice) { return m_Images[ImageIndex(level, slice)].data(); }
    const uint8_t* GetImageData(uint32_t level, uint32_t slice) const
    {
        return m_Images[ImageIndex(level, slice)].data();
    }
    // Every texel of a level of a slice set to one value (EncodeGpuKitPixel).
    void Fill(uint32_t level, uint32_t slice, const double value[4]);
    // Levels 1 and up of every slice made from level 0 by averaging 2 x 2
    // (x 2 for volumes) texels.
    void GenerateMipmaps();

private:
    ~GpuKitTexture() override;

    size_t ImageIndex(uint32_t level, uint32_t slice) const
    {
        return size_t(slice) * m_Properties.mipmapLevelCount + level;
    }
    // Where a region starts in a level and how many block rows and row bytes
    // it covers; false, after a report, when the region cannot be copied.
    struct RegionSpan
    {
        size_t offset = 0;
        size_t rowBytes = 0;
        uint32_t rows = 0;
        size_t levelRowBytes = 0;
        size_t levelImageBytes = 0;
    };
    bool CheckRegion(const GpuKitRegion& region, uint32_t level, uint32_t slice, size_t& bytesPerRow,
                     size_t& bytesPerImage, RegionSpan& span, const char* operation) const;

    GpuKitRef<GpuKitDevice> m_Device;
    GpuKitTextureProperties m_Properties;
    std::vector<std::vector<uint8_t>> m_Images;
};

enum GpuKitSamplerMinMagFilter : uint32_t
{
    kGpuKitFilterNearest = 0,
    kGpuKitFilterLinear = 1,
};

enum GpuKitSamplerMipFilter : uint32_t
{
    kGpuKitMipFilterNotMipmapped = 0,
    kGpuKitMipFilterNearest = 1,
    kGpuKitMipFilterLinear = 2,
};

enum GpuKitSamplerAddressMode : uint32_t
{
    kGpuKitAddressClampToEdge = 0,
    kGpuKitAddressRepeat = 2,
};

struct GpuKitSamplerProperties
{
    GpuKitSamplerMinMagFilter minFilter = kGpuKitFilterNearest;
    GpuKitSamplerMinMagFilter magFilter = kGpuKitFilterNearest;
    GpuKitSamplerMipFilter mipFilter = kGpuKitMipFilterNotMipmapped;
    uint32_t maxAnisotropy = 1;
    GpuKitSamplerAddressMode sAddressMode = kGpuKitAddressClampToEdge;
    GpuKitSamplerAddressMode tAddressMode = kGpuKitAddressClampToEdge;
    GpuKitSamplerAddressMode rAddressMode = kGpuKitAddressClampToEdge;
};

// Its label is the label of the sampler states made from it.
struct GpuKitSamplerDescriptor final : GpuKitObject, GpuKitSamplerProperties
{
};

class GpuKitSamplerState final : public GpuKitObject
{
public:
    GpuKitSamplerState(GpuKitDevice& device, const GpuKitSamplerDescriptor& descriptor);

    const GpuKitSamplerProperties& GetProperties() const { return m_Properties; }

private:
    ~GpuKitSamplerState() override;

    GpuKitRef<GpuKitDevice> m_Device;
    GpuKitSamplerProperties m_Properties;
};
