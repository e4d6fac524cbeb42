// Reads a Canvas and a CanvasGroup from arbitrary bytes with the native and
// the byte-swapped binary readers, over blocks of a size the input chooses,
// and with the type-tree matching reader against each class's own tree; then
// uses what was read: the consistency checks, the effective values and a
// write of the result.
#include "Fuzz/BlockReaderFuzzSupport.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeConverters.h"
#include "Runtime/Serialize/TypeTreeMatchingReader.h"

#include <cstddef>
#include <cstdint>

namespace
{
ResourceImageSlots gImageSlots = {};

// The getters' results are dropped. Calling them after CheckConsistency is what runs their code on
// whatever values the bytes gave.
void Use(UI::Canvas& canvas)
{
    canvas.CheckConsistency();
    canvas.GetRenderMode();
    canvas.GetPixelPerfect();
    canvas.GetSortingOrder();
    canvas.GetInheritedAlpha();
}

void Use(UI::CanvasGroup& group)
{
    group.CheckConsistency();
    // The setter gets a value derived from the one read, so WriteBack, which follows Use, writes
    // the halved alpha.
    group.SetAlpha(group.GetAlpha() * 0.5f);
}

// Runs after Use, so what it writes is the object as the checks and setters left it. The bytes
// written go away with the cache on return.
template<class T>
void WriteBack(T& object)
{
    BlockMemoryCacheWriter cache(kMemTempAlloc);
    BinaryObjectWriter writer(0, cache);
    object.VirtualSerialize(writer);
    writer.End();
}

// Reader and flags must agree: the native reader goes with 0, the swapped one with
// kSerializeSwapBytes. The image slots are set before VirtualSerialize, since the stream is read
// during that call.
template<class Reader, class T>
void ReadBinary(CacheReaderBase& cacher, size_t start, size_t size, uint32_t flags)
{
    T object(kMemBaseObject);
    Reader reader(flags, kMemBaseObject, cacher, start, size);
    reader.GetStream().SetResourceImages(gImageSlots);
    object.VirtualSerialize(reader);
    reader.End();
    Use(object);
    WriteBack(object);
}

// Takes the raw bytes without the block header. The tree comes from a default-built T, so its
// layout is the class's own and only the values are arbitrary. The same object is then read into.
template<class T>
void ReadMatching(const uint8_t* data, size_t size, uint32_t flags)
{
    T object(kMemBaseObject);
    TypeTree tree;
    {
        TypeTreeBuilder builder(0, tree, &object, sizeof(object));
        object.VirtualSerialize(builder);
    }
    uint8_t* block = const_cast<uint8_t*>(data);
    // One block holds the whole stream, and the extra byte keeps the block size above zero when
    // the stream is empty. For 10 bytes the block size is 11, so even the end offset 10 falls in
    // block 0.
    MemoryCacherReadBlocks cacher(&block, size, size + 1);
    TypeTreeMatchingReader reader;
    reader.Begin(tree.Root(), 0, size, flags, kMemTempAlloc).Begin(cacher, 0, size);
    object.VirtualSerialize(reader);
    reader.End();
    Use(object);
    WriteBack(object);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntimeWithResourceImage(gImageSlots);
    // Both registrations come before any input, because the matching reads run against these
    // process-wide tables.
    RegisterDefaultTypeConverters();
    RegisterEngineRenamedFields();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::ReadBlocks(data, size, [](CacheReaderBase& cacher, const FuzzSupport::BlockReaderInput& input) {
        ReadBinary<BinaryObjectReader, UI::Canvas>(cacher, input.start, input.rangeSize, 0);
        ReadBinary<SwappedBinaryObjectReader, UI::Canvas>(cacher, input.start, input.rangeSize, kSerializeSwapBytes);
        ReadBinary<BinaryObjectReader, UI::CanvasGroup>(cacher, input.start, input.rangeSize, 0);
        ReadBinary<SwappedBinaryObjectReader, UI::CanvasGroup>(cacher, input.start, input.rangeSize,
                                                               kSerializeSwapBytes);
    });
    // ReadBlocks ignores inputs under 3 bytes, but the matching reads below need just the flag
    // byte. A one-byte input therefore reads an empty stream.
    if (size == 0)
        return 0;
    // ReadBlocks has already used this byte as the block size, so one value steers both: 5 gives
    // blocks of 24 bytes above and swapped byte order here.
    const uint32_t flags = (data[0] & 1) ? kSerializeSwapBytes : 0;
    ReadMatching<UI::Canvas>(data + 1, size - 1, flags);
    ReadMatching<UI::CanvasGroup>(data + 1, size - 1, flags);
    return 0;
}
