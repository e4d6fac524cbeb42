/*
 * Joins virtual dispatch to a class's Serialize template, which cannot itself be virtual. The type
 * of the transfer argument selects the overload and the object's dynamic type selects the class.
 * The writer, the two binary readers and the remapper call Serialize directly; the type-tree
 * builder wraps that call in a root node, and the matching reader receives the whole object
 * through ReadObject. The three macros repeat the same six back-ends, so a new one has to be added
 * to each: an override that is declared but not defined fails to link.
 */
#pragma once

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Serialize/SerializeFlags.h"

// The serialization entry points of an object class: each runs the class's
// one Serialize template on one back-end. Put DECLARE_OBJECT_SERIALIZE() in
// the class and IMPLEMENT_OBJECT_SERIALIZE(Class) in its source file, which
// includes Runtime/Serialize/TransferFunctions.h. The type-tree entry opens
// the root node "Base" with the class name as its type.
#define DECLARE_OBJECT_SERIALIZE()                                                                                     \
    void VirtualSerialize(BinaryObjectWriter& transfer) override;                                                      \
    void VirtualSerialize(BinaryObjectReader& transfer) override;                                                      \
    void VirtualSerialize(PPtrRemapper& transfer) override;                                                            \
    void VirtualSerialize(TypeTreeBuilder& transfer) override;                                                         \
    void VirtualSerialize(SwappedBinaryObjectReader& transfer) override;                                               \
    void VirtualSerialize(TypeTreeMatchingReader& transfer) override;

// The definitions are not inline, so expand this in one source file per class; a second expansion
// gives duplicate symbols. Serialize is looked up from inside the class: a class without its own
// template would quietly use an inherited one and leave out its own fields. In the builder entry,
// BeginNode and EndNode must stay paired around Serialize so that the fields become children of
// the root; for Transform, that root has the type Transform::kClassName. Keep the backslash on
// each line but the last, and put no line comment inside, as it would swallow the lines joined
// after it.
#define IMPLEMENT_OBJECT_SERIALIZE(Class)                                                                              \
    void Class::VirtualSerialize(BinaryObjectWriter& transfer)                                                         \
    {                                                                                                                  \
        Serialize(transfer);                                                                                           \
    }                                                                                                                  \
    void Class::VirtualSerialize(BinaryObjectReader& transfer)                                                         \
    {                                                                                                                  \
        Serialize(transfer);                                                                                           \
    }                                                                                                                  \
    void Class::VirtualSerialize(PPtrRemapper& transfer)                                                               \
    {                                                                                                                  \
        Serialize(transfer);                                                                                           \
    }                                                                                                                  \
    void Class::VirtualSerialize(TypeTreeBuilder& transfer)                                                            \
    {                                                                                                                  \
        transfer.BeginNode("Base", Class::kClassName, this, 0);                                                        \
        Serialize(transfer);                                                                                           \
        transfer.EndNode();                                                                                            \
    }                                                                                                                  \
    void Class::VirtualSerialize(SwappedBinaryObjectReader& transfer)                                                  \
    {                                                                                                                  \
        Serialize(transfer);                                                                                           \
    }                                                                                                                  \
    void Class::VirtualSerialize(TypeTreeMatchingReader& transfer)                                                     \
    {                                                                                                                  \
        transfer.ReadObject(*this, Class::kClassName);                                                                 \
    }

// For a class whose Serialize body lives in its source file: instantiates it
// there for every back-end, so that derived classes reach it too.
#define INSTANTIATE_OBJECT_SERIALIZE(Class)                                                                            \
    template void Class::Serialize(BinaryObjectWriter&);                                                               \
    template void Class::Serialize(BinaryObjectReader&);                                                               \
    template void Class::Serialize(PPtrRemapper&);                                                                     \
    template void Class::Serialize(TypeTreeBuilder&);                                                                  \
    template void Class::Serialize(SwappedBinaryObjectReader&);                                                        \
    template void Class::Serialize(TypeTreeMatchingReader&);
