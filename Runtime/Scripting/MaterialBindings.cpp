/*
 * Lets scripts read and change materials through native functions registered by name. A call
 * resolves its script object to a Material, wraps the integer property ID as a FastPropertyName
 * and forwards to the material, so no state is kept here. The integer is the index that
 * Shader.PropertyToID yields, which is registered here as well.
 */
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Moxtar/ScriptingConversions.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
Material& MaterialOf(ScriptObject* self)
{
    return *ScriptingObjectToNativeOrThrow<Material>(self);
}

// Rebuilds the name from its bare index, with no string lookup and no range check, so the ID has
// to be one that PropertyToID gave out.
FastPropertyName PropertyName(int32_t nameID)
{
    FastPropertyName name;
    name.index = nameID;
    return name;
}

ScriptObject* Material_GetTexture(ScriptObject* self, int32_t nameID)
{
    return GetOrCreateScriptObject(MaterialOf(self).GetTexture(PropertyName(nameID)));
}

void Material_SetFloat(ScriptObject* self, int32_t nameID, float value)
{
    MaterialOf(self).SetFloat(PropertyName(nameID), value);
}

bool Material_HasProperty(ScriptObject* self, int32_t nameID)
{
    return MaterialOf(self).HasProperty(PropertyName(nameID));
}

// A copy of the source's shader, name, properties and render state.
void Material_Internal_CreateWithMaterial(ScriptObject* self, ScriptObject* source)
{
    // The source is resolved before anything is created, so a null or destroyed source raises
    // while self is still unbound.
    const Material& original = MaterialOf(source);
    BindScriptObject(self, Material::CreateMaterial(original, 0));
}
} // namespace

void RegisterShaderBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.Shader::PropertyToID", &PropertyNameIndexFromScriptString},
    });
}

void RegisterMaterialBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.Material::GetTexture", &Material_GetTexture},
        {"OrvexEngine.Material::SetFloat", &Material_SetFloat},
        {"OrvexEngine.Material::HasProperty", &Material_HasProperty},
        {"OrvexEngine.Material::Internal_CreateWithMaterial", &Material_Internal_CreateWithMaterial},
    });
}
