#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

// One field of a serialized layout. The same 24 bytes in memory and in files.
struct TypeTreeNode
{
    int16_t m_Version;
    uint8_t m_Depth;
    uint8_t m_IsArray;
    // Name offsets: bit 31 set means an offset into TypeTreeSharedStrings,
    // clear an offset into the tree's own string buffer.
    uint32_t m_Type;
    uint32_t m_Name;
    // -1 when the field's size varies.
    int32_t m_ByteSize;
    // Running number in visit order, -1 for unnumbered nodes.
    int32_t m_Index;
    uint32_t m_MetaFlag;
};
static_assert(sizeof(TypeTreeNode) == 24, "type-tree nodes are stored as they lie in memory");

constexpr uint32_t kSharedStringBit = 0x80000000u;
// A byte offset with this bit set lies in the builder's secondary range (script data).
constexpr uint32_t kSecondaryByteOffsetBit = 0x80000000u;

class TypeTree;

// A node of a tree; the end iterator has no tree. Navigation scans the flat,
// depth-first node array.
class TypeTreeIterator
{
public:
    TypeTreeIterator() = default;
    TypeTreeIterator(const TypeTree* tree, size_t index) : m_Tree(tree), m_Index(index) {}

    bool IsEnd() const { return m_Tree == nullptr; }
    size_t Index() const { return m_Index; }
    const TypeTreeNode& Node() const;
    const char* Name() const;
    const char* Type() const;
    // The field's offset inside the object, -1 when none was recorded.
    int32_t ByteOffset() const;

    TypeTreeIterator FirstChild() const;
    TypeTreeIterator NextSibling() const;
    TypeTreeIterator Parent() const;
    // Called on a first child: the last of its siblings.
    TypeTreeIterator LastChild() const;

    bool operator==(const TypeTreeIterator& other) const
    {
        return m_Tree == other.m_Tree && (m_Tree == nullptr || m_Index == other.m_Index);
    }

private:
    const TypeTree* m_Tree = nullptr;
    size_t m_Index = 0;
};

// The serialized layout of one class: its nodes depth-first in visit order,
// the names they use, and the byte offset of each field inside the object.
class TypeTree
{
public:
    TypeTree();

    // Back to one root node with nothing else.
    void Reset();

    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }
    TypeTreeNode& GetNode(size_t index) { return m_Nodes[index]; }
    const TypeTreeNode& GetNode(size_t index) const { return m_Nodes[index]; }
    size_t NodeCount() const { return m_Nodes.size(); }
    const dynamic_array<char>& StringBuffer() const { return m_StringBuffer; }

    // Appends a child after the parent's existing descendants.
    size_t AddChild(size_t parent);
    void SetType(size_t node, const char* text) { m_Nodes[node].m_Type = InternString(text); }
    void SetName(size_t node, const char* text) { m_Nodes[node].m_Name = InternString(text); }
    uint32_t InternString(const char* text);
    // Resolves an offset through the two buffers; "" when it points nowhere.
    const char* GetString(uint32_t offset) const;

    void SetByteOffset(size_t node, int32_t value);
    int32_t GetByteOffset(size_t node) const { return node < m_ByteOffsets.size() ? m_ByteOffsets[node] : -1; }

    // Reads a stored tree: the blob form for file versions 10 and 12 and
    // above, the legacy form otherwise. Advances cursor past what was read.
    // False for a truncated or invalid tree, which then stays as it was reset.
    bool Read(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swapped);

private:
    bool ReadBlob(const uint8_t*& cursor, const uint8_t* end, bool swapped);
    bool ReadLegacyNode(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swapped, size_t node,
                        int depth);
    bool IsValidNameOffset(uint32_t offset) const;
    bool HasValidShape() const;

    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<int32_t> m_ByteOffsets;
};

// Equal byte size, version, type and name text and kMetaAlignAfter bit, and
// pairwise equal children, equally many.
bool TypeTreesEqual(TypeTreeIterator a, TypeTreeIterator b);
