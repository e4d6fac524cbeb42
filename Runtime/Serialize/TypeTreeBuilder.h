#pragma once

#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

class Object;

// Builds the type tree of an object by running its Serialize: one node per
// visited field, in visit order, with the field's offset inside the object
// when the field lies in the object (or in the secondary range).
class TypeTreeBuilder : public TransferBase<TypeTreeBuilder>
{
public:
    TypeTreeBuilder(uint32_t flags, TypeTree& tree, const void* base, size_t size, const void* secondaryBase = nullptr,
                    size_t secondarySize = 0);
    TypeTreeBuilder(const TypeTreeBuilder&) = delete;
    TypeTreeBuilder& operator=(const TypeTreeBuilder&) = delete;

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        BeginNode(name, SerializeTraits<T>::GetTypeString(), FieldAddress(data), metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndNode();
    }

    template<class T>
    void TransferBasicData(T&)
    {
        CurrentNode().m_ByteSize = int32_t(sizeof(T));
    }

    template<class Container>
    void TransferSTLStyleArray(Container&)
    {
        int32_t count = 0;
        BeginArray("Array", "Array", &count, 0);
        MutableElementOf<Container> element{};
        Transfer(element, "data");
        EndArray();
    }

    void TransferPPtrInstanceID(InstanceID&)
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        Transfer(fileID, "m_FileID", 1);
        Transfer(pathID, "m_PathID", 1);
    }

    bool ResolvesObjectPointers(bool&) const { return false; }

    void BeginNode(const char* name, const char* type, const void* fieldAddress, uint32_t metaFlags);
    void EndNode();
    void BeginArray(const char* name, const char* type, const int32_t* count, uint32_t metaFlags);
    void EndArray();
    // Marks the current node's last child as followed by padding.
    void Align();
    void SetVersion(int version) { CurrentNode().m_Version = int16_t(version); }
    // Adds meta flags to the node being described, for a type that always
    // carries them; the fields it opens afterwards inherit them.
    void AddMetaFlags(uint32_t metaFlags) { CurrentNode().m_MetaFlag |= metaFlags; }

    void TypelessDataHeader(int32_t* count, const char* name, uint32_t metaFlags = 0);
    void TypelessDataBytes(int32_t, const void*) {}

private:
    template<class T>
    static const void* FieldAddress(T& data)
    {
        return &data;
    }
    // The field is the pointer itself, not the stand-in that carries it.
    template<class T>
    static const void* FieldAddress(ObjectPointerField<T>& data)
    {
        return &data.pointer;
    }

    TypeTreeNode& CurrentNode() { return m_Tree.GetNode(m_OpenNodes.back()); }
    void RecordByteOffset(size_t node, const void* fieldAddress);

    TypeTree& m_Tree;
    // The open nodes from the root down; the last one is current.
    dynamic_array<size_t> m_OpenNodes;
    const uint8_t* m_Base;
    size_t m_Size;
    const uint8_t* m_SecondaryBase;
    size_t m_SecondarySize;
    int32_t m_NextIndex = 0;
};

// Resets the tree and fills it with the object's layout: a root "Base" whose
// type is the class name, then the fields of the class's Serialize. Fields in
// the secondary range (the object's script instance) get offsets from its
// start, marked with kSecondaryByteOffsetBit.
void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags, const void* secondaryBase = nullptr,
                      size_t secondarySize = 0);
