#pragma once

// The script side of the UI canvas: canvases and their will-render event,
// canvas groups, the renderer that takes each UI element's mesh, the vertex
// record and its streams, and the rect-transform helpers for screen points
// and mirrored layouts.

#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Values/Color.h"
#include "Platform/Moxtar/Collections.h"
#include "Platform/Moxtar/Delegate.h"

namespace OrvexEngine
{
class Material;
class Mesh;
class Texture;

// One vertex of a UI mesh, with the layout the canvas natives read.
struct UIVertex
{
    Vector3 position;
    Vector3 normal;
    Color32 color;
    Vector2 uv0;
    Vector2 uv1;
    Vector4 tangent;

    static Color32 defaultColor;
    static Vector4 defaultTangent;
    // What the UI library starts each vertex it builds from.
    static UIVertex defaultVertex;
};
static_assert(sizeof(UIVertex) == 60, "the canvas natives read 60-byte vertices");

class Canvas : public Behaviour
{
public:
    class WillRenderCanvasesHandler : public Moxtar::TypedDelegate<WillRenderCanvasesHandler, void()>
    {
    public:
        static Moxtar::Class* BuildClass();
    };

    int32_t get_renderMode();
    bool get_isRootCanvas();
    Camera* get_worldCamera();
    float get_scaleFactor();
    void set_scaleFactor(float value);
    float get_referencePixelsPerUnit();
    void set_referencePixelsPerUnit(float value);
    bool get_pixelPerfect();
    int32_t get_renderOrder();
    bool get_overrideSorting();
    void set_overrideSorting(bool value);
    int32_t get_sortingOrder();
    void set_sortingOrder(int32_t value);
    int32_t get_sortingLayerID();
    void set_sortingLayerID(int32_t value);
    static Material* GetDefaultCanvasMaterial();

    static void AddWillRenderCanvasesHandler(WillRenderCanvasesHandler* handler);
    static void RemoveWillRenderCanvasesHandler(WillRenderCanvasesHandler* handler);
    // The canvas manager calls this by name once a frame before canvases render.
    static void SendWillRenderCanvases();
    static void ForceUpdateCanvases() { SendWillRenderCanvases(); }

    static WillRenderCanvasesHandler* willRenderCanvases;
};

class CanvasGroup : public Behaviour
{
public:
    float get_alpha();
    void set_alpha(float value);
    bool get_interactable();
    bool get_blocksRaycasts();
    bool get_ignoreParentGroups();
    // The raycast filter of the UI library: the group blocks rays at every
    // point or at none.
    bool IsRaycastLocationValid(Vector2 /*screenPoint*/, Camera* /*eventCamera*/) { return get_blocksRaycasts(); }
};

class CanvasRenderer : public Component
{
public:
    template<class T>
    using List = System::Collections::Generic::List<T>;

    void SetColor(Color color);
    Color GetColor();
    void EnableRectClipping(Rect rect);
    void DisableRectClipping();
    void set_hasPopInstruction(bool value);
    int32_t get_materialCount();
    void set_materialCount(int32_t value);
    void SetMaterial(Material* material, int32_t index);
    // Material 0 and the texture, with room for at least one material.
    void SetMaterial(Material* material, Texture* texture);
    void SetTexture(Texture* texture);
    void set_popMaterialCount(int32_t value);
    void SetPopMaterial(Material* material, int32_t index);
    void SetMesh(Mesh* mesh);
    void Clear();
    bool get_cull();
    void set_cull(bool value);
    int32_t get_absoluteDepth();
    bool get_hasMoved();

    // Each attribute list gets that attribute of every vertex; the indices
    // become 0 to n - 1.
    static void SplitUIVertexStreams(List<UIVertex>* verts, List<Vector3>* positions, List<Color32>* colors,
                                     List<Vector2>* uv0S, List<Vector2>* uv1S, List<Vector3>* normals,
                                     List<Vector4>* tangents, List<int32_t>* indices);
    static void AddUIVertexStream(List<UIVertex>* verts, List<Vector3>* positions, List<Color32>* colors,
                                  List<Vector2>* uv0S, List<Vector2>* uv1S, List<Vector3>* normals,
                                  List<Vector4>* tangents);
    // One vertex per index, gathered from the attribute lists.
    static void CreateUIVertexStream(List<UIVertex>* verts, List<Vector3>* positions, List<Color32>* colors,
                                     List<Vector2>* uv0S, List<Vector2>* uv1S, List<Vector3>* normals,
                                     List<Vector4>* tangents, List<int32_t>* indices);
};

class RectTransformUtility : public System::Object
{
public:
    // The class initialiser: made on the first call of any member, as the
    // runtime runs it before a static member's first use.
    static void InitializeStatics();

    static bool RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* cam);
    static Vector2 PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas);
    static Rect PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas);
    // Without a camera, the ray from the point 100 units in front of the
    // screen straight into it.
    static Ray ScreenPointToRay(Camera* cam, Vector2 screenPos);
    // Where the ray through the screen point meets the rect's plane; false
    // (and zero) when it runs parallel to it or the plane lies behind.
    static bool ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam,
                                                   Vector3& worldPoint);
    static bool ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam,
                                                   Vector2& localPoint);
    // Mirrors pivot, position and anchors on one axis (0 x, 1 y); the
    // children first when recursive.
    static void FlipLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive);
    // Swaps x and y of pivot, size, position and anchors.
    static void FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive);
    static Vector2 GetTransposed(Vector2 input)
    {
        InitializeStatics();
        return Vector2{input.y, input.x};
    }

    // Four corners that the class initialiser makes as part of the class's
    // static state; no member reads them.
    static Moxtar::Array<Vector3>* s_Corners;
};
} // namespace OrvexEngine
