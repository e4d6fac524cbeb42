#pragma once

#include "Runtime/Core/Strings/CStringLess.h"

#include <set>

typedef std::set<const char*, CStringLess> RenamedFieldSet;

// The matching reader accepts oldName wherever a structure of type typeName
// asks for newName. The texts are not copied: pass constant strings.
void RegisterRenamedField(const char* typeName, const char* oldName, const char* newName);
// The old names of (typeName, fieldName), or null.
const RenamedFieldSet* FindRenamedFields(const char* typeName, const char* fieldName);

// The renames of the engine's own classes.
void RegisterEngineRenamedFields();
void ClearRenamedFields();
