#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Strings/CStringLess.h"

#include <set>

typedef std::set<const char*, CStringLess, LabelledStringAllocator<const char*, kMemSerialization>> RenamedFieldSet;

// The matching reader accepts oldName wherever a structure of type typeName
// asks for newName. The texts are not copied: pass constant strings. The
// table (label Serialization) is made by the start-up callbacks and freed by
// the clean-up callbacks; outside that time nothing is registered or found.
void RegisterRenamedField(const char* typeName, const char* oldName, const char* newName);
// The old names of (typeName, fieldName), or null.
const RenamedFieldSet* FindRenamedFields(const char* typeName, const char* fieldName);

// The renames of the engine's own classes.
void RegisterEngineRenamedFields();
void ClearRenamedFields();
