/*
 * Decides when a renderer component belongs to the renderer scene and keeps its scene record,
 * transform data, material subsets and sort key current. Joining is deferred: a change links the
 * renderer into a pending list, and UpdatePendingRenderers later inserts it through
 * UpdateSceneRegistration. Leaving takes effect at once through RemoveFromScene, which also
 * reports a visible renderer as invisible. A scene index of -1 means that the renderer has no
 * record, so the code tests for it before touching one. Transform and layer messages reach the
 * same state through the handlers that InitializeClass registers.
 */
#include "Runtime/Camera/Renderer/Renderer.h"

#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/Renderer/PluginInterfaces.h"
#include "Runtime/Camera/Renderer/RendererAnimationBinding.h"
#include "Runtime/Camera/Renderer/RendererScene.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "Runtime/Core/Transform/Transform.h"

namespace
{
// The game object's supported-messages bit of "OnWillRenderObject".
constexpr uint32_t kWillRenderObjectMessageBit = 1u << 4;

// Renderers waiting to join or leave the scene, and those that an update left
// for the next one.
ListHead gPendingRenderers;
ListHead gDeferredPendingRenderers;

void HandleTransformChanged(Object* receiver, int, MessageData&)
{
    Renderer& renderer = *static_cast<Renderer*>(receiver);
    renderer.MarkTransformDirty();
}

// The scene record holds a copy of the layer. A renderer outside the scene needs no update here,
// because UpdateSceneRegistration copies the layer when it joins.
void HandleLayersChanged(Object* receiver, int, MessageData&)
{
    Renderer& renderer = *static_cast<Renderer*>(receiver);
    if (renderer.GetSceneIndex() != -1)
        GetRendererScene().GetNode(renderer.GetSceneIndex()).layer = renderer.GetLayer();
}

void RegisterRendererCallbacks()
{
    RegisterClassCallbacks(Renderer::kClassID, &RegisterObjectClass<Renderer>, &Renderer::InitializeClass, nullptr,
                           &Renderer::CleanupClass);
}
} // namespace

Renderer::Renderer(MemoryLabel label, RendererType type) : Component(label), BaseRenderer(type)
{
    m_ReflectionProbeUsage = 1;
    m_LightProbeUsage = 1;
}

Renderer::~Renderer() = default;

void Renderer::InitializeClass()
{
    InstallRendererAnimationBindings();
    // Without a built message registry the messages have no index to register under.
    if (kOnTransformChanged.messageID < 0)
        return;
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleTransformChanged, kMessageParameterInt);
    RegisterMessageHandler(kClassID, kOnLayersChanged, &HandleLayersChanged, kMessageParameterNone);
}

void Renderer::CleanupClass()
{
    RemoveRendererAnimationBindings();
}

void Renderer::CleanupBeforeDelete()
{
    Component::CleanupBeforeDelete();
    m_PendingNode.RemoveFromList();
    // The scene holds a plain pointer to the renderer, so the record must be given up before the
    // object goes away.
    RemoveFromScene();
}

bool Renderer::ShouldBeInScene() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return m_Enabled && m_RuntimeVisible && gameObject != nullptr && gameObject->IsActive();
}

void Renderer::LinkPending()
{
    // Callers do not check whether the node is linked already; AwakeAfterLoad can link it twice in
    // one call.
    gPendingRenderers.PushBack(m_PendingNode);
}

void Renderer::AwakeAfterLoad(int mode)
{
    Component::AwakeAfterLoad(mode);
    // With mode bit 0 (part of a threaded load) membership stays as it is.
    if ((mode & 1) == 0)
    {
        const bool registered = m_SceneIndex != -1;
        const bool wanted = ShouldBeInScene();
        if (registered && !wanted)
        {
            RemoveFromScene();
            m_PendingNode.RemoveFromList();
            InvokeEvent(kObjectEventBecameInvisible);
        }
        else if (!registered && wanted)
        {
            LinkPending();
        }
    }
    // Bits 0, 2 and 3 of the mode refresh the cached layer value from the stored ID. Without a tag
    // manager the value is 0, the default layer's.
    if ((mode & 0xD) != 0)
    {
        const TagManager* tags = GetTagManager();
        m_SortingLayerValue = int16_t(tags ? tags->GetSortingLayerValueFromUniqueID(unsigned(m_SortingLayerID)) : 0);
    }
    // An active renderer is linked even when it is registered already: the pending update then
    // rewrites its bounds, layer and message flag from the loaded state.
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive())
        LinkPending();
    else
        m_PendingNode.RemoveFromList();
    // Comes last because the key is built from the layer value refreshed above.
    RecomputeSortKey();
}

