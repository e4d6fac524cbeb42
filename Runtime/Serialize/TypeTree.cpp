/*
 * Holds a serialized layout as one flat node array in depth-first order, in which only a node's
 * depth tells who its parent is. Iterators step through that array by index and compare depths,
 * while names are offsets into either the shared strings or the tree's own buffer. A stored tree
 * comes in as a block of raw nodes or as recursive records with inline text, and a failed read of
 * either leaves a lone root. Children are appended at the array's end, so a tree must be built in
 * visit order.
 */
#include "Runtime/Serialize/TypeTree.h"

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/CommonStringTable.h"
#include "Runtime/Serialize/SerializeFlags.h"
#include "Runtime/Serialize/TransferBase.h"

#include <cstring>

namespace
{
constexpr uint32_t kMaxLegacyChildCount = 5000;
constexpr int kMaxLegacyDepth = 50;

TypeTreeNode MakeNode(uint8_t depth)
{
    return TypeTreeNode{1, depth, 0, 0, 0, -1, -1, 0};
}

void ReportInvalidHeader()
{
    ErrorString("Fatal error while reading file. Header is invalid!");
}

// False when fewer than 4 bytes remain.
bool ReadInt32(const uint8_t*& cursor, const uint8_t* end, bool swapped, int32_t& value)
{
    if (end - cursor < 4)
        return false;
    memcpy(&value, cursor, 4);
    if (swapped)
        SwapEndianBytes(value);
    cursor += 4;
    return true;
}

// A name that reaches the end of the data without a terminator ends there.
EngineString ReadLegacyString(const uint8_t*& cursor, const uint8_t* end)
{
    const uint8_t* terminator = static_cast<const uint8_t*>(memchr(cursor, 0, size_t(end - cursor)));
    const uint8_t* stop = terminator ? terminator : end;
    EngineString text(reinterpret_cast<const char*>(cursor), size_t(stop - cursor));
    cursor = terminator ? terminator + 1 : end;
    return text;
}
} // namespace

const TypeTreeNode& TypeTreeIterator::Node() const
{
    return m_Tree->GetNode(m_Index);
}

const char* TypeTreeIterator::Name() const
{
    return m_Tree->GetString(Node().m_Name);
}

const char* TypeTreeIterator::Type() const
{
    return m_Tree->GetString(Node().m_Type);
}

int32_t TypeTreeIterator::ByteOffset() const
{
    return m_Tree->GetByteOffset(m_Index);
}

