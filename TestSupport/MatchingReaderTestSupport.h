#pragma once

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Serialize/TypeTreeMatchingReader.h"
#include "TestSupport/SerializeTestSupport.h"

#include <cstdio>
#include <string>

// The type tree a value's Serialize describes, under a root "Base" of the value's type.
template<class T>
void BuildTypeTree(T& value, TypeTree& tree)
{
    tree.Reset();
    TypeTreeBuilder builder(0, tree, &value, sizeof(T));
    builder.BeginNode("Base", T::GetTypeString(), &value, 0);
    value.Serialize(builder);
    builder.EndNode();
}

// Reads bytes laid out as the stored tree says into value; returns where the reader ended.
template<class T>
size_t ReadMatching(const TypeTree& stored, const std::vector<uint8_t>& bytes, T& value, uint32_t flags = 0)
{
    uint8_t* block = const_cast<uint8_t*>(bytes.data());
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size() + 1);
    TypeTreeMatchingReader reader;
    reader.Begin(stored.Root(), 0, bytes.size(), flags, kMemTempAlloc).Begin(cacher, 0, bytes.size());
    reader.ReadObject(value, T::GetTypeString());
    return reader.End();
}

// Writes stored with its own layout and reads the bytes into target.
template<class Stored, class Target>
void ReadAs(Stored& stored, Target& target)
{
    TypeTree tree;
    BuildTypeTree(stored, tree);
    ReadMatching(tree, WriteToBytes(stored), target);
}

// The same for whole objects, through their serialization entry points.
inline void BuildObjectTypeTree(Object& object, size_t size, TypeTree& tree)
{
    tree.Reset();
    TypeTreeBuilder builder(0, tree, &object, size);
    object.VirtualSerialize(builder);
}

inline void ReadObjectMatching(const TypeTree& stored, const std::vector<uint8_t>& bytes, Object& object,
                               uint32_t flags = 0)
{
    uint8_t* block = const_cast<uint8_t*>(bytes.data());
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size() + 1);
    TypeTreeMatchingReader reader;
    reader.Begin(stored.Root(), 0, bytes.size(), flags, kMemTempAlloc).Begin(cacher, 0, bytes.size());
    object.VirtualSerialize(reader);
    reader.End();
}

// One line per node below the root down to maxDepth, in visit order: depth,
// type, name, byte size and meta flags.
inline std::string DumpTypeTree(const TypeTree& tree, int maxDepth)
{
    std::string text;
    for (size_t i = 1; i < tree.NodeCount(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        if (node.Node().m_Depth > maxDepth)
            continue;
        char line[200];
        std::snprintf(line, sizeof(line), "%d %s %s %d 0x%x\n", node.Node().m_Depth, node.Type(), node.Name(),
                      node.Node().m_ByteSize, node.Node().m_MetaFlag);
        text += line;
    }
    return text;
}

// An object made from code, destroyed with the scope.
template<class T>
struct ScopedObject
{
    ScopedObject() : object(CreateObject()) {}
    ~ScopedObject() { DeleteObject(object); }
    ScopedObject(const ScopedObject&) = delete;
    ScopedObject& operator=(const ScopedObject&) = delete;
    T* operator->() { return object; }
    T& operator*() { return *object; }

    T* object;

private:
    static T* CreateObject()
    {
        T* created = new (AllocateObjectStorage(sizeof(T), kMemBaseObject)) T(kMemBaseObject);
        Object::AllocateAndAssignInstanceID(created);
        return created;
    }
};