// Existing entries stay and new ones get their own index: {5, 6} with four materials becomes {5,
// 6, 2, 3}. An empty array is left empty, since that already stands for the identity mapping.
void Renderer::FitSubsetIndicesToMaterials()
{
    if (m_SubsetIndices.empty() || m_SubsetIndices.size() == m_Materials.size())
        return;
    const size_t oldSize = m_SubsetIndices.size();
    m_SubsetIndices.resize(m_Materials.size());
    for (size_t i = oldSize; i < m_SubsetIndices.size(); ++i)
        m_SubsetIndices[i] = uint32_t(i);
}

void Renderer::CheckConsistency()
{
    Component::CheckConsistency();
    if (!m_SubsetIndices.empty() && m_SubsetIndices.size() != m_Materials.size())
    {
        FitSubsetIndicesToMaterials();
        MarkTransformDirty();
    }
}

void Renderer::ApplyContextDefaults()
{
    SetMaterialCount(1);
}

// Outside the scene the mask need not be kept: UpdateSceneRegistration asks the game object for it
// on joining.
void Renderer::SupportedMessagesChanged(uint32_t mask)
{
    Component::SupportedMessagesChanged(mask);
    if (m_SceneIndex != -1)
        GetRendererScene().GetNode(m_SceneIndex).wantsWillRenderObject = (mask & kWillRenderObjectMessageBit) != 0;
}

void Renderer::Deactivate(int mode)
{
    Component::Deactivate(mode);
    RemoveFromScene();
    // Unlinking after the removal also drops a link that a became-invisible handler may have
    // added.
    m_PendingNode.RemoveFromList();
}

int Renderer::GetLayer() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject ? int(gameObject->GetLayer()) : 0;
}

Transform* Renderer::GetTransform() const
{
    // Having subset indices is what marks a renderer as statically batched, so filling or clearing
    // them also changes which transform places it.
    if (!m_SubsetIndices.empty())
        return m_StaticBatchRoot;
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject ? gameObject->GetTransform() : nullptr;
}

void Renderer::UpdateTransformInfo()
{
    if (m_TransformDirty)
    {
        // A destroyed static batch root places the renderer at the origin.
        if (const Transform* transform = GetTransform())
            m_TransformInfo.transformType = uint32_t(transform->GetWorldMatrixAndType(m_TransformInfo.worldMatrix));
        else
        {
            m_TransformInfo.worldMatrix.SetIdentity();
            m_TransformInfo.transformType = 0;
        }
    }
    if (m_BoundsDirty)
        UpdateLocalAABB();
    // Recomputed on every call, as either the matrix or the local bounds may have changed above.
    m_TransformInfo.worldAABB = TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix);
}

int Renderer::GetSubsetIndex(int index) const
{
    return m_SubsetIndices.empty() ? index : int(m_SubsetIndices[size_t(index)]);
}

void Renderer::SetSubsetIndex(int index, int subset)
{
    // The first explicit subset turns the implied identity mapping into a real array. With three
    // materials, setting index 1 to 7 gives {0, 7, 2}. An index out of range stores nothing, but
    // the array is still created.
    if (m_SubsetIndices.empty())
    {
        m_SubsetIndices.resize(m_Materials.size());
        for (size_t i = 0; i < m_SubsetIndices.size(); ++i)
            m_SubsetIndices[i] = uint32_t(i);
    }
    if (index >= 0 && size_t(index) < m_SubsetIndices.size())
        m_SubsetIndices[size_t(index)] = uint32_t(subset);
    MarkTransformDirty();
}

void Renderer::ClearSubsetIndices()
{
    m_SubsetIndices = dynamic_array<uint32_t>(kMemRenderer);
    // The placing transform falls back from the batch root to the game object's, so matrix and
    // bounds are both stale.
    MarkTransformDirty();
}

void Renderer::SetMaterialCount(int count)
{
    if (size_t(count) == m_Materials.size())
        return;
    m_Materials.resize(size_t(count));
    FitSubsetIndicesToMaterials();
    MarkTransformDirty();
}

