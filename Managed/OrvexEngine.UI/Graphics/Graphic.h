#pragma once

// The base of every visible UI element: turns its rect into a mesh, picks a
// material and a texture, and hands them to its canvas renderer. Setters
// only raise dirty flags and queue the graphic; the canvas update rebuilds
// it once in the render phase.

#include "Managed/OrvexEngine.UI/Animation/Tweens.h"
#include "Managed/OrvexEngine.UI/Core/CanvasUpdateRegistry.h"
#include "Managed/OrvexEngine.UI/EventSystem/UIBehaviour.h"
#include "Managed/OrvexEngine.UI/Graphics/GraphicInterfaces.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Events/ListenerCall.h"

namespace OrvexEngine
{
class Material;
class Mesh;
class Texture;
} // namespace OrvexEngine

namespace OrvexEngine::UI
{
class VertexHelper;

class Graphic : public EventSystems::UIBehaviour, public ICanvasElement
{
public:
    using Callback = Events::ListenerAction<>;

    void _ctor();

    virtual void SetAllDirty();
    virtual void SetLayoutDirty();
    virtual void SetVerticesDirty();
    virtual void SetMaterialDirty();
    virtual Material* get_defaultMaterial();
    virtual Material* get_material();
    virtual void set_material(Material* value);
    // The material passed through every material modifier of the object.
    virtual Material* get_materialForRendering();
    virtual Texture* get_mainTexture();
    void Rebuild(CanvasUpdate update) override;
    void LayoutComplete() override {}
    void GraphicUpdateComplete() override {}
    virtual void UpdateMaterial();
    virtual void UpdateGeometry();
    // Kept for old subclasses: does nothing.
    [[deprecated("Use OnPopulateMesh instead.")]] virtual void
    OnFillVBO(System::Collections::Generic::List<UIVertex>* /*vbo*/)
    {
    }
    // Kept for the legacy generation path: fills the mesh through the vertex helper form.
    [[deprecated("Use OnPopulateMesh(VertexHelper vh) instead.")]] virtual void OnPopulateMesh(Mesh* m);
    virtual void OnPopulateMesh(VertexHelper* vh);
    // Subclasses size the rect to their content.
    virtual void SetNativeSize() {}
    // The filter walk from this graphic up to the root.
    virtual bool Raycast(Vector2 sp, Camera* eventCamera);

    Transform* get_transform() override { return Component::get_transform(); }
    bool IsDestroyed() override { return EventSystems::UIBehaviour::IsDestroyed(); }

    Color get_color() { return m_Color; }
    void set_color(Color value);
    bool get_raycastTarget() { return m_RaycastTarget; }
    void set_raycastTarget(bool value) { m_RaycastTarget = value; }
    bool get_useLegacyMeshGeneration() { return m_UseLegacyMeshGeneration; }
    void set_useLegacyMeshGeneration(bool value) { m_UseLegacyMeshGeneration = value; }
    RectTransform* get_rectTransform();
    CanvasRenderer* get_canvasRenderer();
    Canvas* get_canvas();
    int32_t get_depth();

    void RegisterDirtyLayoutCallback(Callback* action);
    void UnregisterDirtyLayoutCallback(Callback* action);
    void RegisterDirtyVerticesCallback(Callback* action);
    void UnregisterDirtyVerticesCallback(Callback* action);
    void RegisterDirtyMaterialCallback(Callback* action);
    void UnregisterDirtyMaterialCallback(Callback* action);

    Vector2 PixelAdjustPoint(Vector2 point);
    Rect GetPixelAdjustedRect();
    void CrossFadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha)
    {
        CrossFadeColor(targetColor, duration, ignoreTimeScale, useAlpha, true);
    }
    void CrossFadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB);
    void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);

    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;
    void OnBeforeTransformParentChanged() override;
    void OnTransformParentChanged() override;
    void OnCanvasHierarchyChanged() override;
    void OnDidApplyAnimationProperties() override { SetAllDirty(); }

    static Mesh* get_workerMesh();
    static VertexHelper* get_vertexHelper();

    static Material* s_DefaultUI;
    static Texture* s_WhiteTexture;
    static Mesh* s_Mesh;
    static VertexHelper* s_VertexHelper;

    Material* m_Material;
    Color m_Color;
    bool m_RaycastTarget;
    RectTransform* m_RectTransform;
    CanvasRenderer* m_CanvasRenderer;
    Canvas* m_Canvas;
    bool m_VertsDirty;
    bool m_MaterialDirty;
    Callback* m_OnDirtyLayoutCallback;
    Callback* m_OnDirtyVertsCallback;
    Callback* m_OnDirtyMaterialCallback;
    TweenRunner<ColorTween>* m_ColorTweenRunner;
    bool m_UseLegacyMeshGeneration;

protected:
    void CacheCanvas();
};

// The graphics of each canvas, which the graphic raycaster walks. Entries
// stay in the map when their set empties.
class GraphicRegistry : public System::Object
{
public:
    using GraphicSet = IndexedSet<Graphic*>;

    void _ctor();
    static GraphicRegistry* get_instance();
    // Nothing for a null or destroyed canvas.
    static void RegisterGraphicForCanvas(Canvas* c, Graphic* graphic);
    static void UnregisterGraphicForCanvas(Canvas* c, Graphic* graphic);
    // The shared empty list for a canvas without graphics.
    static GraphicSet::List* GetGraphicsForCanvas(Canvas* canvas);

    static GraphicRegistry* s_Instance;
    static GraphicSet::List* s_EmptyList;

    System::Collections::Generic::Dictionary<Canvas*, GraphicSet*>* m_Graphics;
};
} // namespace OrvexEngine::UI
