#pragma once

// What the block-reader fuzz targets share: a runtime with a small resource
// image in the default slot, and the input's header that shapes the read.
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/SerializedFile/ResourceImage.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeMatchingReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace FuzzSupport
{
inline void InitializeRuntimeWithResourceImage(ResourceImageSlots& slots)
{
    InitializeRuntime();
    CreateFileSystem();
    GetFileSystem().MountMemoryFileSystem();
    uint8_t pattern[64];
    for (size_t i = 0; i < sizeof(pattern); ++i)
        pattern[i] = uint8_t(i * 37);
    WriteBytesToFile(pattern, sizeof(pattern), "mem:/fuzz.res");
    slots[kResourceImageDefault] = new ResourceImage("mem:/fuzz.res", false);
}

// Header: block size (multiple of 4, 4..1024), then where the object's range
// starts (low bits), whether the range reaches 16 bytes past the stream (0x80;
// the reader must refuse, not read beyond it) and whether the first array
// comes from the resource image (0x40). The rest is the stream.
struct BlockReaderInput
{
    std::vector<uint8_t> bytes;
    std::vector<uint8_t*> blocks;
    size_t blockSize = 0;
    size_t start = 0;
    size_t rangeSize = 0;
    bool imageForFirstArray = false;

    bool Parse(const uint8_t* data, size_t size)
    {
        if (size < 3)
            return false;
        blockSize = 4 * (size_t(data[0]) + 1);
        start = data[1] % 8;
        bytes.assign(data + 2, data + size);
        blocks = SplitIntoBlocks(bytes, blockSize);
        rangeSize = bytes.size() - std::min(start, bytes.size()) + (data[1] & 0x80 ? 16 : 0);
        imageForFirstArray = (data[1] & 0x40) != 0;
        return !blocks.empty();
    }
};

// Parses the input and hands `read` a cacher over its blocks with the parsed
// header; an input too short for a header reads nothing.
template<class Read>
void ReadBlocks(const uint8_t* data, size_t size, Read&& read)
{
    BlockReaderInput input;
    if (!input.Parse(data, size))
        return;
    MemoryCacherReadBlocks cacher(input.blocks.data(), input.bytes.size(), input.blockSize);
    read(cacher, input);
}
// Each pair of the first bytes retypes or renames one node of the tree (never
// its root), with a name taken from the given lists.
template<size_t TypeCount, size_t NameCount>
void MutateTypeTree(TypeTree& tree, const uint8_t* mutations, size_t count, const char* const (&typeNames)[TypeCount],
                    const char* const (&fieldNames)[NameCount])
{
    for (size_t i = 0; i + 1 < count; i += 2)
    {
        const size_t node = 1 + mutations[i] % (tree.NodeCount() - 1);
        if (mutations[i + 1] & 1)
            tree.SetType(node, typeNames[(mutations[i + 1] >> 1) % TypeCount]);
        else
            tree.SetName(node, fieldNames[(mutations[i + 1] >> 1) % NameCount]);
    }
}
// Reads an object of class T from the block each way the player can: the
// native and the byte-swapped binary readers, then the type-tree converting
// reader against T's own tree with up to four of its nodes retyped or renamed
// by the input's first bytes. `use` gets each object read.
template<class T, size_t TypeCount, size_t NameCount, class Use>
void ReadObjectEachWay(CacheReaderBase& cacher, const BlockReaderInput& input,
                       const char* const (&typeNames)[TypeCount], const char* const (&fieldNames)[NameCount], Use&& use)
{
    const auto readBinary = [&](auto reader) {
        T object(kMemBaseObject);
        object.VirtualSerialize(reader);
        reader.End();
        use(object);
    };
    readBinary(BinaryObjectReader(0, kMemBaseObject, cacher, input.start, input.rangeSize));
    readBinary(SwappedBinaryObjectReader(kSerializeSwapBytes, kMemBaseObject, cacher, input.start, input.rangeSize));

    T object(kMemBaseObject);
    TypeTree tree;
    TypeTreeBuilder builder(0, tree, &object, sizeof(T));
    object.VirtualSerialize(builder);
    MutateTypeTree(tree, input.bytes.data(), std::min<size_t>(input.bytes.size(), 8), typeNames, fieldNames);
    TypeTreeMatchingReader reader;
    reader.Begin(tree.Root(), input.start, input.rangeSize, 0, kMemBaseObject)
        .Begin(cacher, input.start, input.rangeSize);
    object.VirtualSerialize(reader);
    reader.End();
    use(object);
}

} // namespace FuzzSupport
