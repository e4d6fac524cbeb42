#pragma once

#include <cstddef>

// Every engine class of this build: ID, name, base and abstract flag. Classes
// whose code is not part of the build yet are registered from this table (no
// factory), so that type tests already answer as they will once it is.
struct ClassTableEntry
{
    int classID;
    const char* name;
    int baseClassID;
    bool isAbstract;
};

// 68 classes, Object included.
constexpr size_t kClassTableSize = 68;
extern const ClassTableEntry kClassTable[];

// The entry of a class ID, or null.
const ClassTableEntry* FindClassTableEntry(int classID);
const ClassTableEntry* FindClassTableEntryByName(const char* name);
