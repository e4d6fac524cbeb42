// Reads an audio clip from arbitrary bytes with each reader: the native and
// the byte-swapped binary readers, and the type-tree converting reader
// against the clip's own tree with nodes retyped and renamed as the input
// says, over blocks of a size the input chooses. Whatever was read, the clip
// answers how it would open its sound.
#include "Fuzz/BlockReaderFuzzSupport.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeMatchingReader.h"

#include <algorithm>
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

template<class Reader>
void ReadBinary(CacheReaderBase& cacher, size_t start, size_t size, uint32_t flags)
{
    AudioClip clip(kMemBaseObject);
    Reader reader(flags, kMemBaseObject, cacher, start, size);
    clip.VirtualSerialize(reader);
    reader.End();
    Use(clip);
}

// The clip's own tree, each of the first bytes retyping or renaming a node.
void ReadConverting(CacheReaderBase& cacher, size_t start, size_t size, const uint8_t* mutations, size_t count)
{
    AudioClip clip(kMemBaseObject);
    TypeTree tree;
    TypeTreeBuilder builder(0, tree, &clip, sizeof(AudioClip));
    clip.VirtualSerialize(builder);
    FuzzSupport::MutateTypeTree(tree, mutations, count, kTypeNames, kFieldNames);
    TypeTreeMatchingReader reader;
    reader.Begin(tree.Root(), start, size, 0, kMemBaseObject).Begin(cacher, start, size);
    clip.VirtualSerialize(reader);
    reader.End();
    Use(clip);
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
        ReadBinary<BinaryObjectReader>(cacher, input.start, input.rangeSize, 0);
        ReadBinary<SwappedBinaryObjectReader>(cacher, input.start, input.rangeSize, kSerializeSwapBytes);
        ReadConverting(cacher, input.start, input.rangeSize, input.bytes.data(),
                       std::min<size_t>(input.bytes.size(), 8));
    });
    return 0;
}
