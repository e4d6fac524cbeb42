#pragma once

#include "Runtime/Serialize/SerializeMacros.h"

// The sixth serialization entry point, for classes read through the
// type-tree matching reader: it opens the stored root "Base" and runs the
// class's Serialize. Put DECLARE_MATCHING_READER_SERIALIZE() beside
// DECLARE_OBJECT_SERIALIZE() and IMPLEMENT_MATCHING_READER_SERIALIZE(Class)
// beside IMPLEMENT_OBJECT_SERIALIZE(Class), in a source file that includes
// Runtime/Serialize/TypeTreeMatchingReader.h.
#define DECLARE_MATCHING_READER_SERIALIZE() void VirtualSerialize(TypeTreeMatchingReader& transfer) override;

#define IMPLEMENT_MATCHING_READER_SERIALIZE(Class)                                                                 \
    void Class::VirtualSerialize(TypeTreeMatchingReader& transfer) { transfer.ReadObject(*this, Class::kClassName); }
