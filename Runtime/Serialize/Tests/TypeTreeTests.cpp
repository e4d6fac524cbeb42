/*
 * Checks how type trees are built from live values and how they are read back from stored bytes.
 * The first tests run a Serialize method through TypeTreeBuilder, by way of GenerateTypeTree,
 * BuildTree or VirtualSerialize, and compare the flat node array with a table in ExpectNodes. The
 * later ones produce bytes with BlobOf or LegacyWriter, damage or cut some of them, and pass them
 * to TypeTree::Read. Node positions in the tables matter elsewhere: the blob tests address nodes
 * of Layout by index, so reordering its fields shifts them.
 */
#include "Runtime/Core/Objects/CommonStringTable.h"
#include "Runtime/Serialize/Tests/SampleObject.h"
#include "Runtime/Serialize/TypeTree.h"
#include "TestSupport/SerializeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace
{
// Smallest object with a field of its own. The expected tree has just the root and m_Value, so the
// base class part adds no node when the tree is generated with flags 0.
class FloatHolder : public Object
{
public:
    static constexpr int kClassID = 301;
    static constexpr int kBaseClassID = Object::kClassID;
    static constexpr const char* kClassName = "FloatHolder";
    static constexpr bool kIsAbstract = false;

    explicit FloatHolder(MemoryLabel label) : Object(label) {}
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        Object::Serialize(transfer);
        transfer.Transfer(m_Value, "m_Value");
    }

    float m_Value = 0.0f;
};
IMPLEMENT_OBJECT_SERIALIZE(FloatHolder)

// Builds the tree of a value type under a root "Base" of the given type.
template<class T>
void BuildTree(T& value, TypeTree& tree, const char* type, uint32_t flags = 0)
{
    // Lets one tree be built into repeatedly, as the Layout test does with two different flag
    // words.
    tree.Reset();
    // The address and size of the value give the builder the range against which field offsets are
    // worked out.
    TypeTreeBuilder builder(flags, tree, &value, sizeof(T));
    // Serialize visits the fields and not the value itself, so the root node is opened here and
    // has to be closed by the matching EndNode.
    builder.BeginNode("Base", type, &value, 0);
    value.Serialize(builder);
    builder.EndNode();
}

struct NodeExpectation
{
    int depth;
    const char* name;
    const char* type;
    // -1 stands for a variable size, which an array passes up to the nodes that enclose it.
    int byteSize;
    uint32_t metaFlags;
    bool isArray;
};

void ExpectNodes(const TypeTree& tree, const std::vector<NodeExpectation>& expected)
{
    // A count mismatch leaves this function before the loop can index past the shorter list. It
    // ends just this function, so the calling test still runs on.
    ASSERT_EQ(tree.NodeCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        // Goes through an iterator because names and types are stored as offsets, which Name() and
        // Type() turn back into text.
        TypeTreeIterator node(&tree, i);
        EXPECT_EQ(node.Node().m_Depth, expected[i].depth);
        EXPECT_STREQ(node.Name(), expected[i].name);
        EXPECT_STREQ(node.Type(), expected[i].type);
        EXPECT_EQ(node.Node().m_ByteSize, expected[i].byteSize);
        EXPECT_EQ(node.Node().m_MetaFlag, expected[i].metaFlags);
        EXPECT_EQ(node.Node().m_IsArray, expected[i].isArray ? 1 : 0);
    }
}

struct TypeTreeTest : testing::Test
{
    void SetUp() override { EnsureSerializeTestEnvironment(); }
};

TEST_F(TypeTreeTest, SharedNameOffsetsFollowTheNameList)
{
    TypeTree tree;
    // Offsets count bytes including terminators: "AABB" takes 5 bytes from 0, so "AnimationClip"
    // starts at 5. These values are part of the stored format, since a blob keeps the offset and
    // not the text.
    const std::pair<const char*, uint32_t> names[] = {
        {"AABB", 0}, {"AnimationClip", 5}, {"Base", 55}, {"int", 224}, {"m_ScriptingClassIdentifier", 1025}};
    for (const auto& [name, offset] : names)
        EXPECT_EQ(tree.InternString(name), kSharedStringBit | offset) << name;
    // "m_ScriptingClassIdentifier" is the last entry: 1025 plus 26 characters plus its terminator
    // gives 1052.
    EXPECT_EQ(kTypeTreeSharedStringsSize, 1052u);
    // Names found in the shared list add nothing to the tree's own string buffer.
    EXPECT_TRUE(tree.StringBuffer().empty());
}

