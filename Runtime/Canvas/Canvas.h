#pragma once

#include "Runtime/Canvas/CanvasBatching.h"
#include "Runtime/Canvas/CanvasRenderData.h"
#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>
#include <vector>

class Camera;
class Material;
class RectTransform;
class Transform;

namespace UI
{
// The owner of a tree of UI elements: every canvas renderer below it, down to
// the next nested canvas, is drawn by it. A root canvas of a screen-space
// mode drives its rect transform to cover the screen or the camera's view.
class Canvas : public Behaviour
{
public:
    DECLARE_CLASS_CONSTANTS(Canvas)
    DECLARE_OBJECT_SERIALIZE()

    enum RenderMode
    {
        // Drawn on top of everything after all cameras, in screen pixels.
        kScreenSpaceOverlay = 0,
        // Placed in front of its camera and drawn by it.
        kScreenSpaceCamera = 1,
        // An object of the scene, drawn by every camera that sees it.
        kWorldSpace = 2,
    };

    explicit Canvas(MemoryLabel label);
    ~Canvas() override;

    int GetClassID() const override { return kClassID; }
    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Post-initialisation: the transform and hierarchy handlers.
    static void InitializeClass();

    // Effective values, from the root or the sorting canvas.
    int GetRenderMode() const;
    bool GetPixelPerfect() const;
    int GetSortingLayerID() const;
    int GetSortingOrder() const;
    int GetSortingLayerValue() const;
    float GetScaleFactor() const;
    float GetReferencePixelsPerUnit() const;
    bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
    Camera* GetWorldCamera() const;
    Canvas& GetRootCanvas();
    const Canvas& GetRootCanvas() const;
    // The first canvas upward without a parent or with override sorting.
    const Canvas& GetSortingCanvas() const;
    // The canvas object's transform when it is a rect transform, else null.
    RectTransform* GetRectTransform() const;
    // The product of the enabled groups' alphas above the canvas.
    float GetInheritedAlpha() const;

    // Stored values.
    int GetStoredRenderMode() const { return m_RenderMode; }
    InstanceID GetCameraID() const { return m_Camera.GetInstanceID(); }
    float GetPlaneDistance() const { return m_PlaneDistance; }
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    bool GetReceivesEvents() const { return m_ReceivesEvents; }
    int GetStoredSortingOrder() const { return m_SortingOrder; }
    int GetStoredSortingLayerID() const { return m_SortingLayerID; }
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    const std::vector<Canvas*>& GetNestedCanvases() const { return m_NestedCanvases; }
    float GetAppearanceOrder() const { return m_AppearanceOrder; }

    // What authoring code sets before the canvas is drawn; each makes the
    // next update rebuild the canvas.
    void SetRenderMode(int mode);
    void SetCamera(Camera* camera);
    void SetPlaneDistance(float distance);
    void SetPixelPerfect(bool pixelPerfect);
    void SetOverridePixelPerfect(bool overridePixelPerfect);

    // Setters of the script API.
    void SetScaleFactor(float value);
    void SetReferencePixelsPerUnit(float value);
    void SetOverrideSorting(bool value);
    void SetSortingLayerID(int id);
    void SetSortingOrder(int order);

    // Root canvases of the screen-space modes take the screen or the
    // camera's view; then the nested canvases.
    void UpdateCanvasRectTransform(bool alignWithCamera);
    // Places a camera-mode root in front of its camera; the transform change mask.
    uint32_t UpdateCameraPlacement();
    void UpdateParentCanvas();
    void RebuildRenderNodes();
    // The per-frame update: syncs the renderers, starts the batch jobs and
    // recurses into the nested canvases.
    void UpdateBatches(bool updateRect);
    void DrawOverlay();
    void SubmitToCamera(Camera* camera, uint16_t& counter, bool standalone);
    // This canvas's batch bounds merged with the nested canvases', in root canvas space.
    const MinMaxAABB& GetBounds();
    void MarkBoundsDirtyUpward();

    CanvasRenderData& GetRenderData() { return m_RenderData; }
    CanvasBatchData& GetBatchData() { return m_BatchData; }
    void RefreshRootMatrix();
    // The sorting layer value cached from the stored sorting layer ID.
    void CacheSortingLayerValue();
    // Nested-canvas order of a node-list rebuild.
    static bool NestedCanvasLess(const Canvas* a, const Canvas* b);

    void OnTransformChanged(uint32_t mask);
    void OnCanvasHierarchyChanged();

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    Transform* GetTransform() const;
    void DetachFromPlace();
    void RemoveFromNestedVector();
    void BroadcastToHierarchy(const MessageIdentifier& message);
    void AssignAbsoluteDepths(int& counter);
    void SetOverlayMatrices();
    void DrawBatch(const CanvasBatch& batch);
    void SubmitBatch(const CanvasBatch& batch, Camera* camera, uint16_t counter, int layer,
                     const Matrix4x4f& rootMatrix);
    void WalkForNodes(Transform& transform, int& counter);
    void MarkCanvasMovedBelow(Transform& transform);

    int32_t m_RenderMode = kWorldSpace;
    PPtr<Camera> m_Camera;
    CanvasRenderData m_RenderData;
    CanvasBatchData m_BatchData;
    Canvas* m_ParentCanvas = nullptr;
    // Position among the parent's nodes; -1 until a rebuild sees it.
    float m_AppearanceOrder = 0.0f;
    float m_ScaleFactor = 1.0f;
    float m_ReferencePixelsPerUnit = 100.0f;
    bool m_PixelPerfect = false;
    bool m_OverridePixelPerfect = false;
    bool m_ReceivesEvents = true;
    float m_PlaneDistance = 100.0f;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    bool m_OverrideSorting = false;
    MinMaxAABB m_Bounds = EmptyCanvasBounds();
    bool m_BoundsDirty = true;
    int16_t m_SortingLayerValue = 0;
    std::vector<Canvas*> m_NestedCanvases;
};

// Made once per process on the shader "UI/Default"; null without that shader.
Material* GetDefaultCanvasMaterial();
} // namespace UI
