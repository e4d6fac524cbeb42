/*
 * Replaces an object's name, under that object's memory label, only when the text differs.
 */
#include "Runtime/Core/Objects/NamedObject.h"

#include "Runtime/Serialize/TransferFunctions.h"

#include <cstring>

void NamedObject::SetName(const char* name)
{
    if (strcmp(name, m_Name.c_str()) != 0)
        m_Name.Assign(name, GetMemoryLabel());
}

IMPLEMENT_OBJECT_SERIALIZE(NamedObject)
