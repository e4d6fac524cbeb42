/*
 * Keeps GPU resources as ordinary CPU memory: a byte vector for a buffer, one tightly packed byte
 * vector per level and slice for a texture, and copied settings for a sampler. CPU copies into and
 * out of a texture both go through CheckRegion, which validates the region, fills in strides given
 * as 0 and works out the RegionSpan that the copy loops then walk. Fill and GenerateMipmaps bypass
 * that check and work on the images directly. Buffers, textures and sampler states add themselves
 * to the device's live counts when constructed and take themselves off when destroyed, so they
 * hold a reference to the device.
 */
#include "Platform/Metal/GpuKitResources.h"

#include "Platform/Metal/GpuKitDevice.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"

#include <algorithm>
#include <cstring>

namespace
{
// Returns false so that a check can report and fail in one return statement.
bool RefuseRegion(const char* operation, const char* problem)
{
    ErrorString(Format("GPU kit: %s refused: %s", operation, problem).c_str());
    return false;
}
} // namespace

GpuKitBuffer::GpuKitBuffer(GpuKitDevice& device, const void* bytes, size_t length) : m_Device(&device), m_Bytes(length)
{
    // The vector was built with zeros, so a buffer made without source bytes starts out zeroed.
    if (bytes != nullptr)
        std::memcpy(m_Bytes.data(), bytes, length);
    m_Device->CountBuffer(1);
}

GpuKitBuffer::~GpuKitBuffer()
{
    m_Device->CountBuffer(-1);
}

GpuKitRef<GpuKitTextureDescriptor> GpuKitTextureDescriptor::Copy() const
{
    GpuKitRef<GpuKitTextureDescriptor> copy = GpuKitMake<GpuKitTextureDescriptor>();
    // The cast limits the assignment to the texture properties. What belongs to the GpuKitObject
    // base, such as the label, stays that of the new object.
    static_cast<GpuKitTextureProperties&>(*copy) = *this;
    return copy;
}

GpuKitTexture::GpuKitTexture(GpuKitDevice& device, const GpuKitTextureProperties& properties)
    : m_Device(&device), m_Properties(properties)
{
    // Sized in the order ImageIndex expects, the levels of a slice side by side. A cube with
    // arrayLength 1 and 3 levels has 18 images, and level 1 of slice 2 is image 2 * 3 + 1 = 7.
    m_Images.resize(size_t(GetSliceCount()) * m_Properties.mipmapLevelCount);
    for (uint32_t slice = 0; slice < GetSliceCount(); ++slice)
    {
        for (uint32_t level = 0; level < m_Properties.mipmapLevelCount; ++level)
        {
            const GpuKitSize size = GetLevelSize(level);
            // The images of a volume level lie back to back in one vector, hence the factor of
            // depth. resize zero-fills, so a new texture reads as zeros.
            m_Images[ImageIndex(level, slice)].resize(
                GetGpuKitImageBytes(m_Properties.pixelFormat, size.width, size.height) * size.depth);
        }
    }
    m_Device->CountTexture(1);
}

GpuKitTexture::~GpuKitTexture()
{
    m_Device->CountTexture(-1);
}

uint32_t GpuKitTexture::GetSliceCount() const
{
    // Faces count as slices: a cube with arrayLength 2 has 12.
    return m_Properties.textureType == kGpuKitTextureCube ? 6 * m_Properties.arrayLength : m_Properties.arrayLength;
}

GpuKitSize GpuKitTexture::GetLevelSize(uint32_t level) const
{
    // Halving rounds down and stops at 1, so 5 x 2 gives 2 x 1 and then 1 x 1. The level must stay
    // below 32, the bit width of the shifted values.
    return {std::max(m_Properties.width >> level, 1u), std::max(m_Properties.height >> level, 1u),
            std::max(m_Properties.depth >> level, 1u)};
}

