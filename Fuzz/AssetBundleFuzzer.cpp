// Reads an asset bundle object from arbitrary bytes with the native and the
// byte-swapped binary readers, and through the matching reader against the
// stored trees of its three layouts; then looks up every stored path and
// preloads every stored asset, so that a stored range that would index past
// the preload table shows.
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Player/Resources/AssetBundle.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeConverters.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace
{
// The first stored layout: assets by path without preload ranges.
struct FirstLayout
{
    EngineString m_Name;
    std::multimap<EngineString, PPtr<Object>> m_Container;
    PPtr<Object> m_MainAsset;

    static const char* GetTypeString() { return "AssetBundle"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Container, "m_Container");
        transfer.Transfer(m_MainAsset, "m_MainAsset");
    }
};

// The trees of versions 1, 2 and 3; version 2 is the current layout, which
// the reader takes as it is apart from its missing field.
const TypeTree& StoredTree(int version)
{
    static const TypeTree trees[3] = {
        [] {
            TypeTree tree;
            FirstLayout layout;
            TypeTreeBuilder builder(0, tree, &layout, sizeof(layout));
            builder.BeginNode("Base", FirstLayout::GetTypeString(), &layout, 0);
            layout.Serialize(builder);
            builder.EndNode();
            return tree;
        }(),
        [] {
            TypeTree tree;
            AssetBundle bundle(kMemDefault);
            TypeTreeBuilder builder(0, tree, &bundle, sizeof(bundle));
            bundle.VirtualSerialize(builder);
            tree.GetNode(0).m_Version = 2;
            return tree;
        }(),
        [] {
            TypeTree tree;
            AssetBundle bundle(kMemDefault);
            TypeTreeBuilder builder(0, tree, &bundle, sizeof(bundle));
            bundle.VirtualSerialize(builder);
            return tree;
        }(),
    };
    return trees[version - 1];
}

void Exercise(const AssetBundle& bundle)
{
    std::vector<InstanceID> list;
    for (const auto& [path, info] : bundle.GetContainer())
    {
        bundle.GetPathRange(path);
        bundle.AppendPreloadForAsset(info.asset.GetInstanceID(), list);
    }
    bundle.GetPreloadRange(bundle.GetMainAsset());
    bundle.GetPathRange("icon");
}

template<class Reader>
void ReadBinary(CacheReaderBase& cacher, size_t size)
{
    AssetBundle bundle(kMemDefault);
    Reader reader(0, kMemDefault, cacher, 0, size);
    bundle.VirtualSerialize(reader);
    reader.End();
    Exercise(bundle);
}

void ReadMatching(CacheReaderBase& cacher, size_t size, int version, bool swapped)
{
    AssetBundle bundle(kMemDefault);
    TypeTreeMatchingReader reader;
    reader.Begin(StoredTree(version).Root(), 0, size, swapped ? kSerializeSwapBytes : 0, kMemDefault)
        .Begin(cacher, 0, size);
    bundle.VirtualSerialize(reader);
    reader.End();
    Exercise(bundle);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntime();
    RegisterDefaultTypeConverters();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // Header: block size (multiple of 4, 4..1024), then the layout and byte order of the matching read.
    const size_t blockSize = 4 * (size_t(data[0]) + 1);
    const int version = 1 + data[1] % 3;
    const bool swapped = (data[1] & 0x80) != 0;
    std::vector<uint8_t> bytes(data + 2, data + size);
    std::vector<uint8_t*> blocks = FuzzSupport::SplitIntoBlocks(bytes, blockSize);
    if (blocks.empty())
        return 0;
    MemoryCacherReadBlocks cacher(blocks.data(), bytes.size(), blockSize);
    ReadBinary<BinaryObjectReader>(cacher, bytes.size());
    ReadBinary<SwappedBinaryObjectReader>(cacher, bytes.size());
    ReadMatching(cacher, bytes.size(), version, swapped);
    return 0;
}