TEST_F(TypeTreeTest, ClassWithOneFloatTakesBaseAndFloatFromTheSharedNames)
{
    FloatHolder holder(kMemTempAlloc);
    TypeTree tree;
    GenerateTypeTree(holder, tree, 0);
    // The root's size is the sum of its fields, here the 4 bytes of the single float.
    ExpectNodes(tree, {{0, "Base", "FloatHolder", 4, 0, false}, {1, "m_Value", "float", 4, 0, false}});
    const TypeTreeNode& root = tree.GetNode(0);
    const TypeTreeNode& value = tree.GetNode(1);
    EXPECT_EQ(root.m_Index, 0);
    EXPECT_EQ(value.m_Index, 1);
    EXPECT_EQ(value.m_Version, 1);
    EXPECT_NE(root.m_Name & kSharedStringBit, 0u);
    EXPECT_NE(value.m_Type & kSharedStringBit, 0u);
    // With the shared bit clear, the value is a plain offset into the tree's own buffer, which the
    // next check uses directly.
    EXPECT_EQ(value.m_Name & kSharedStringBit, 0u);
    EXPECT_STREQ(tree.StringBuffer().data() + value.m_Name, "m_Value");
}

struct NameHolder
{
    EngineString m_Name;
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
    }
};

TEST_F(TypeTreeTest, StringFieldIsAnAlignedCharArray)
{
    NameHolder holder;
    TypeTree tree;
    BuildTree(holder, tree, "NameHolder");
    // The array is what has no fixed size and what aligns. Its ancestors, the string and the root,
    // take over the -1 and carry kMetaAnyChildAligns in place of kMetaAlignAfter.
    ExpectNodes(tree, {{0, "Base", "NameHolder", -1, kMetaAnyChildAligns, false},
                       {1, "m_Name", "string", -1, kMetaAnyChildAligns, false},
                       {2, "Array", "Array", -1, kMetaAlignAfter, true},
                       {3, "size", "int", 4, 0, false},
                       {3, "data", "char", 1, 0, false}});
}

TEST_F(TypeTreeTest, NavigationWalksTheFlatNodeArray)
{
    NameHolder holder;
    TypeTree tree;
    BuildTree(holder, tree, "NameHolder");
    // The nodes lie in depth-first order with depths 0, 1, 2, 3, 3, so "size" is node 3 and "data"
    // is node 4. Stepping past the last sibling, above the root or below a leaf gives an end
    // iterator.
    TypeTreeIterator root = tree.Root();
    TypeTreeIterator name = root.FirstChild();
    TypeTreeIterator array = name.FirstChild();
    TypeTreeIterator size = array.FirstChild();
    EXPECT_STREQ(name.Name(), "m_Name");
    EXPECT_STREQ(size.Name(), "size");
    EXPECT_STREQ(size.NextSibling().Name(), "data");
    EXPECT_TRUE(size.NextSibling().NextSibling().IsEnd());
    EXPECT_EQ(size.LastChild(), size.NextSibling());
    EXPECT_EQ(size.NextSibling().Parent(), array);
    EXPECT_EQ(array.Parent(), name);
    EXPECT_TRUE(root.Parent().IsEnd());
    EXPECT_TRUE(name.NextSibling().IsEnd());
    EXPECT_TRUE(size.FirstChild().IsEnd());
}

struct Layout
{
    int32_t m_First = 0;
    std::vector<int32_t> m_Values;
    PPtr<SampleObject> m_Reference;
    int32_t m_Hidden = 0;
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_First, "m_First");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Reference, "m_Reference");
        // The flag has an effect only when the tree is built with kSerializeUnindexedMeta, which
        // the test below tries both ways.
        transfer.Transfer(m_Hidden, "m_Hidden", kMetaUnindexed);
    }
};

