#pragma once

#include "Runtime/Camera/Renderer/BaseRenderer.h"
#include "Runtime/Core/Behaviour/BehaviourListNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/GameObject/Component.h"
#include "Runtime/Serialize/SerializeMacros.h"

class Material;

// A renderer component. It is part of the renderer scene, which culling
// walks, exactly while it is enabled, its run-time visible switch is on and
// its game object is active in the hierarchy; joining is deferred to the next pending update so that renderers
// switched on while culling runs wait for the next camera.
class Renderer : public Component, public BaseRenderer
{
public:
    DECLARE_CLASS_CONSTANTS(Renderer)

    DECLARE_OBJECT_SERIALIZE()

    Renderer(MemoryLabel label, RendererType type);
    ~Renderer() override;

    // Registers the animation bindings of renderers (when the animation
    // module is there) and the transform and layer message handlers.
    static void InitializeClass();
    // Frees the animation bindings.
    static void CleanupClass();

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void ApplyContextDefaults() override;
    int GetClassID() const override { return kClassID; }
    void SupportedMessagesChanged(uint32_t mask) override;
    void Deactivate(int mode) override;

    void RendererBecameVisible() override { BecameVisible(); }
    void RendererBecameInvisible() override { BecameInvisible(); }
    int GetLayer() const override;
    void UpdateTransformInfo() override;
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    InstanceID GetMaterialID(int index) const override { return m_Materials[size_t(index)].GetInstanceID(); }
    int GetSubsetIndex(int index) const override;

    virtual void BecameVisible();
    virtual void BecameInvisible();
    // Subclasses compute their local bounds here.
    virtual void UpdateLocalAABB() {}
    virtual void SetSubsetIndex(int index, int subset);
    // Joins or leaves the renderer scene as the registration condition says.
    virtual void UpdateSceneRegistration();
    virtual void AddToScene();
    virtual void RemoveFromScene();

    void SetMaterialCount(int count);
    void SetMaterial(InstanceID material, int index) { m_Materials[size_t(index)].SetInstanceID(material); }
    void ClearSubsetIndices();
    void SetSortingOrder(int order);
    int GetSortingOrder() const { return m_SortingOrder; }
    int GetSortingLayerID() const { return m_SortingLayerID; }
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    // The run-time switch that keeps an enabled renderer out of the scene
    // while off; not stored with the renderer.
    bool GetRuntimeVisible() const { return m_RuntimeVisible; }
    void SetRuntimeVisible(bool visible);
    // The transform that places the renderer: the static batch root's for a
    // statically batched renderer, else the game object's. Null when neither exists.
    Transform* GetTransform() const;
    // The bounds must be recomputed; queues the scene record for a refresh once.
    void MarkTransformDirty();
    int GetSceneIndex() const { return m_SceneIndex; }
    // The renderer scene tells a renderer whose record it moved.
    void SetSceneIndex(int index) { m_SceneIndex = index; }
    bool IsInPendingList() const { return m_PendingNode.IsInList(); }

    // Brings the renderers whose registration changed into the scene. With
    // takeDeferred, the renderers deferred by an earlier update join the walk.
    static void UpdatePendingRenderers(bool takeDeferred);

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    bool ShouldBeInScene() const;
    void RecomputeSortKey() { m_SortKey = MakeRendererSortKey(m_SortingLayerValue, m_SortingOrder); }
    void FitSubsetIndicesToMaterials();
    void LinkPending();

    int32_t m_SceneIndex = -1;
    dynamic_array<PPtr<Material>> m_Materials = dynamic_array<PPtr<Material>>(kMemRenderer);
    // Empty means every material draws the subset of its own index.
    dynamic_array<uint32_t> m_SubsetIndices = dynamic_array<uint32_t>(kMemRenderer);
    PPtr<Transform> m_StaticBatchRoot;
    ListNode<Renderer> m_PendingNode{this};
    bool m_Enabled = true;
    bool m_RuntimeVisible = true;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    // The sorting layer's position relative to the default layer, cached from the ID.
    int16_t m_SortingLayerValue = 0;
};

// The renderer class's registrar, the renderer scene's and the plugin
// interfaces' start-up; called by RegisterCamera.
void RegisterRenderers();
