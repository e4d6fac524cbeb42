/*
 * Connects the shader and material classes to the engine systems that reach them through installed
 * functions. RegisterShaders hands over the functions for reloading, clearing, program failures
 * and the unused-asset walk, then a registrar for each class.
 */
#include "Runtime/Shaders/Assets/ShadersRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialize/UnusedAssets/UnusedObjectCollector.h"
#include "Runtime/Shaders/Assets/ClearWithQuad.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/Assets/ShaderVariantCollection.h"

namespace
{
void RegisterShaderCallbacks()
{
    // The clean-up drops shaders still queued for demotion or a recheck.
    RegisterClassCallbacks(Shader::kClassID, &RegisterObjectClass<Shader>, nullptr, nullptr,
                           &Shader::ClearPendingLists);
}

// The clean-up forgets the process-wide materials.
void RegisterMaterialCallbacks()
{
    RegisterClassCallbacks(Material::kClassID, &RegisterObjectClass<Material>, nullptr, nullptr,
                           &Material::ForgetDefaultMaterials);
}
} // namespace

void RegisterShaders()
{
    // After a lost context the device has every shader built again.
    SetGraphicsResourceReloader(kGraphicsResourceShaders, &Shader::ReloadAllShaders);
    SetClearWithQuadFunction(&ClearWithQuadUsingClearShader);
    InstallShaderProgramFailureHandler();
    SetMaterialDependencyWalk(&Material::MarkDependencies);
    // Shader and Material need registrars of their own to pass a clean-up function; the two
    // classes registered last have none to pass.
    SetClassRegistrar(Shader::kClassID, &RegisterShaderCallbacks);
    SetClassRegistrar(Material::kClassID, &RegisterMaterialCallbacks);
    SetObjectClassRegistrars<ScriptMapper, ShaderVariantCollection>();
}
