#pragma once

#include "Managed/OrvexEngine/Texture.h"

#include <cstdint>

namespace OrvexEngine
{
// Shader property names as the numbers materials store them under.
class Shader : public Object
{
public:
    // The same name always gives the same number; null gives -1.
    static int32_t PropertyToID(System::String* name);
};

// A shader with its property values.
class Material : public Object
{
public:
    // A copy of the source's shader, name and properties.
    void _ctor(Material* source);
    static void Internal_CreateWithMaterial(Material* mono, Material* source);

    // The texture of "_MainTex".
    Texture* get_mainTexture() { return GetTexture(u"_MainTex"_s); }
    // Null when the material has no texture under the name.
    Texture* GetTexture(System::String* propertyName) { return GetTexture(Shader::PropertyToID(propertyName)); }
    Texture* GetTexture(int32_t nameID);
    void SetFloat(System::String* propertyName, float value) { SetFloat(Shader::PropertyToID(propertyName), value); }
    void SetFloat(int32_t nameID, float value);
    void SetInt(System::String* propertyName, int32_t value) { SetFloat(propertyName, float(value)); }
    bool HasProperty(System::String* propertyName) { return HasProperty(Shader::PropertyToID(propertyName)); }
    bool HasProperty(int32_t nameID);
};
} // namespace OrvexEngine
