/*
 * Turns a run of an object's serialization code into a type tree. A stack of open nodes follows
 * the nesting: BeginNode adds a node under the top one and pushes it, and EndNode pops it and adds
 * its size to its parent. Sizes and alignment marks therefore travel upward as nodes close, while
 * meta flags are handed down as they open.
 */
#include "Runtime/Serialize/TypeTreeBuilder.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

TypeTreeBuilder::TypeTreeBuilder(uint32_t flags, TypeTree& tree, const void* base, size_t size,
                                 const void* secondaryBase, size_t secondarySize)
    : TransferBase(flags), m_Tree(tree), m_OpenNodes(kMemTypeTree), m_Base(static_cast<const uint8_t*>(base)),
      m_Size(size), m_SecondaryBase(static_cast<const uint8_t*>(secondaryBase)), m_SecondarySize(secondarySize)
{
}

void TypeTreeBuilder::RecordByteOffset(size_t node, const void* fieldAddress)
{
    // Compared as integers: the field may lie anywhere.
    const uintptr_t address = reinterpret_cast<uintptr_t>(fieldAddress);
    const uintptr_t base = reinterpret_cast<uintptr_t>(m_Base);
    const uintptr_t secondary = reinterpret_cast<uintptr_t>(m_SecondaryBase);
    if (fieldAddress == nullptr)
        return;
    // Testing against the base first keeps the subtraction from wrapping. Temporaries such as an
    // array's element lie in neither range and get no offset; 16 bytes into the secondary range is
    // recorded as 0x80000010.
    if (m_Base != nullptr && address >= base && address - base < m_Size)
        m_Tree.SetByteOffset(node, int32_t(address - base));
    else if (m_SecondaryBase != nullptr && address >= secondary && address - secondary < m_SecondarySize)
        m_Tree.SetByteOffset(node, int32_t(uint32_t(address - secondary) | kSecondaryByteOffsetBit));
}

void TypeTreeBuilder::BeginNode(const char* name, const char* type, const void* fieldAddress, uint32_t metaFlags)
{
    size_t node = 0;
    if (m_OpenNodes.empty())
        m_Tree.GetNode(0).m_MetaFlag = metaFlags;
    else
    {
        const uint32_t inherited = CurrentNode().m_MetaFlag;
        node = m_Tree.AddChild(m_OpenNodes.back());
        // The any-child-aligns flag tells of a node's own descendants, so a parent's must not be
        // inherited.
        m_Tree.GetNode(node).m_MetaFlag = (metaFlags | inherited) & ~uint32_t(kMetaAnyChildAligns);
    }
    m_Tree.SetType(node, type);
    m_Tree.SetName(node, name);
    TypeTreeNode& record = m_Tree.GetNode(node);
    // Zero instead of the new node's -1, so that EndNode can add up the children: sizes 4 and 8
    // give 12, while a single -1 makes the parent -1.
    record.m_ByteSize = 0;
    if ((record.m_MetaFlag & kMetaUnindexed) != 0 && HasFlag(kSerializeUnindexedMeta))
        record.m_Index = -1;
    else
        record.m_Index = m_NextIndex++;
    RecordByteOffset(node, fieldAddress);
    m_OpenNodes.push_back(node);
}

void TypeTreeBuilder::EndNode()
{
    const TypeTreeNode child = CurrentNode();
    m_OpenNodes.pop_back();
    if (m_OpenNodes.empty())
        return;
    TypeTreeNode& parent = CurrentNode();
    parent.m_ByteSize = parent.m_ByteSize == -1 || child.m_ByteSize == -1 ? -1 : parent.m_ByteSize + child.m_ByteSize;
    // Padding is not part of the summed size, so the mark is passed on to the enclosing nodes.
    if (child.m_MetaFlag & kMetaAnyChildAligns)
        parent.m_MetaFlag |= kMetaAnyChildAligns;
}

void TypeTreeBuilder::BeginArray(const char* name, const char* type, const int32_t* count, uint32_t metaFlags)
{
    BeginNode(name, type, nullptr, metaFlags);
    CurrentNode().m_IsArray = 1;
    BeginNode("size", "int", count, 0);
    CurrentNode().m_ByteSize = 4;
    EndNode();
}

void TypeTreeBuilder::EndArray()
{
    // Replaces the sum of count and one element, and must come before EndNode so that the
    // enclosing node turns -1 too.
    CurrentNode().m_ByteSize = -1;
    EndNode();
}

void TypeTreeBuilder::Align()
{
    const size_t current = m_OpenNodes.back();
    const uint8_t childDepth = uint8_t(m_Tree.GetNode(current).m_Depth + 1);
    // The current node's descendants are the nodes after it; its last child is the last of them at depth + 1.
    for (size_t i = m_Tree.NodeCount(); i-- > current + 1;)
    {
        if (m_Tree.GetNode(i).m_Depth == childDepth)
        {
            m_Tree.GetNode(i).m_MetaFlag |= kMetaAlignAfter;
            m_Tree.GetNode(current).m_MetaFlag |= kMetaAnyChildAligns;
            return;
        }
    }
}

void TypeTreeBuilder::TypelessDataHeader(int32_t* count, const char* name, uint32_t metaFlags)
{
    BeginArray(name, "TypelessData", count, metaFlags);
    BeginNode("data", "UInt8", nullptr, 0);
    CurrentNode().m_ByteSize = 1;
    EndNode();
    CurrentNode().m_ByteSize = -1;
    EndNode();
    // The array node is closed by now, so this marks the whole block as followed by padding, not
    // its single bytes.
    Align();
}

void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags, const void* secondaryBase, size_t secondarySize)
{
    tree.Reset();
    const ClassRecord* record = FindClassRecord(object.GetClassID());
    // A class without a record gets size 0, so no field is given an offset from the object.
    const size_t size = record != nullptr ? size_t(record->instanceSize) : 0;
    TypeTreeBuilder builder(flags, tree, &object, size, secondaryBase, secondarySize);
    object.VirtualSerialize(builder);
}