// The two strides go in and out: a 0 is replaced by the tightly packed value, which the callers'
// copy loops then use. The span and the strides may be relied on only after a result of true.
bool GpuKitTexture::CheckRegion(const GpuKitRegion& region, uint32_t level, uint32_t slice, size_t& bytesPerRow,
                                size_t& bytesPerImage, RegionSpan& span, const char* operation) const
{
    if (m_Properties.sampleCount > 1)
        return RefuseRegion(operation, "the CPU cannot reach the texels of a multisampled texture");
    if (level >= m_Properties.mipmapLevelCount || slice >= GetSliceCount())
        return RefuseRegion(operation, "no such level or slice");
    const GpuKitSize levelSize = GetLevelSize(level);
    const GpuKitOrigin& origin = region.origin;
    const GpuKitSize& size = region.size;
    if (size.width == 0 || size.height == 0 || size.depth == 0)
        return RefuseRegion(operation, "the region is empty");
    // Summed in 64 bits because a 32-bit sum could wrap: x = 0xFFFFFFFF with width 2 would come to
    // 1 and pass.
    if (uint64_t(origin.x) + size.width > levelSize.width || uint64_t(origin.y) + size.height > levelSize.height ||
        uint64_t(origin.z) + size.depth > levelSize.depth)
        return RefuseRegion(operation, "the region lies outside the level");

    const GpuKitPixelFormat format = m_Properties.pixelFormat;
    const GpuKitPixelLayout& layout = GetGpuKitPixelLayout(format);
    // Depth is left out, so a whole-level format may still be copied one depth image at a time.
    const bool wholeLevel =
        origin.x == 0 && origin.y == 0 && size.width == levelSize.width && size.height == levelSize.height;
    if (layout.wholeLevelsOnly && !wholeLevel)
        return RefuseRegion(operation, "this format is written and read by whole levels");
    // A region starts on a block edge and may end inside a block only where the level itself ends.
    // With 4-wide blocks in a 6-wide level, x = 4 with width 2 passes and x = 0 with width 2 does
    // not.
    const bool alignedX = origin.x % layout.blockWidth == 0 &&
                          (size.width % layout.blockWidth == 0 || origin.x + size.width == levelSize.width);
    const bool alignedY = origin.y % layout.blockHeight == 0 &&
                          (size.height % layout.blockHeight == 0 || origin.y + size.height == levelSize.height);
    if (!alignedX || !alignedY)
        return RefuseRegion(operation, "the region does not follow the format's blocks");

    span.levelRowBytes = GetGpuKitRowBytes(format, levelSize.width);
    span.levelImageBytes = GetGpuKitImageBytes(format, levelSize.width, levelSize.height);
    // Whole-level formats take their figures from the level, because its minimum block count can
    // exceed what the texels need. A 4 x 4 PVRTC level keeps two rows of blocks, while rounding 4
    // texels up to blocks gives one.
    span.rowBytes = layout.wholeLevelsOnly ? span.levelRowBytes : GetGpuKitRowBytes(format, size.width);
    span.rows = layout.wholeLevelsOnly ? uint32_t(span.levelImageBytes / span.levelRowBytes)
                                       : (size.height + layout.blockHeight - 1) / layout.blockHeight;
    if (bytesPerRow == 0)
        bytesPerRow = span.rowBytes;
    if (bytesPerRow < span.rowBytes)
        return RefuseRegion(operation, "rows are shorter than the region");
    const size_t imageBytes = bytesPerRow * span.rows;
    if (bytesPerImage == 0)
        bytesPerImage = imageBytes;
    // With a depth of 1 the image stride is multiplied by z = 0 alone, so a small value does no
    // harm and is accepted.
    if (size.depth > 1 && bytesPerImage < imageBytes)
        return RefuseRegion(operation, "images are smaller than the region");
    // Counted in blocks, not texels. In a 4 x 4 RGBA8 level the origin (1, 2) gives 2 * 16 + 1 * 4
    // = 36.
    span.offset = size_t(origin.z) * span.levelImageBytes + size_t(origin.y / layout.blockHeight) * span.levelRowBytes +
                  size_t(origin.x / layout.blockWidth) * layout.bytesPerBlock;
    return true;
}

void GpuKitTexture::ReplaceRegion(const GpuKitRegion& region, uint32_t level, uint32_t slice, const void* bytes,
                                  size_t bytesPerRow, size_t bytesPerImage)
{
    RegionSpan span;
    // A null pointer returns before CheckRegion and so without a report.
    if (bytes == nullptr ||
        !CheckRegion(region, level, slice, bytesPerRow, bytesPerImage, span, "replacing a texture region"))
        return;
    uint8_t* image = GetImageData(level, slice) + span.offset;
    const auto* source = static_cast<const uint8_t*>(bytes);
    for (uint32_t z = 0; z < region.size.depth; ++z)
    {
        // The source advances by the caller's strides and the level by its own, so padding between
        // source rows is skipped and texels beside the region keep their values.
        for (uint32_t row = 0; row < span.rows; ++row)
            std::memcpy(image + z * span.levelImageBytes + row * span.levelRowBytes,
                        source + z * bytesPerImage + row * bytesPerRow, span.rowBytes);
    }
}

