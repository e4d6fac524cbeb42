/*
 * Holds the shader choices of the deferred paths and the variant collections to warm up.
 * EnsurePathMaterial is static and keeps no state here: the caller owns the cached material
 * reference, and the call brings it in line with the setting's shader.
 */
#include "Runtime/Camera/GraphicsSettings.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/Assets/ShaderVariantCollection.h"

namespace
{
// Lives for the whole process: the unused-object collector must keep it.
constexpr int kPathMaterialHideFlags = 61;
} // namespace

GraphicsSettings::GraphicsSettings(MemoryLabel label)
    : GlobalGameManager(label), m_AlwaysIncludedShaders(kMemRenderer), m_PreloadedShaders(kMemRenderer)
{
}

// Resets the modes alone; shader references keep their values.
void GraphicsSettings::ApplyContextDefaults()
{
    m_Deferred.m_Mode = 1;
    m_DeferredReflections.m_Mode = 1;
    m_LegacyDeferred.m_Mode = 1;
}

void GraphicsSettings::WarmPreloadedCollections()
{
    for (const PPtr<ShaderVariantCollection>& reference : m_PreloadedShaders)
    {
        Object* object = PPtrToObject(reference.GetInstanceID());
        // The class check is what makes the static_cast valid, as the reference may resolve to
        // null or to another class.
        if (object != nullptr && IsDerivedFrom(object->GetClassID(), ShaderVariantCollection::kClassID))
            static_cast<ShaderVariantCollection*>(object)->WarmUp();
    }
}

Shader* GraphicsSettings::EnsurePathMaterial(const BuiltinShaderSettings& setting, PPtr<Material>& cachedMaterial,
                                             int minimumPassCount)
{
    Shader* shader = setting.m_Shader;
    if (shader == nullptr)
        return nullptr;
    // Tested before the cache is touched. With a minimum of 2, a shader of one pass is reported
    // against its own instance ID and the path gets null.
    if (shader->GetPassCount() < minimumPassCount)
    {
        const EngineString message =
            Format("This custom render path shader needs to have at least %i passes.", minimumPassCount);
        ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, shader->GetInstanceID());
        return nullptr;
    }
    Material* material = cachedMaterial;
    // An existing material is pointed at a changed shader instead of being replaced, so other
    // references to it stay good.
    if (material == nullptr)
        cachedMaterial = Material::CreateMaterial(*shader, kPathMaterialHideFlags);
    else if (material->GetShader() != shader)
        material->SetShader(shader);
    return shader;
}
