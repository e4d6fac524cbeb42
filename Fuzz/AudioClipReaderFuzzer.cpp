// Reads an audio clip from arbitrary bytes with each reader: the native and
// the byte-swapped binary readers, and the type-tree converting reader
// against the clip's own tree with nodes retyped and renamed as the input
// says, over blocks of a size the input chooses. Whatever was read, the clip
// answers how it would open its sound.
#include "Fuzz/BlockReaderFuzzSupport.h"
#include "Runtime/Audio/AudioClip.h"

#include <cstddef>
#include <cstdint>

namespace
{
ResourceImageSlots gImageSlots = {};

const char* const kTypeNames[] = {"int", "float", "bool", "string", "SInt64", "UInt64", "StreamedResource", "Array"};
const char* const kFieldNames[] = {"m_LoadType", "m_Channels", "m_Length", "m_Resource",
                                   "m_Source",   "m_Offset",   "m_Size",   "m_CompressionFormat"};

void Use(const AudioClip& clip)
{
    clip.GetEffectiveLoadType();
    clip.GetSoundMode();
    clip.GetLength();
    clip.GetLoadState();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntimeWithResourceImage(gImageSlots);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::ReadBlocks(data, size, [&](CacheReaderBase& cacher, const FuzzSupport::BlockReaderInput& input) {
        FuzzSupport::ReadObjectEachWay<AudioClip>(cacher, input, kTypeNames, kFieldNames, Use);
    });
    return 0;
}
