// Reads 2D, cube and volume textures from arbitrary bytes with the native and
// the byte-swapped binary readers, over blocks of a size the input chooses,
// then uploads them to the null device and reads pixels back: the stored
// sizes, formats and byte counts must never reach past the pixels read.
#include "Fuzz/BlockReaderFuzzSupport.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/Texture3D.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <cstddef>
#include <cstdint>

namespace
{
ResourceImageSlots gImageSlots = {};

template<class Reader, class T>
void Read(CacheReaderBase& cacher, size_t start, size_t size)
{
    T texture(kMemBaseObject);
    Reader reader(0, kMemBaseObject, cacher, start, size);
    texture.VirtualSerialize(reader);
    reader.End();
    texture.AwakeAfterLoad(0);
    if constexpr (requires { texture.GetPixels32(0, 0, 1, 1, 0, nullptr, 0); })
    {
        ColorRGBA32 pixels[4];
        texture.GetPixels32(0, 0, 2, 2, 0, pixels, 0);
        texture.GetPixelBilinear(0, 0.5f, 0.5f);
        texture.UpdateImageData();
    }
    else
        texture.UpdateImageData(true);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntimeWithResourceImage(gImageSlots);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::ReadBlocks(data, size, [](CacheReaderBase& cacher, const FuzzSupport::BlockReaderInput& input) {
        Read<BinaryObjectReader, Texture2D>(cacher, input.start, input.rangeSize);
        Read<SwappedBinaryObjectReader, Texture2D>(cacher, input.start, input.rangeSize);
        Read<BinaryObjectReader, Cubemap>(cacher, input.start, input.rangeSize);
        Read<BinaryObjectReader, Texture3D>(cacher, input.start, input.rangeSize);
        Read<SwappedBinaryObjectReader, Texture3D>(cacher, input.start, input.rangeSize);
    });
    return 0;
}
