#pragma once

#include "Runtime/Core/Objects/ClassList.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <string>

class Texture2D;

// The 2D texture class is not built yet: its reference type name comes from
// the class list.
template<>
inline const char* PPtrTypeString<Texture2D>()
{
    static const std::string name = std::string("PPtr<") + ListedClass(ClassID::Texture2D).name + ">";
    return name.c_str();
}
