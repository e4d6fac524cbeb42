// Reads the input manager and a scene's render and lightmap settings from
// arbitrary bytes with the native and the byte-swapped binary readers, over
// blocks of a size the input chooses; the lightmap list may come from a
// resource image at a count and offset the input gives.
#include "Fuzz/BlockReaderFuzzSupport.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
ResourceImageSlots gImageSlots = {};

template<class Reader, class T>
void Read(CacheReaderBase& cacher, size_t start, size_t size, bool activeImage)
{
    T object(kMemBaseObject);
    Reader reader(0, kMemBaseObject, cacher, start, size);
    reader.GetStream().SetResourceImages(gImageSlots);
    if (activeImage)
        reader.GetStream().SetActiveResourceImage(kResourceImageDefault);
    object.VirtualSerialize(reader);
    reader.End();
    // What the loaded settings compute from what was read.
    if constexpr (requires { object.RebuildLightmapTextureIDs(); })
        object.RebuildLightmapTextureIDs();
    if constexpr (requires { object.UpdateAmbientProbe(); })
    {
        object.CheckConsistency();
        object.UpdateAmbientProbe();
    }
    if constexpr (requires { object.ProcessInput(0.0f); })
    {
        object.ProcessInput(0.02f);
        object.GetButtonDown("Fire1");
    }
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
        const size_t start = input.start;
        const size_t rangeSize = input.rangeSize;
        const bool imageForFirstArray = input.imageForFirstArray;
        Read<BinaryObjectReader, InputManager>(cacher, start, rangeSize, false);
        Read<SwappedBinaryObjectReader, InputManager>(cacher, start, rangeSize, false);
        Read<BinaryObjectReader, RenderSettings>(cacher, start, rangeSize, false);
        Read<SwappedBinaryObjectReader, RenderSettings>(cacher, start, rangeSize, false);
        Read<BinaryObjectReader, LightmapSettings>(cacher, start, rangeSize, imageForFirstArray);
        Read<SwappedBinaryObjectReader, LightmapSettings>(cacher, start, rangeSize, imageForFirstArray);
    });
    return 0;
}