TEST_F(TypeTreeTest, ArraysMakeTheirParentVariableAndReferencesAreFileAndPathIDs)
{
    Layout layout;
    TypeTree tree;
    BuildTree(layout, tree, "Layout");
    // The reference has the fixed size 12, from a 4-byte file ID and an 8-byte path ID. The vector
    // makes the root variable as well, but without alignment flags, unlike a string.
    ExpectNodes(tree, {{0, "Base", "Layout", -1, 0, false},
                       {1, "m_First", "int", 4, 0, false},
                       {1, "m_Values", "vector", -1, 0, false},
                       {2, "Array", "Array", -1, 0, true},
                       {3, "size", "int", 4, 0, false},
                       {3, "data", "int", 4, 0, false},
                       {1, "m_Reference", "PPtr<SampleObject>", 12, 0, false},
                       {2, "m_FileID", "int", 4, 1, false},
                       {2, "m_PathID", "SInt64", 8, 1, false},
                       {1, "m_Hidden", "int", 4, kMetaUnindexed, false}});
    // Offsets are recorded for fields inside the object only.
    EXPECT_EQ(TypeTreeIterator(&tree, 1).ByteOffset(), int32_t(offsetof(Layout, m_First)));
    EXPECT_EQ(TypeTreeIterator(&tree, 2).ByteOffset(), int32_t(offsetof(Layout, m_Values)));
    // Node 5 is the element of m_Values, which lives outside the Layout object, so it has no
    // offset there.
    EXPECT_EQ(TypeTreeIterator(&tree, 5).ByteOffset(), -1);
    EXPECT_EQ(TypeTreeIterator(&tree, 9).ByteOffset(), int32_t(offsetof(Layout, m_Hidden)));
    EXPECT_EQ(tree.GetNode(9).m_Index, 9);

    // The same field had index 9, its position, when built with flags 0. With this flag the node
    // stays in the tree but its index becomes -1.
    BuildTree(layout, tree, "Layout", kSerializeUnindexedMeta);
    EXPECT_EQ(tree.GetNode(9).m_Index, -1);
}

struct TypelessHolder
{
    std::vector<uint8_t> m_Bytes;
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // The header takes a pointer to a 32-bit count, so the size is copied into a local first.
        // The header call comes before the bytes it describes.
        int32_t count = int32_t(m_Bytes.size());
        transfer.TypelessDataHeader(&count, "image data");
        transfer.TypelessDataBytes(count, m_Bytes.data());
    }
};

TEST_F(TypeTreeTest, TypelessDataIsAnAlignedArrayOfBytes)
{
    TypelessHolder holder;
    TypeTree tree;
    BuildTree(holder, tree, "TypelessHolder");
    // The typeless node is itself the array, with "size" and "data" directly below it. A string or
    // vector has a separate "Array" node in between.
    ExpectNodes(tree, {{0, "Base", "TypelessHolder", -1, kMetaAnyChildAligns, false},
                       {1, "image data", "TypelessData", -1, kMetaAlignAfter, true},
                       {2, "size", "int", 4, 0, false},
                       {2, "data", "UInt8", 1, 0, false}});
}

TEST_F(TypeTreeTest, EqualityIgnoresUnrelatedMetaFlagsButNotAlignment)
{
    FloatHolder holder(kMemTempAlloc);
    TypeTree a, b;
    GenerateTypeTree(holder, a, 0);
    GenerateTypeTree(holder, b, 0);
    EXPECT_TRUE(TypeTreesEqual(a.Root(), b.Root()));
    // Bit 0x1 does not change how the data is laid out, so the trees still compare equal.
    // Alignment does change it, and so the next flag makes them differ.
    b.GetNode(1).m_MetaFlag = 0x1;
    EXPECT_TRUE(TypeTreesEqual(a.Root(), b.Root()));
    b.GetNode(1).m_MetaFlag = kMetaAlignAfter;
    EXPECT_FALSE(TypeTreesEqual(a.Root(), b.Root()));
    // Puts the flags back so that the extra child is the sole difference left to find.
    b.GetNode(1).m_MetaFlag = 0;
    b.AddChild(1);
    EXPECT_FALSE(TypeTreesEqual(a.Root(), b.Root()));
}

