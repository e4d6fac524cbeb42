/*
 * Copies vertex channels between two layouts that may differ in streams, offsets, strides, formats
 * and component counts. CopyChannels takes one channel at a time: equal formats are copied as
 * bytes, others go through a converter that FindComponentConverter picks and that runs on each
 * component. Each converter has float on one side, so a pair such as half to byte has none. Source
 * and destination must not overlap, since the bytes move with memcpy.
 */
#include "Runtime/Mesh/VertexFormatConversion.h"

#include "Runtime/Core/Math/HalfFloat.h"

#include "Runtime/Core/Log/LogAssert.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
float LoadFloat(const uint8_t* bytes)
{
    float value;
    // Copying the bytes avoids both an alignment requirement on the vertex address and the
    // aliasing problem of a pointer cast.
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

void StoreFloat(uint8_t* bytes, float value)
{
    std::memcpy(bytes, &value, sizeof(value));
}

uint8_t FloatToUNorm8(float value)
{
    if (value < 0.0f)
        return 0;
    if (value > 1.0f)
        return 255;
    // Adding a half before the truncating cast rounds to nearest: 0.5 gives 127.5, then 128.
    return uint8_t(value * 255.0f + 0.5f);
}

int8_t FloatToSNorm8(float value)
{
    // Below -1 clamps to -1.0 (-127): a byte of -1 would turn a normal
    // rounded just past -1 into almost 0.
    if (value < -1.0f)
        return -127;
    if (value > 1.0f)
        return 127;
    // The floor makes the rounding work for negative values: -1 gives -126.5 and then -127, where
    // a bare cast would cut it to -126.
    return int8_t(std::floor(value * 127.0f + 0.5f));
}

void HalfToFloatComponent(const uint8_t* source, uint8_t* destination)
{
    uint16_t half;
    std::memcpy(&half, source, sizeof(half));
    StoreFloat(destination, HalfToFloat(half));
}

void UNorm8ToFloatComponent(const uint8_t* source, uint8_t* destination)
{
    StoreFloat(destination, float(*source) / 255.0f);
}

void SNorm8ToFloatComponent(const uint8_t* source, uint8_t* destination)
{
    // The factor is about 1/127, so 127 maps to about 1. A stored -128 comes out slightly below
    // -1, which FloatToSNorm8 clamps back to -127.
    StoreFloat(destination, float(int8_t(*source)) * 0.007874016f);
}

void FloatToUNorm8Component(const uint8_t* source, uint8_t* destination)
{
    *destination = FloatToUNorm8(LoadFloat(source));
}

// The signed result is stored as its bit pattern, -127 as 0x81; SNorm8ToFloatComponent casts it
// back to int8_t.
void FloatToSNorm8Component(const uint8_t* source, uint8_t* destination)
{
    *destination = uint8_t(FloatToSNorm8(LoadFloat(source)));
}

// Converts one component from one format into another.
using ComponentConverter = void (*)(const uint8_t* source, uint8_t* destination);

// The converter of a pair of different formats; null for a pair without one.
ComponentConverter FindComponentConverter(uint8_t sourceFormat, uint8_t destinationFormat)
{
    if (destinationFormat == kVertexFormatFloat)
    {
        switch (sourceFormat)
        {
        case kVertexFormatFloat16: return HalfToFloatComponent;
        case kVertexFormatColor: return UNorm8ToFloatComponent;
        case kVertexFormatSInt8: return SNorm8ToFloatComponent;
        default: return nullptr;
        }
    }
    if (sourceFormat != kVertexFormatFloat)
        return nullptr;
    if (destinationFormat == kVertexFormatColor)
        return FloatToUNorm8Component;
    if (destinationFormat == kVertexFormatSInt8)
        return FloatToSNorm8Component;
    // Float to half ends here as well: half is supported as a source format only.
    return nullptr;
}
} // namespace

void CopyChannels(uint32_t vertexCount, ChannelMask mask, const VertexStreamInfo sourceStreams[kMaxVertexStreams],
                  const VertexChannelLayout& sourceChannels, const uint8_t* sourceData,
                  const VertexStreamInfo destinationStreams[kMaxVertexStreams],
                  const VertexChannelLayout& destinationChannels, uint8_t* destinationData)
{
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        // Presence is not checked beyond this mask, so callers must pass only channels that both
        // layouts hold, as Resize does by intersecting the old and new masks.
        if ((mask >> c & 1) == 0)
            continue;
        const VertexChannelInfo& from = sourceChannels.channels[c];
        const VertexChannelInfo& to = destinationChannels.channels[c];
        const VertexStreamInfo& fromStream = sourceStreams[from.stream];
        const VertexStreamInfo& toStream = destinationStreams[to.stream];
        const uint8_t* source = sourceData + fromStream.offset + from.offset;
        uint8_t* destination = destinationData + toStream.offset + to.offset;
        const uint32_t toBytes = GetChannelByteSize(to);
        if (from.format == to.format)
        {
            // Float x 3 into float x 4 copies 12 bytes and zeroes 4 per vertex; float x 3 into
            // float x 2 copies 8 and drops the third component.
            const uint32_t copied = std::min(GetChannelByteSize(from), toBytes);
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                std::memcpy(destination, source, copied);
                std::memset(destination + copied, 0, toBytes - copied);
                source += fromStream.stride;
                destination += toStream.stride;
            }
            continue;
        }
        // Channel-major: the conversion is chosen once per channel.
        const ComponentConverter convert = FindComponentConverter(from.format, to.format);
        if (convert == nullptr)
        {
            ErrorString("Unsupported conversion of vertex formats");
            // The remaining channels are still copied. In a freshly allocated block the skipped
            // one reads as zero.
            continue;
        }
        const uint32_t fromSize = GetVertexFormatSize(from.format);
        const uint32_t toSize = GetVertexFormatSize(to.format);
        const uint32_t converted = std::min(from.dimension, to.dimension);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            for (uint32_t k = 0; k < converted; ++k)
                convert(source + k * fromSize, destination + k * toSize);
            // Counted in destination bytes: half x 2 into float x 4 writes 8 converted bytes and
            // zeroes the other 8.
            std::memset(destination + converted * toSize, 0, toBytes - converted * toSize);
            source += fromStream.stride;
            destination += toStream.stride;
        }
    }
}

void CopyVertexDataChannels(uint32_t vertexCount, ChannelMask mask, const VertexData& source, VertexData& destination)
{
    // Nothing here checks the range: both objects need a block, and vertexCount must not exceed
    // the vertex count of either.
    CopyChannels(vertexCount, mask, source.GetStreams(), source.GetLayout(), source.GetData(), destination.GetStreams(),
                 destination.GetLayout(), destination.GetData());
}