void GpuKitTexture::GetBytes(void* bytes, size_t bytesPerRow, size_t bytesPerImage, const GpuKitRegion& region,
                             uint32_t level, uint32_t slice) const
{
    RegionSpan span;
    if (bytes == nullptr ||
        !CheckRegion(region, level, slice, bytesPerRow, bytesPerImage, span, "reading a texture region"))
        return;
    const uint8_t* image = GetImageData(level, slice) + span.offset;
    auto* destination = static_cast<uint8_t*>(bytes);
    for (uint32_t z = 0; z < region.size.depth; ++z)
    {
        // The same walk with the roles swapped; padding between the caller's rows is left
        // untouched.
        for (uint32_t row = 0; row < span.rows; ++row)
            std::memcpy(destination + z * bytesPerImage + row * bytesPerRow,
                        image + z * span.levelImageBytes + row * span.levelRowBytes, span.rowBytes);
    }
}

void GpuKitTexture::Fill(uint32_t level, uint32_t slice, const double value[4])
{
    const GpuKitPixelLayout& layout = GetGpuKitPixelLayout(m_Properties.pixelFormat);
    if (!layout.renderable)
        return;
    // Room for the widest pixel, four 32-bit channels.
    uint8_t pixel[16] = {};
    EncodeGpuKitPixel(m_Properties.pixelFormat, value, pixel);
    std::vector<uint8_t>& image = m_Images[ImageIndex(level, slice)];
    for (size_t offset = 0; offset < image.size(); offset += layout.bytesPerBlock)
        std::memcpy(image.data() + offset, pixel, layout.bytesPerBlock);
}

// Each level is averaged from the one just above it, so levels must be made in ascending order.
// bytesPerBlock serves as the size of one texel, which holds for formats with 1 x 1 blocks.
void GpuKitTexture::GenerateMipmaps()
{
    const GpuKitPixelFormat format = m_Properties.pixelFormat;
    const size_t pixelBytes = GetGpuKitPixelLayout(format).bytesPerBlock;
    for (uint32_t slice = 0; slice < GetSliceCount(); ++slice)
    {
        for (uint32_t level = 1; level < m_Properties.mipmapLevelCount; ++level)
        {
            const GpuKitSize from = GetLevelSize(level - 1);
            const GpuKitSize to = GetLevelSize(level);
            const uint8_t* source = GetImageData(level - 1, slice);
            uint8_t* destination = GetImageData(level, slice);
            const auto at = [&](uint32_t x, uint32_t y, uint32_t z) {
                return source + ((size_t(z) * from.height + y) * from.width + x) * pixelBytes;
            };
            for (uint32_t z = 0; z < to.depth; ++z)
            {
                for (uint32_t y = 0; y < to.height; ++y)
                {
                    for (uint32_t x = 0; x < to.width; ++x)
                    {
                        const uint8_t* texels[8];
                        int count = 0;
                        // The bounds drop neighbours past the edge, so an axis already down to 1
                        // adds one texel instead of two: 4 x 1 averages 2 texels, a flat 4 x 4
                        // averages 4. With an odd width of 5, the target has 2 columns and source
                        // column 4 is not read.
                        for (uint32_t dz = 0; dz < 2 && 2 * z + dz < from.depth; ++dz)
                            for (uint32_t dy = 0; dy < 2 && 2 * y + dy < from.height; ++dy)
                                for (uint32_t dx = 0; dx < 2 && 2 * x + dx < from.width; ++dx)
                                    texels[count++] = at(2 * x + dx, 2 * y + dy, 2 * z + dz);
                        AverageGpuKitPixels(format, texels, count,
                                            destination + ((size_t(z) * to.height + y) * to.width + x) * pixelBytes);
                    }
                }
            }
        }
    }
}

GpuKitSamplerState::GpuKitSamplerState(GpuKitDevice& device, const GpuKitSamplerDescriptor& descriptor)
    : m_Device(&device), m_Properties(descriptor)
{
    // m_Properties takes just the sampler settings out of the descriptor, so the label has to be
    // carried over separately.
    SetLabel(descriptor.GetLabel().c_str());
    m_Device->CountSamplerState(1);
}

GpuKitSamplerState::~GpuKitSamplerState()
{
    m_Device->CountSamplerState(-1);
}
