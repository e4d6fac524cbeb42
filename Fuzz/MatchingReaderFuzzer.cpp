// Reads an object of every field kind through the type-tree matching reader
// against stored type trees the input chooses: either the object's own tree
// with nodes renamed, retyped, resized, re-flagged and re-versioned, or a
// stored tree blob taken from the input as a file would hold it.
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeConverters.h"
#include "Runtime/Serialize/TypeTreeMatchingReader.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace
{
using FuzzSupport::Element;

// One Serialize serves both sides: OwnTree runs it through TypeTreeBuilder to describe the fields,
// and the fuzz entry runs it through the matching reader to fill them. A field added here
// therefore appears in the tree and in the read together.
struct Everything
{
    bool m_Flag = false;
    int16_t m_Short = 0;
    double m_Double = 0;
    uint64_t m_Offset = 0;
    Quaternionf m_Rotation;
    EngineString m_Text;
    dynamic_array<float> m_Floats = dynamic_array<float>(kMemDefault);
    std::vector<Element> m_Elements;
    std::map<int32_t, EngineString> m_Map;
    std::set<uint64_t> m_Set;
    std::vector<uint8_t> m_Pixels;

    // The root node in OwnTree and the ReadObject call both take their type from here, so the two
    // agree until a mutation retypes the root.
    static const char* GetTypeString() { return "Camera"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Flag, "orthographic");
        transfer.Align();
        transfer.Transfer(m_Short, "m_Short");
        transfer.Transfer(m_Double, "m_Double");
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Rotation, "m_Rotation");
        transfer.Transfer(m_Text, "m_Text");
        transfer.Transfer(m_Floats, "m_Floats");
        transfer.Transfer(m_Elements, "m_Elements");
        transfer.Transfer(m_Map, "m_Map");
        transfer.Transfer(m_Set, "m_Set");
        // The count goes in by pointer because a reader can replace it. The resize has to follow
        // the header, to use the count that was read, and precede data(), since resizing may move
        // the buffer.
        int32_t count = int32_t(m_Pixels.size());
        transfer.TypelessDataHeader(&count, "m_Pixels");
        m_Pixels.resize(size_t(count));
        transfer.TypelessDataBytes(count, m_Pixels.data());
    }
};

const char* const kTypeNames[] = {"int",          "float", "UInt8",  "SInt64", "bool",    "string",
                                  "vector",       "Array", "double", "UInt16", "Element", "char",
                                  "TypelessData", "map",   "pair",   "UInt64", "SInt8",   "unsigned int"};
// Mixes names that Everything transfers with others it doesn't, such as "is ortho graphic", so a
// rename can hide a field or give two nodes the same name.
const char* const kFieldNames[] = {
    "orthographic", "is ortho graphic", "m_Short", "m_Double", "m_Text",   "m_Floats", "m_Elements", "size", "data",
    "Array",        "m_Name",           "x",       "Base",     "m_Pixels", "first"};
// Besides plausible sizes, this holds the extremes: negative, zero and the largest int32_t.
const int32_t kByteSizes[] = {-1, 0, 1, 2, 4, 8, 12, 16, 0x7FFFFFFF};

template<class T, size_t N>
const T& Pick(const T (&values)[N], uint8_t byte)
{
    // The remainder keeps every byte in range: 20 with the 18 type names gives index 2, "UInt8".
    return values[byte % N];
}

const TypeTree& OwnTree()
{
    // Built on the first call and shared by all later inputs, hence const; callers mutate a copy.
    static const TypeTree tree = [] {
        TypeTree built;
        Everything object;
        TypeTreeBuilder builder(0, built, &object, sizeof(object));
        builder.BeginNode("Base", Everything::GetTypeString(), &object, 0);
        object.Serialize(builder);
        builder.EndNode();
        return built;
    }();
    return tree;
}

// Each mutation is three bytes: which node, what to change, the new value.
// Depths stay as they are, so the tree keeps a shape a file could store.
const uint8_t* MutateTree(TypeTree& tree, const uint8_t* cursor, const uint8_t* end, int mutations)
{
    // Stops early when fewer than three bytes remain, leaving them for the object's data.
    for (int i = 0; i < mutations && end - cursor >= 3; ++i, cursor += 3)
    {
        const size_t index = cursor[0] % tree.NodeCount();
        const uint8_t value = cursor[2];
        TypeTreeNode& node = tree.GetNode(index);
        // A remainder of 6 changes nothing but still uses up its three bytes.
        switch (cursor[1] % 7)
        {
        case 0: tree.SetType(index, Pick(kTypeNames, value)); break;
        case 1: tree.SetName(index, Pick(kFieldNames, value)); break;
        case 2: node.m_ByteSize = Pick(kByteSizes, value); break;
        // Toggles instead of setting: a value of 3 flips both flags, and repeating it restores
        // them.
        case 3: node.m_MetaFlag ^= (value & 1 ? kMetaAlignAfter : 0) | (value & 2 ? kMetaAnyChildAligns : 0); break;
        case 4: node.m_IsArray = value & 1; break;
        // Gives versions 0 to 3, on both sides of the 2 that Serialize declares.
        case 5: node.m_Version = int16_t(value % 4); break;
        default: break;
        }
    }
    return cursor;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntime();
    // Registered once, before the first input, so the reader can look up conversions and old names
    // when a node differs from the field.
    RegisterDefaultTypeConverters();
    RegisterEngineRenamedFields();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // Header: tree source and byte order, mutation count, block size.
    const bool treeFromInput = (data[0] & 1) != 0;
    const uint32_t flags = (data[0] & 2) ? kSerializeSwapBytes : 0;
    const int mutations = data[1] % 32;
    // Ranges from 4 to 1024 bytes in steps of 4, so small values make fields straddle blocks.
    const size_t blockSize = 4 * (size_t(data[2]) + 1);
    const uint8_t* cursor = data + 3;
    const uint8_t* end = data + size;

    TypeTree tree;
    if (treeFromInput)
    {
        if (!tree.Read(cursor, end, 17, (flags & kSerializeSwapBytes) != 0))
            return 0;
    }
    else
    {
        tree = OwnTree();
        // The object's bytes start where the mutations end: a count byte of 34 means 2 mutations,
        // moving the cursor from offset 3 to 9.
        cursor = MutateTree(tree, cursor, end, mutations);
    }

    std::vector<uint8_t> bytes(cursor, end);
    std::vector<uint8_t*> blocks = FuzzSupport::SplitIntoBlocks(bytes, blockSize);
    // The tree or its mutations may have used up the whole input.
    if (blocks.empty())
        return 0;
    MemoryCacherReadBlocks cacher(blocks.data(), bytes.size(), blockSize);
    Everything object;
    TypeTreeMatchingReader reader;
    reader.Begin(tree.Root(), 0, bytes.size(), flags | kSerializeFileReferences, kMemDefault)
        .Begin(cacher, 0, bytes.size());
    reader.ReadObject(object, Everything::GetTypeString());
    reader.End();
    return 0;
}
