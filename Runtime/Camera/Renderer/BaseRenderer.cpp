/*
 * Keeps a renderer's cached placement and its optional property block, and resolves material IDs.
 * GetWorldAABB goes through RefreshTransformInfo, which calls the subclass's UpdateTransformInfo
 * only while a dirty flag is set. GetTransformInfo returns the cache as it stands, so a refresh
 * has to come first when the renderer may have moved.
 */
#include "Runtime/Camera/Renderer/BaseRenderer.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

BaseRenderer::BaseRenderer(RendererType type) : m_RendererType(type)
{
    m_TransformInfo.worldMatrix.SetIdentity();
}

BaseRenderer::~BaseRenderer() = default;

void BaseRenderer::RefreshTransformInfo()
{
    if (!m_TransformDirty && !m_BoundsDirty)
        return;
    UpdateTransformInfo();
    m_TransformDirty = false;
    m_BoundsDirty = false;
}

AABB BaseRenderer::GetWorldAABB()
{
    RefreshTransformInfo();
    return m_TransformInfo.worldAABB;
}

ShaderPropertyBlock& BaseRenderer::GetOrCreateCustomProperties()
{
    if (!m_CustomProperties)
        m_CustomProperties = std::make_unique<ShaderPropertyBlock>();
    return *m_CustomProperties;
}

void BaseRenderer::ClearCustomProperties()
{
    m_CustomProperties.reset();
}

Material* FindLiveMaterial(InstanceID id)
{
    if (id == 0)
        return nullptr;
    // An ID can name an object of any class, so the class is checked before the cast.
    Object* object = PPtr<Object>(id);
    return object != nullptr && IsDerivedFrom(object->GetClassID(), Material::kClassID) ? static_cast<Material*>(object)
                                                                                        : nullptr;
}
