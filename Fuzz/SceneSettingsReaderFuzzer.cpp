// Reads the input manager and a scene's render and lightmap settings from
// arbitrary bytes with the native and the byte-swapped binary readers, over
// blocks of a size the input chooses; the lightmap list may come from a
// resource image at a count and offset the input gives.
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/SerializedFile/ResourceImage.h"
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
    FuzzSupport::InitializeRuntime();
    CreateFileSystem();
    GetFileSystem().MountMemoryFileSystem();
    uint8_t pattern[64];
    for (size_t i = 0; i < sizeof(pattern); ++i)
        pattern[i] = uint8_t(i * 37);
    WriteBytesToFile(pattern, sizeof(pattern), "mem:/fuzz.res");
    gImageSlots[kResourceImageDefault] = new ResourceImage("mem:/fuzz.res", false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // Header: block size (multiple of 4, 4..1024), then where the object's range starts.
    const size_t blockSize = 4 * (size_t(data[0]) + 1);
    const size_t start = data[1] % 8;
    std::vector<uint8_t> bytes(data + 2, data + size);
    std::vector<uint8_t*> blocks = FuzzSupport::SplitIntoBlocks(bytes, blockSize);
    if (blocks.empty())
        return 0;
    MemoryCacherReadBlocks cacher(blocks.data(), bytes.size(), blockSize);
    const size_t rangeSize = bytes.size() - std::min(start, bytes.size()) + (data[1] & 0x80 ? 16 : 0);
    const bool imageForFirstArray = (data[1] & 0x40) != 0;
    Read<BinaryObjectReader, InputManager>(cacher, start, rangeSize, false);
    Read<SwappedBinaryObjectReader, InputManager>(cacher, start, rangeSize, false);
    Read<BinaryObjectReader, RenderSettings>(cacher, start, rangeSize, false);
    Read<SwappedBinaryObjectReader, RenderSettings>(cacher, start, rangeSize, false);
    Read<BinaryObjectReader, LightmapSettings>(cacher, start, rangeSize, imageForFirstArray);
    Read<SwappedBinaryObjectReader, LightmapSettings>(cacher, start, rangeSize, imageForFirstArray);
    return 0;
}
