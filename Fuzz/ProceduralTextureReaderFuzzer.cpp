// Reads procedural textures from arbitrary bytes with the native and the
// byte-swapped binary readers, over blocks of a size the input chooses, then
// uploads their baked data and reads pixels back: the baked parameters must
// never reach past the baked bytes.
#include "Fuzz/BlockReaderFuzzSupport.h"
#include "Runtime/Core/Image/Image.h"
#include "Runtime/Graphics/Procedural/ProceduralTexture.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <cstddef>
#include <cstdint>

namespace
{
ResourceImageSlots gProceduralImageSlots = {};
// The awake mode that leaves the material reference alone.
constexpr int kAwakeWithoutMaterial = 2;

template<class Reader>
void Read(CacheReaderBase& cacher, size_t start, size_t size)
{
    ProceduralTexture texture(kMemBaseObject);
    Reader reader(0, kMemBaseObject, cacher, start, size);
    texture.VirtualSerialize(reader);
    reader.End();
    texture.AwakeOnLoadingThread();
    texture.AwakeAfterLoad(kAwakeWithoutMaterial);
    Image pixels(2, 2, kTexFormatRGBA32);
    texture.ExtractImage(pixels, 0);
    texture.CleanupBeforeDelete();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntimeWithResourceImage(gProceduralImageSlots);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::ReadBlocks(data, size, [](CacheReaderBase& cacher, const FuzzSupport::BlockReaderInput& input) {
        Read<BinaryObjectReader>(cacher, input.start, input.rangeSize);
        Read<SwappedBinaryObjectReader>(cacher, input.start, input.rangeSize);
    });
    return 0;
}
