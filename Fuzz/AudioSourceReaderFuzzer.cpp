// Reads an audio source from arbitrary bytes with each reader: the native and
// the byte-swapped binary readers, and the type-tree converting reader
// against the source's own tree stored as the version the input picks (the
// oldest layout, distances in curves, or current), with nodes retyped and
// renamed as the input says, over blocks of a size the input chooses.
// Whatever was read, the source is made consistent and rolls off its curves.
#include "Fuzz/BlockReaderFuzzSupport.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeMatchingReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace
{
ResourceImageSlots gImageSlots = {};

const char* const kTypeNames[] = {"int", "float", "bool", "vector", "Keyframe", "AnimationCurve", "Array", "SInt64"};
const char* const kFieldNames[] = {"m_Volume",    "MaxDistance", "MinDistance",         "rolloffCustomCurve",
                                   "m_MinVolume", "m_Curve",     "panLevelCustomCurve", "m_RolloffFactor"};

void Use(AudioSource& source)
{
    source.CheckConsistency();
    for (const float distance : {0.0f, 1.0f, 250.0f, 1e9f})
        source.CalculateRolloff(distance);
    for (int curve = 0; curve < AudioSource::kCurveCount; ++curve)
        source.GetCustomCurve(curve).Evaluate(0.5f);
}

template<class Reader>
void ReadBinary(CacheReaderBase& cacher, size_t start, size_t size, uint32_t flags)
{
    AudioSource source(kMemBaseObject);
    Reader reader(flags, kMemBaseObject, cacher, start, size);
    source.VirtualSerialize(reader);
    reader.End();
    Use(source);
}

// The source's own tree as the stored version the first byte picks, each of
// the following bytes retyping or renaming a node.
void ReadConverting(CacheReaderBase& cacher, size_t start, size_t size, const uint8_t* mutations, size_t count)
{
    AudioSource source(kMemBaseObject);
    TypeTree tree;
    TypeTreeBuilder builder(0, tree, &source, sizeof(AudioSource));
    source.VirtualSerialize(builder);
    if (count > 0)
        tree.GetNode(0).m_Version = int16_t(1 + mutations[0] % 4);
    FuzzSupport::MutateTypeTree(tree, mutations + std::min<size_t>(count, 1), count - std::min<size_t>(count, 1),
                                kTypeNames, kFieldNames);
    TypeTreeMatchingReader reader;
    reader.Begin(tree.Root(), start, size, 0, kMemBaseObject).Begin(cacher, start, size);
    source.VirtualSerialize(reader);
    reader.End();
    Use(source);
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
                       std::min<size_t>(input.bytes.size(), 9));
    });
    return 0;
}