TEST_F(TypeTreeTest, ObjectFieldsRecordTheirOffsetsInsideTheObject)
{
    SampleObject object(kMemTempAlloc);
    TypeTree tree;
    TypeTreeBuilder builder(0, tree, &object, sizeof(object));
    // No BeginNode is needed here: the virtual call produces the root node too, as the type check
    // on the root below confirms.
    object.VirtualSerialize(builder);
    auto offsetOf = [&object](const void* field) {
        return int32_t(static_cast<const char*>(field) - reinterpret_cast<const char*>(&object));
    };
    // Collects the direct fields by name. Looking up a name that was not visited would yield 0
    // instead of failing on its own.
    std::map<std::string, int32_t> offsets;
    for (TypeTreeIterator field = tree.Root().FirstChild(); !field.IsEnd(); field = field.NextSibling())
        offsets[field.Name()] = field.ByteOffset();
    EXPECT_STREQ(tree.Root().Type(), "SampleObject");
    EXPECT_EQ(offsets["m_Layer"], offsetOf(&object.m_Layer));
    EXPECT_EQ(offsets["m_Target"], offsetOf(&object.m_Target));
    EXPECT_EQ(offsets["m_Owner"], offsetOf(&object.m_Owner));
    EXPECT_STREQ(tree.Root().FirstChild().LastChild().Type(), "PPtr<Object>");
}

// Stored forms.

std::vector<uint8_t> BlobOf(const TypeTree& tree, bool swapped)
{
    std::vector<uint8_t> bytes;
    auto append = [&bytes](const void* data, size_t size) {
        const uint8_t* in = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), in, in + size);
    };
    // The blob starts with the node count and the string buffer size, 4 bytes each. The node
    // records follow, then the string bytes.
    int32_t counts[2] = {int32_t(tree.NodeCount()), int32_t(tree.StringBuffer().size())};
    for (int32_t& count : counts)
    {
        if (swapped)
            SwapEndianBytes(count);
        append(&count, 4);
    }
    for (size_t i = 0; i < tree.NodeCount(); ++i)
    {
        // Works on a copy, so that swapping leaves the source tree intact for later comparison.
        TypeTreeNode node = tree.GetNode(i);
        if (swapped)
        {
            // Depth and the array flag are single bytes and have no byte order, so they are left
            // out of the swaps.
            SwapEndianBytes(node.m_Version);
            SwapEndianBytes(node.m_Type);
            SwapEndianBytes(node.m_Name);
            SwapEndianBytes(node.m_ByteSize);
            SwapEndianBytes(node.m_Index);
            SwapEndianBytes(node.m_MetaFlag);
        }
        // The node is written as it lies in memory, so its member order and its 24-byte size are
        // the stored layout. Changing the struct would change these bytes.
        append(&node, sizeof(node));
    }
    append(tree.StringBuffer().data(), tree.StringBuffer().size());
    return bytes;
}

TEST_F(TypeTreeTest, BlobFormReadsInBothByteOrders)
{
    Layout layout;
    TypeTree built;
    BuildTree(layout, built, "Layout");
    for (bool swapped : {false, true})
    {
        std::vector<uint8_t> blob = BlobOf(built, swapped);
        // One byte that does not belong to the blob. The cursor must stop right before it, which
        // shows that the reader consumes exactly what the two counts announce.
        blob.push_back(0xEE);
        TypeTree read;
        const uint8_t* cursor = blob.data();
        ASSERT_TRUE(read.Read(cursor, blob.data() + blob.size(), 15, swapped));
        EXPECT_EQ(cursor, blob.data() + blob.size() - 1);
        EXPECT_TRUE(TypeTreesEqual(read.Root(), built.Root()));
        // Node 6 is m_Reference. Reading its type text checks that the string offsets and the
        // string bytes still fit together.
        EXPECT_STREQ(TypeTreeIterator(&read, 6).Type(), "PPtr<SampleObject>");
    }
}

