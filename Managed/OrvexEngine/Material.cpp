/*
 * Passes script-side material and shader calls to the engine's native functions, each picked by
 * its full managed signature. The header's overloads that take a property name first turn it into
 * a number with Shader::PropertyToID and then reach the int32_t versions here, so a name is looked
 * up again on every such call.
 */
#include "Managed/OrvexEngine/Material.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"

namespace OrvexEngine
{
int32_t Shader::PropertyToID(System::String* name)
{
    return InternalCall<"OrvexEngine.Shader::PropertyToID(System.String)", int32_t(System::String*)>()(name);
}

void Material::_ctor(Material* source)
{
    // The base constructor runs first; the native call then receives the new object along with the
    // source it copies.
    Object::_ctor();
    Internal_CreateWithMaterial(this, source);
}

void Material::Internal_CreateWithMaterial(Material* mono, Material* source)
{
    InternalCall<"OrvexEngine.Material::Internal_CreateWithMaterial(OrvexEngine.Material,OrvexEngine.Material)",
                 void(Material*, Material*)>()(mono, source);
}

Texture* Material::GetTexture(int32_t nameID)
{
    // The signature text lists only nameID, while the C++ function type also starts with
    // Material*, because an instance call passes its object as the first argument.
    return InternalCall<"OrvexEngine.Material::GetTexture(System.Int32)", Texture*(Material*, int32_t)>()(this, nameID);
}

void Material::SetFloat(int32_t nameID, float value)
{
    InternalCall<"OrvexEngine.Material::SetFloat(System.Int32,System.Single)", void(Material*, int32_t, float)>()(
        this, nameID, value);
}

bool Material::HasProperty(int32_t nameID)
{
    return InternalCall<"OrvexEngine.Material::HasProperty(System.Int32)", bool(Material*, int32_t)>()(this, nameID);
}

namespace
{
const auto s_Shader = Moxtar::ClassBuilder<Shader>("OrvexEngine.dll", "OrvexEngine", "Shader").Parent<Object>();
const auto s_Material = Moxtar::ClassBuilder<Material>("OrvexEngine.dll", "OrvexEngine", "Material").Parent<Object>();
} // namespace
} // namespace OrvexEngine