TypeTreeIterator TypeTreeIterator::FirstChild() const
{
    const size_t next = m_Index + 1;
    if (next < m_Tree->NodeCount() && m_Tree->GetNode(next).m_Depth == Node().m_Depth + 1)
        return TypeTreeIterator(m_Tree, next);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::NextSibling() const
{
    const uint8_t depth = Node().m_Depth;
    for (size_t i = m_Index + 1; i < m_Tree->NodeCount(); ++i)
    {
        // Deeper nodes are descendants and are skipped. With depths 0, 1, 2, 2, 1 the next sibling
        // of node 1 is node 4; meeting a shallower node first means the parent's subtree has
        // ended.
        const uint8_t other = m_Tree->GetNode(i).m_Depth;
        if (other <= depth)
            return other == depth ? TypeTreeIterator(m_Tree, i) : TypeTreeIterator();
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    const uint8_t depth = Node().m_Depth;
    for (size_t i = m_Index; depth > 0 && i-- > 0;)
    {
        if (m_Tree->GetNode(i).m_Depth == depth - 1)
            return TypeTreeIterator(m_Tree, i);
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::LastChild() const
{
    TypeTreeIterator last = *this;
    for (TypeTreeIterator next = NextSibling(); !next.IsEnd(); next = next.NextSibling())
        last = next;
    return last;
}

TypeTree::TypeTree() : m_Nodes(kMemTypeTree), m_StringBuffer(kMemTypeTree), m_ByteOffsets(kMemTypeTree)
{
    m_Nodes.push_back(MakeNode(0));
}

void TypeTree::Reset()
{
    m_Nodes.clear();
    m_Nodes.push_back(MakeNode(0));
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
}

size_t TypeTree::AddChild(size_t parent)
{
    // Depth alone ties the child to its parent, so no node after the parent may be as shallow as
    // the parent is, or the child would fall under that one. The push may move the array, so
    // references from GetNode do not outlive it.
    m_Nodes.push_back(MakeNode(uint8_t(m_Nodes[parent].m_Depth + 1)));
    return m_Nodes.size() - 1;
}

uint32_t TypeTree::InternString(const char* text)
{
    // Common names get an offset into the shared array, marked by bit 31. The subtraction relies
    // on Find returning a pointer into TypeTreeSharedStrings.
    if (const CommonStringTable* table = GetCommonStringTable())
    {
        if (const char* shared = table->Find(text))
            return kSharedStringBit | uint32_t(shared - TypeTreeSharedStrings);
    }
    // Walks the terminated texts one after another, so that a repeated name is stored once. With
    // "Base" alone in the buffer, the next new name goes to offset 5.
    for (size_t offset = 0; offset < m_StringBuffer.size();)
    {
        const char* name = m_StringBuffer.data() + offset;
        if (strcmp(name, text) == 0)
            return uint32_t(offset);
        offset += strlen(name) + 1;
    }
    const uint32_t offset = uint32_t(m_StringBuffer.size());
    const size_t length = strlen(text) + 1;
    m_StringBuffer.resize(offset + length);
    memcpy(m_StringBuffer.data() + offset, text, length);
    return offset;
}

bool TypeTree::IsValidNameOffset(uint32_t offset) const
{
    if (offset & kSharedStringBit)
        return (offset & ~kSharedStringBit) < kTypeTreeSharedStringsSize;
    return offset < m_StringBuffer.size();
}

const char* TypeTree::GetString(uint32_t offset) const
{
    if (!IsValidNameOffset(offset))
        return "";
    if (offset & kSharedStringBit)
        return TypeTreeSharedStrings + (offset & ~kSharedStringBit);
    return m_StringBuffer.data() + offset;
}

void TypeTree::SetByteOffset(size_t node, int32_t value)
{
    // Slots in between are filled with -1, the mark for no recorded offset.
    if (m_ByteOffsets.size() <= node)
        m_ByteOffsets.resize(node + 1, -1);
    m_ByteOffsets[node] = value;
}

bool TypeTree::Read(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swapped)
{
    Reset();
    const bool blob = fileVersion == 10 || fileVersion >= 12;
    // A failed legacy read can leave the cursor partway through the data, while a failed blob read
    // does not move it.
    const bool read = blob ? ReadBlob(cursor, end, swapped) : ReadLegacyNode(cursor, end, fileVersion, swapped, 0, 0);
    if (!read)
        Reset();
    return read;
}

// Every node lies one level below some earlier node, the root alone at depth
// 0, and every name points into a buffer at a terminated text.
bool TypeTree::HasValidShape() const
{
    if (m_Nodes.empty() || m_Nodes[0].m_Depth != 0)
        return false;
    // With a final zero byte, an offset inside the buffer reaches a terminator before the buffer
    // ends, even when it points into the middle of a name.
    if (!m_StringBuffer.empty() && m_StringBuffer.back() != 0)
        return false;
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        const TypeTreeNode& node = m_Nodes[i];
        // Going deeper is allowed one level at a time, so depths 0, 1, 3 are refused while 0, 1,
        // 2, 1 pass.
        if (i > 0 && (node.m_Depth == 0 || node.m_Depth > m_Nodes[i - 1].m_Depth + 1))
            return false;
        if (!IsValidNameOffset(node.m_Type) || !IsValidNameOffset(node.m_Name))
            return false;
    }
    return true;
}

bool TypeTree::ReadBlob(const uint8_t*& cursor, const uint8_t* end, bool swapped)
{
    const uint8_t* position = cursor;
    int32_t nodeCount = 0;
    int32_t stringSize = 0;
    if (!ReadInt32(position, end, swapped, nodeCount) || !ReadInt32(position, end, swapped, stringSize))
        return false;
    const size_t remaining = size_t(end - position);
    // The string size is tested before it is subtracted, and dividing avoids an overflowing
    // product of node count and node size. With 100 bytes left and 28 of text, 72 / 24 allows
    // three nodes at most.
    if (nodeCount < 0 || stringSize < 0 || size_t(stringSize) > remaining ||
        (remaining - size_t(stringSize)) / sizeof(TypeTreeNode) < size_t(nodeCount))
        return false;

    m_Nodes.resize(size_t(nodeCount));
    memcpy(m_Nodes.data(), position, size_t(nodeCount) * sizeof(TypeTreeNode));
    position += size_t(nodeCount) * sizeof(TypeTreeNode);
    m_StringBuffer.assign(position, position + stringSize);
    position += stringSize;
    if (swapped)
    {
        for (TypeTreeNode& node : m_Nodes)
        {
            SwapEndianBytes(node.m_Version);
            SwapEndianBytes(node.m_Type);
            SwapEndianBytes(node.m_Name);
            SwapEndianBytes(node.m_ByteSize);
            SwapEndianBytes(node.m_Index);
            SwapEndianBytes(node.m_MetaFlag);
        }
    }
    if (!HasValidShape())
    {
        ReportInvalidHeader();
        return false;
    }
    cursor = position;
    return true;
}

bool TypeTree::ReadLegacyNode(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swapped, size_t node,
                              int depth)
{
    // Bounds the recursion on damaged data: the root is at 0, so 49 is the deepest level accepted.
    if (depth >= kMaxLegacyDepth)
    {
        ReportInvalidHeader();
        return false;
    }
    EngineString type = ReadLegacyString(cursor, end);
    // Brings these spellings to the names that the converters and the array size field use, since
    // types are compared as text.
    if (type == "SInt32")
        type = "int";
    else if (type == "UInt32")
        type = "unsigned int";
    SetType(node, type.c_str());
    SetName(node, ReadLegacyString(cursor, end).c_str());

    int32_t byteSize = 0, ignored = 0, index = -1, isArray = 0, version = 1, metaFlag = 0;
    bool read = ReadInt32(cursor, end, swapped, byteSize);
    // Version 2 has an additional integer ahead of the index. Version 3 has neither index nor meta
    // flag, so those keep -1 and 0.
    if (fileVersion == 2)
        read = read && ReadInt32(cursor, end, swapped, ignored) && ReadInt32(cursor, end, swapped, index);
    else if (fileVersion != 3)
        read = read && ReadInt32(cursor, end, swapped, index);
    read = read && ReadInt32(cursor, end, swapped, isArray) && ReadInt32(cursor, end, swapped, version);
    if (fileVersion != 3)
        read = read && ReadInt32(cursor, end, swapped, metaFlag);
    int32_t childCount = 0;
    if (!read || !ReadInt32(cursor, end, swapped, childCount))
        return false;

    TypeTreeNode& record = m_Nodes[node];
    record.m_ByteSize = byteSize;
    record.m_Index = index;
    record.m_IsArray = uint8_t(isArray);
    record.m_Version = int16_t(version);
    record.m_MetaFlag = uint32_t(metaFlag);

    // The unsigned comparison also catches negative counts: -1 becomes 4294967295.
    if (uint32_t(childCount) > kMaxLegacyChildCount)
    {
        ReportInvalidHeader();
        return false;
    }
    for (int32_t i = 0; i < childCount; ++i)
    {
        // The child is appended just before its own subtree is read, which yields the depth-first
        // order the iterators need.
        if (!ReadLegacyNode(cursor, end, fileVersion, swapped, AddChild(node), depth + 1))
            return false;
    }
    return true;
}

bool TypeTreesEqual(TypeTreeIterator a, TypeTreeIterator b)
{
    const TypeTreeNode& x = a.Node();
    const TypeTreeNode& y = b.Node();
    // Texts are compared rather than offsets, because each tree has its own string buffer. The
    // exclusive or leaves the flag bits that differ, and the mask drops all but the alignment bit.
    // Running numbers and the array mark do not count.
    if (x.m_ByteSize != y.m_ByteSize || x.m_Version != y.m_Version ||
        ((x.m_MetaFlag ^ y.m_MetaFlag) & kMetaAlignAfter) != 0 || strcmp(a.Type(), b.Type()) != 0 ||
        strcmp(a.Name(), b.Name()) != 0)
        return false;
    TypeTreeIterator childA = a.FirstChild();
    TypeTreeIterator childB = b.FirstChild();
    for (; !childA.IsEnd() && !childB.IsEnd(); childA = childA.NextSibling(), childB = childB.NextSibling())
    {
        if (!TypeTreesEqual(childA, childB))
            return false;
    }
    return childA.IsEnd() && childB.IsEnd();
}