TEST_F(TypeTreeTest, BlobWithBadNamesOrDepthsIsRefused)
{
    Layout layout;
    TypeTree built;
    BuildTree(layout, built, "Layout");
    const std::vector<uint8_t> good = BlobOf(built, false);
    // Skips the 8 bytes of counts and six nodes of 24 bytes, which gives 152, the start of node 6.
    // Within a node, depth is at byte 2, the type offset at 4 and the name offset at 8.
    const size_t nodeOffset = 8 + 24 * 6;
    struct Case
    {
        const char* what;
        size_t offset;
        uint32_t value;
        size_t width;
    };
    // Each case uses the first value out of range: an own offset equal to the buffer size, shared
    // offset 1052 when the last valid byte is 1051, or depth 2 right after the root's 0. The last
    // case gives node 6 depth 0, which would start a second tree.
    const Case cases[] = {
        {"own name past the buffer", nodeOffset + 8, uint32_t(built.StringBuffer().size()), 4},
        {"shared name past the shared buffer", nodeOffset + 4, kSharedStringBit | 1052, 4},
        {"depth jumps by two", 8 + 24 + 2, 2, 1},
        {"second root", nodeOffset + 2, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> blob = good;
        // For a width of 1 this copies the first byte of the 32-bit value, which holds the small
        // number on a little-endian machine.
        memcpy(blob.data() + c.offset, &c.value, c.width);
        CapturedMessages messages;
        TypeTree read;
        const uint8_t* cursor = blob.data();
        EXPECT_FALSE(read.Read(cursor, blob.data() + blob.size(), 17, false));
        // A refused blob leaves the cursor where it was, and the tree ends up with a single node
        // and not a partly read list.
        EXPECT_EQ(cursor, blob.data());
        EXPECT_EQ(read.NodeCount(), 1u);
        EXPECT_EQ(messages.Count("Fatal error while reading file. Header is invalid!"), 1);
    }
    // A string buffer without its last terminator.
    std::vector<uint8_t> unterminated = good;
    // The last byte of the blob is the terminator of the last own string, so without it that
    // string would run past the buffer.
    unterminated.back() = 'x';
    TypeTree read;
    const uint8_t* cursor = unterminated.data();
    CapturedMessages messages;
    EXPECT_FALSE(read.Read(cursor, unterminated.data() + unterminated.size(), 17, false));
}

TEST_F(TypeTreeTest, TruncatedBlobFailsWithoutAMessage)
{
    FloatHolder holder(kMemTempAlloc);
    TypeTree built;
    GenerateTypeTree(holder, built, 0);
    const std::vector<uint8_t> blob = BlobOf(built, false);
    CapturedMessages messages;
    // Covers no data at all, 7 of the 8 count bytes, and a blob that lacks just its final string
    // byte.
    for (size_t length : {size_t(0), size_t(7), blob.size() - 1})
    {
        TypeTree read;
        const uint8_t* cursor = blob.data();
        EXPECT_FALSE(read.Read(cursor, blob.data() + length, 12, false)) << length;
    }
    // Read as little-endian, both counts are 2147483647, far more than the 8 bytes present could
    // hold. The read has to fail on the available length.
    const std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F};
    TypeTree read;
    const uint8_t* cursor = huge.data();
    EXPECT_FALSE(read.Read(cursor, huge.data() + huge.size(), 12, false));
    // Running out of bytes fails silently, while content that is present but invalid logs the
    // header message.
    EXPECT_TRUE(messages.Lines().empty());
}

// Legacy records, written out field by field.
class LegacyWriter
{
public:
    // Collects a record stream in either byte order. The same setting is passed to TypeTree::Read,
    // so writer and reader agree.
    explicit LegacyWriter(bool swapped = false) : m_Swapped(swapped) {}
    // Includes the terminator, since strings in these records have no length in front and end at
    // the zero byte.
    void Text(const char* text) { m_Bytes.insert(m_Bytes.end(), text, text + strlen(text) + 1); }
    void Int(int32_t value)
    {
        if (m_Swapped)
            SwapEndianBytes(value);
        const uint8_t* in = reinterpret_cast<const uint8_t*>(&value);
        m_Bytes.insert(m_Bytes.end(), in, in + 4);
    }
    // The record layout of every version other than 2 and 3.
    void Node(const char* type, const char* name, int32_t byteSize, int32_t index, int32_t childCount)
    {
        // The type comes before the name. The three constants further down mean not an array,
        // version 1 and no meta flags.
        Text(type);
        Text(name);
        Int(byteSize);
        Int(index);
        Int(0);
        Int(1);
        Int(0);
        // The children's records follow directly, depth first, so a caller must write as many of
        // them as it announces here.
        Int(childCount);
    }
    bool Read(TypeTree& tree, int fileVersion) const
    {
        const uint8_t* cursor = m_Bytes.data();
        return tree.Read(cursor, m_Bytes.data() + m_Bytes.size(), fileVersion, m_Swapped);
    }

private:
    std::vector<uint8_t> m_Bytes;
    bool m_Swapped;
};

