#pragma once

#include "Runtime/Core/Objects/ClassList.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <string>

class Material;
class Texture2D;
class Cubemap;
class Light;
class LightProbes;

// The settings reference classes that are not built yet: their reference
// type names come from the class list (the light is not listed yet). Only
// serialization sources include this.
template<>
inline const char* PPtrTypeString<Texture2D>()
{
    static const std::string name = std::string("PPtr<") + ListedClass(ClassID::Texture2D).name + ">";
    return name.c_str();
}
template<>
inline const char* PPtrTypeString<Material>()
{
    static const std::string name = std::string("PPtr<") + ListedClass(ClassID::Material).name + ">";
    return name.c_str();
}
template<>
inline const char* PPtrTypeString<Cubemap>()
{
    static const std::string name = std::string("PPtr<") + ListedClass(ClassID::Cubemap).name + ">";
    return name.c_str();
}
template<>
inline const char* PPtrTypeString<LightProbes>()
{
    static const std::string name = std::string("PPtr<") + ListedClass(ClassID::LightProbes).name + ">";
    return name.c_str();
}
template<>
inline const char* PPtrTypeString<Light>()
{
    return "PPtr<Light>";
}