void Renderer::SetSortingOrder(int order)
{
    // Compared after narrowing to 16 bits, as it is stored: 65536 becomes 0 and counts as no
    // change from 0.
    if (int16_t(order) == m_SortingOrder)
        return;
    m_SortingOrder = int16_t(order);
    RecomputeSortKey();
}

void Renderer::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // The flag must change first, because ShouldBeInScene reads it at the pending update. A
    // renderer disabled while still linked is harmless to that walk: it finds the condition false
    // and no record to remove.
    m_Enabled = enabled;
    if (enabled)
        LinkPending();
    else
        RemoveFromScene();
}

void Renderer::SetRuntimeVisible(bool visible)
{
    if (visible == m_RuntimeVisible)
        return;
    m_RuntimeVisible = visible;
    if (visible)
        LinkPending();
    else
        RemoveFromScene();
}

void Renderer::MarkTransformDirty()
{
    m_TransformDirty = true;
    m_BoundsDirty = true;
    // Without a record the flags are enough; the bounds are fetched when the renderer joins.
    if (m_SceneIndex != -1)
        GetRendererScene().QueueBoundsRefresh(m_SceneIndex);
}

void Renderer::BecameVisible()
{
    m_Visible = true;
    InvokeEvent(kObjectEventBecameVisible);
    MessageData data;
    SendMessage(kOnBecameVisible, data);
}

// Message and event go out in the reverse order of BecameVisible.
void Renderer::BecameInvisible()
{
    m_Visible = false;
    MessageData data;
    SendMessage(kOnBecameInvisible, data);
    InvokeEvent(kObjectEventBecameInvisible);
}

void Renderer::AddToScene()
{
    if (m_SceneIndex == -1)
        m_SceneIndex = GetRendererScene().Insert(*this);
}

void Renderer::RemoveFromScene()
{
    if (m_SceneIndex == -1)
        return;
    GetRendererScene().Erase(m_SceneIndex);
    // Reset before the handlers run, so that they see the renderer as unregistered. This holds
    // even while the scene is locked, when Erase just marks the record and its removal comes
    // later.
    m_SceneIndex = -1;
    if (m_Visible)
        BecameInvisible();
}

void Renderer::UpdateSceneRegistration()
{
    if (!ShouldBeInScene())
    {
        RemoveFromScene();
        return;
    }
    AddToScene();
    // The scene is locked during culling: try again at the next pending update.
    if (m_SceneIndex == -1)
    {
        LinkPending();
        return;
    }
    RendererScene& scene = GetRendererScene();
    scene.GetNodeBounds(m_SceneIndex) = GetWorldAABB();
    RendererSlot& node = scene.GetNode(m_SceneIndex);
    // The bounds were written just now. A handle still in the scene's dirty list is skipped there
    // once this flag is off.
    node.dirtyQueued = false;
    // The game object cannot be null here, as ShouldBeInScene has checked it.
    node.wantsWillRenderObject = (GetGameObjectPtr()->GetSupportedMessages() & kWillRenderObjectMessageBit) != 0;
    node.layer = GetLayer();
    node.lodGroupIndex = 0;
    node.lodMask = 0;
}

void Renderer::UpdatePendingRenderers(bool takeDeferred)
{
    if (takeDeferred)
        gPendingRenderers.Append(gDeferredPendingRenderers);
    // Each renderer leaves the list before its update, so that an update that
    // links it again (while the scene is locked, say) defers it to the next walk.
    ListHead walked;
    walked.Append(gPendingRenderers);
    // The head is fetched afresh on each pass, so an update may unlink other waiting renderers
    // without upsetting the walk.
    while (!walked.IsEmpty())
    {
        Renderer* renderer = static_cast<ListNode<Renderer>*>(walked.First())->GetData();
        renderer->m_PendingNode.RemoveFromList();
        renderer->UpdateSceneRegistration();
    }
    // What was linked during the walk waits here until a call with takeDeferred set; a call
    // without it leaves these renderers alone.
    gDeferredPendingRenderers.Append(gPendingRenderers);
}

void RegisterRenderers()
{
    SetClassRegistrar(Renderer::kClassID, &RegisterRendererCallbacks);
    RegisterRendererSceneStartup();
    RegisterPluginInterfacesStartup();
}