TEST_F(TypeTreeTest, LegacyChildCountAbove5000IsRefused)
{
    // 5000 is the largest accepted count, 5001 the first one refused, and -1 covers negative
    // counts.
    for (int32_t count : {5000, 5001, -1})
    {
        LegacyWriter writer;
        // All announced children are really written, so that 5001 fails because of the limit and
        // not through missing data. For -1 the loop adds none.
        writer.Node("Base", "Root", -1, 0, count);
        for (int32_t i = 0; i < count; ++i)
            writer.Node("int", "value", 4, i + 1, 0);
        CapturedMessages messages;
        TypeTree tree;
        const bool read = writer.Read(tree, 9);
        EXPECT_EQ(read, count == 5000) << count;
        // 5000 children and the root make 5001 nodes. After a refusal a single node remains.
        EXPECT_EQ(tree.NodeCount(), count == 5000 ? 5001u : 1u);
        EXPECT_EQ(messages.Count("Fatal error while reading file. Header is invalid!"), count == 5000 ? 0 : 1);
    }
}

TEST_F(TypeTreeTest, LegacyNodesAtDepth50AreRefused)
{
    for (int depth : {49, 50})
    {
        LegacyWriter writer;
        // Writes a chain in which each node but the last has one child. The deepest node is at
        // depth, so the accepted case has 50 nodes, at depths 0 to 49.
        for (int i = 0; i <= depth; ++i)
            writer.Node("int", "level", 4, i, i < depth ? 1 : 0);
        CapturedMessages messages;
        TypeTree tree;
        EXPECT_EQ(writer.Read(tree, 11), depth == 49) << depth;
    }
}

TEST_F(TypeTreeTest, LegacyRecordLayoutsByFileVersion)
{
    // Version 3: is-array and version only; 32-bit type names are renamed.
    LegacyWriter v3(true);
    v3.Text("Base");
    v3.Text("Base");
    // The four words are byte size, is-array, version and child count. The stored size 8 is kept
    // as it is, although the single child takes 4.
    v3.Int(8);
    v3.Int(0);
    v3.Int(2);
    v3.Int(1);
    v3.Text("SInt32");
    v3.Text("m_A");
    v3.Int(4);
    v3.Int(0);
    v3.Int(1);
    v3.Int(0);
    TypeTree tree;
    ASSERT_TRUE(v3.Read(tree, 3));
    ExpectNodes(tree, {{0, "Base", "Base", 8, 0, false}, {1, "m_A", "int", 4, 0, false}});
    EXPECT_EQ(tree.GetNode(0).m_Version, 2);
    // This layout stores no index, so the node gets -1, and its meta flags stay 0.
    EXPECT_EQ(tree.GetNode(1).m_Index, -1);

    // Version 2: an ignored word before the index.
    LegacyWriter v2;
    v2.Text("UInt32");
    v2.Text("m_B");
    // In order: byte size 4, the ignored 99, index 7, is-array 1, version 3, meta flags 0x4001 and
    // no children.
    for (int32_t value : {4, 99, 7, 1, 3, 0x4001, 0})
        v2.Int(value);
    // The tree still holds the two nodes of the version 3 record. A read replaces them, so one
    // node is expected afterwards.
    ASSERT_TRUE(v2.Read(tree, 2));
    ExpectNodes(tree, {{0, "m_B", "unsigned int", 4, 0x4001, true}});
    EXPECT_EQ(tree.GetNode(0).m_Index, 7);
    EXPECT_EQ(tree.GetNode(0).m_Version, 3);
}

TEST_F(TypeTreeTest, LegacyTruncatedRecordFails)
{
    LegacyWriter writer;
    writer.Node("Base", "Root", -1, 0, 1);
    // The root announces one child, but the data stops after the child's type, before its name and
    // numbers.
    writer.Text("int");
    TypeTree tree;
    CapturedMessages messages;
    EXPECT_FALSE(writer.Read(tree, 9));
    // The half-read child does not stay behind in the tree.
    EXPECT_EQ(tree.NodeCount(), 1u);
}
} // namespace
