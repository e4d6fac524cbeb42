/*
 * Implements the script side of the UI canvas. Canvas, CanvasGroup and CanvasRenderer mostly
 * forward to natives chosen by signature string, while Canvas also keeps the static will-render
 * delegate that the engine triggers by name. RectTransformUtility does real work here: a screen
 * point becomes a ray, the ray is cut with the rect's plane, and the hit is turned into the rect's
 * local space, each step built on the one before. Its two flip methods rewrite a rect's layout
 * values and can walk down the child tree. Its members create the shared corner array on first
 * use.
 */
#include "Managed/OrvexEngine/Canvas.h"

#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Values/InternalCall.h"
#include "Managed/OrvexEngine/Values/Plane.h"

#include <algorithm>

namespace OrvexEngine
{
Color32 UIVertex::defaultColor = {255, 255, 255, 255};
Vector4 UIVertex::defaultTangent = {1.0f, 0.0f, 0.0f, -1.0f};
// Follows the member order: position, normal, color, uv0, uv1, tangent. The color and tangent
// repeat the two defaults above as literals, so a change to one of those must be made here too.
UIVertex UIVertex::defaultVertex = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {255, 255, 255, 255},
                                    {0.0f, 0.0f},       {0.0f, 0.0f},        {1.0f, 0.0f, 0.0f, -1.0f}};

// One delegate for all canvases, null until the first handler is added.
Canvas::WillRenderCanvasesHandler* Canvas::willRenderCanvases = nullptr;

Moxtar::Class* Canvas::WillRenderCanvasesHandler::BuildClass()
{
    Moxtar::Class* klass = Moxtar::FinishDelegateClass<WillRenderCanvasesHandler>(
        Moxtar::BuildDelegateClass("OrvexEngine.dll", "OrvexEngine", "WillRenderCanvasesHandler", 0));
    // Records that the handler type is nested in Canvas, which the namespace and name passed above
    // do not say.
    klass->m_DeclaringType = &Moxtar::TypeOf<Canvas>;
    return klass;
}

int32_t Canvas::get_renderMode()
{
    return InternalCall<"OrvexEngine.Canvas::get_renderMode()", int32_t(Canvas*)>()(this);
}

bool Canvas::get_isRootCanvas()
{
    return InternalCall<"OrvexEngine.Canvas::get_isRootCanvas()", bool(Canvas*)>()(this);
}

Camera* Canvas::get_worldCamera()
{
    return InternalCall<"OrvexEngine.Canvas::get_worldCamera()", Camera*(Canvas*)>()(this);
}

float Canvas::get_scaleFactor()
{
    return InternalCall<"OrvexEngine.Canvas::get_scaleFactor()", float(Canvas*)>()(this);
}

void Canvas::set_scaleFactor(float value)
{
    InternalCall<"OrvexEngine.Canvas::set_scaleFactor(System.Single)", void(Canvas*, float)>()(this, value);
}

float Canvas::get_referencePixelsPerUnit()
{
    return InternalCall<"OrvexEngine.Canvas::get_referencePixelsPerUnit()", float(Canvas*)>()(this);
}

void Canvas::set_referencePixelsPerUnit(float value)
{
    InternalCall<"OrvexEngine.Canvas::set_referencePixelsPerUnit(System.Single)", void(Canvas*, float)>()(this, value);
}

bool Canvas::get_pixelPerfect()
{
    return InternalCall<"OrvexEngine.Canvas::get_pixelPerfect()", bool(Canvas*)>()(this);
}

int32_t Canvas::get_renderOrder()
{
    return InternalCall<"OrvexEngine.Canvas::get_renderOrder()", int32_t(Canvas*)>()(this);
}

bool Canvas::get_overrideSorting()
{
    return InternalCall<"OrvexEngine.Canvas::get_overrideSorting()", bool(Canvas*)>()(this);
}

void Canvas::set_overrideSorting(bool value)
{
    InternalCall<"OrvexEngine.Canvas::set_overrideSorting(System.Boolean)", void(Canvas*, bool)>()(this, value);
}

int32_t Canvas::get_sortingOrder()
{
    return InternalCall<"OrvexEngine.Canvas::get_sortingOrder()", int32_t(Canvas*)>()(this);
}

void Canvas::set_sortingOrder(int32_t value)
{
    InternalCall<"OrvexEngine.Canvas::set_sortingOrder(System.Int32)", void(Canvas*, int32_t)>()(this, value);
}

int32_t Canvas::get_sortingLayerID()
{
    return InternalCall<"OrvexEngine.Canvas::get_sortingLayerID()", int32_t(Canvas*)>()(this);
}

void Canvas::set_sortingLayerID(int32_t value)
{
    InternalCall<"OrvexEngine.Canvas::set_sortingLayerID(System.Int32)", void(Canvas*, int32_t)>()(this, value);
}

// Static on the native side as well, so no canvas is passed.
Material* Canvas::GetDefaultCanvasMaterial()
{
    return InternalCall<"OrvexEngine.Canvas::GetDefaultCanvasMaterial()", Material*()>()();
}

// The static field itself is handed over, so the helper can replace the stored delegate with the
// combined one.
void Canvas::AddWillRenderCanvasesHandler(WillRenderCanvasesHandler* handler)
{
    Moxtar::AddHandler(willRenderCanvases, handler);
}

void Canvas::RemoveWillRenderCanvasesHandler(WillRenderCanvasesHandler* handler)
{
    Moxtar::RemoveHandler(willRenderCanvases, handler);
}

// Also reached through ForceUpdateCanvases, so handlers can run more than once in a frame and must
// cope with that. With no handler added it does nothing.
void Canvas::SendWillRenderCanvases()
{
    if (willRenderCanvases != nullptr)
        willRenderCanvases->Invoke();
}

float CanvasGroup::get_alpha()
{
    return InternalCall<"OrvexEngine.CanvasGroup::get_alpha()", float(CanvasGroup*)>()(this);
}

void CanvasGroup::set_alpha(float value)
{
    InternalCall<"OrvexEngine.CanvasGroup::set_alpha(System.Single)", void(CanvasGroup*, float)>()(this, value);
}

bool CanvasGroup::get_interactable()
{
    return InternalCall<"OrvexEngine.CanvasGroup::get_interactable()", bool(CanvasGroup*)>()(this);
}

bool CanvasGroup::get_blocksRaycasts()
{
    return InternalCall<"OrvexEngine.CanvasGroup::get_blocksRaycasts()", bool(CanvasGroup*)>()(this);
}

bool CanvasGroup::get_ignoreParentGroups()
{
    return InternalCall<"OrvexEngine.CanvasGroup::get_ignoreParentGroups()", bool(CanvasGroup*)>()(this);
}

// The native wants a reference, so it gets the address of the local copy; GetColor below returns
// its color by value instead.
void CanvasRenderer::SetColor(Color color)
{
    InternalCall<"OrvexEngine.CanvasRenderer::INTERNAL_CALL_SetColor(OrvexEngine.CanvasRenderer,OrvexEngine.Color&)",
                 void(CanvasRenderer*, Color*)>()(this, &color);
}

Color CanvasRenderer::GetColor()
{
    return InternalCall<"OrvexEngine.CanvasRenderer::GetColor()", Color(CanvasRenderer*)>()(this);
}

// Clipping is switched off again with DisableRectClipping, not by passing a special rectangle.
void CanvasRenderer::EnableRectClipping(Rect rect)
{
    InternalCall<"OrvexEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping(OrvexEngine.CanvasRenderer,"
                 "OrvexEngine.Rect&)",
                 void(CanvasRenderer*, Rect*)>()(this, &rect);
}

void CanvasRenderer::DisableRectClipping()
{
    InternalCall<"OrvexEngine.CanvasRenderer::DisableRectClipping()", void(CanvasRenderer*)>()(this);
}

void CanvasRenderer::set_hasPopInstruction(bool value)
{
    InternalCall<"OrvexEngine.CanvasRenderer::set_hasPopInstruction(System.Boolean)", void(CanvasRenderer*, bool)>()(
        this, value);
}

int32_t CanvasRenderer::get_materialCount()
{
    return InternalCall<"OrvexEngine.CanvasRenderer::get_materialCount()", int32_t(CanvasRenderer*)>()(this);
}

void CanvasRenderer::set_materialCount(int32_t value)
{
    InternalCall<"OrvexEngine.CanvasRenderer::set_materialCount(System.Int32)", void(CanvasRenderer*, int32_t)>()(
        this, value);
}

// Touches only the slot at index and does not change the count; the overload below shows the order
// to follow, with the count set first.
void CanvasRenderer::SetMaterial(Material* material, int32_t index)
{
    InternalCall<"OrvexEngine.CanvasRenderer::SetMaterial(OrvexEngine.Material,System.Int32)",
                 void(CanvasRenderer*, Material*, int32_t)>()(this, material, index);
}

void CanvasRenderer::SetMaterial(Material* material, Texture* texture)
{
    // Makes sure slot 0 exists before it is filled. A count of 0 becomes 1, while a count of 3
    // stays 3, so materials 1 and 2 are kept.
    set_materialCount(std::max(1, get_materialCount()));
    SetMaterial(material, 0);
    SetTexture(texture);
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    InternalCall<"OrvexEngine.CanvasRenderer::SetTexture(OrvexEngine.Texture)", void(CanvasRenderer*, Texture*)>()(
        this, texture);
}

void CanvasRenderer::set_popMaterialCount(int32_t value)
{
    InternalCall<"OrvexEngine.CanvasRenderer::set_popMaterialCount(System.Int32)", void(CanvasRenderer*, int32_t)>()(
        this, value);
}

// Pop materials have a count of their own, set through set_popMaterialCount and separate from the
// one for normal materials.
void CanvasRenderer::SetPopMaterial(Material* material, int32_t index)
{
    InternalCall<"OrvexEngine.CanvasRenderer::SetPopMaterial(OrvexEngine.Material,System.Int32)",
                 void(CanvasRenderer*, Material*, int32_t)>()(this, material, index);
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    InternalCall<"OrvexEngine.CanvasRenderer::SetMesh(OrvexEngine.Mesh)", void(CanvasRenderer*, Mesh*)>()(this, mesh);
}

void CanvasRenderer::Clear()
{
    InternalCall<"OrvexEngine.CanvasRenderer::Clear()", void(CanvasRenderer*)>()(this);
}

bool CanvasRenderer::get_cull()
{
    return InternalCall<"OrvexEngine.CanvasRenderer::get_cull()", bool(CanvasRenderer*)>()(this);
}

void CanvasRenderer::set_cull(bool value)
{
    InternalCall<"OrvexEngine.CanvasRenderer::set_cull(System.Boolean)", void(CanvasRenderer*, bool)>()(this, value);
}

int32_t CanvasRenderer::get_absoluteDepth()
{
    return InternalCall<"OrvexEngine.CanvasRenderer::get_absoluteDepth()", int32_t(CanvasRenderer*)>()(this);
}

bool CanvasRenderer::get_hasMoved()
{
    return InternalCall<"OrvexEngine.CanvasRenderer::get_hasMoved()", bool(CanvasRenderer*)>()(this);
}

// Works in two native passes over the same vertices: first the attributes, through
// AddUIVertexStream, then the indices. For 4 vertices the index list becomes 0, 1, 2, 3.
void CanvasRenderer::SplitUIVertexStreams(List<UIVertex>* verts, List<Vector3>* positions, List<Color32>* colors,
                                          List<Vector2>* uv0S, List<Vector2>* uv1S, List<Vector3>* normals,
                                          List<Vector4>* tangents, List<int32_t>* indices)
{
    AddUIVertexStream(verts, positions, colors, uv0S, uv1S, normals, tangents);
    // The spelling Indicies is part of the signature string that selects the native, so it has to
    // stay as it is.
    InternalCall<"OrvexEngine.CanvasRenderer::SplitIndiciesStreamsInternal(System.Object,System.Object)",
                 void(System::Object*, System::Object*)>()(verts, indices);
}

// Does the attribute half of SplitUIVertexStreams and leaves indices to the caller. The lists go
// out as plain System::Object pointers, so the native signature does not check element types; the
// order of the arguments is what tells positions from normals.
void CanvasRenderer::AddUIVertexStream(List<UIVertex>* verts, List<Vector3>* positions, List<Color32>* colors,
                                       List<Vector2>* uv0S, List<Vector2>* uv1S, List<Vector3>* normals,
                                       List<Vector4>* tangents)
{
    InternalCall<"OrvexEngine.CanvasRenderer::SplitUIVertexStreamsInternal(System.Object,System.Object,System.Object,"
                 "System.Object,System.Object,System.Object,System.Object)",
                 void(System::Object*, System::Object*, System::Object*, System::Object*, System::Object*,
                      System::Object*, System::Object*)>()(verts, positions, colors, uv0S, uv1S, normals, tangents);
}

// The reverse of the split: here verts is the output and the other lists are input. With indices
// 0, 1, 2, 2, 3, 0 over 4 positions, it gives 6 vertices, two of them repeated.
void CanvasRenderer::CreateUIVertexStream(List<UIVertex>* verts, List<Vector3>* positions, List<Color32>* colors,
                                          List<Vector2>* uv0S, List<Vector2>* uv1S, List<Vector3>* normals,
                                          List<Vector4>* tangents, List<int32_t>* indices)
{
    InternalCall<"OrvexEngine.CanvasRenderer::CreateUIVertexStreamInternal(System.Object,System.Object,System.Object,"
                 "System.Object,System.Object,System.Object,System.Object,System.Object)",
                 void(System::Object*, System::Object*, System::Object*, System::Object*, System::Object*,
                      System::Object*, System::Object*, System::Object*)>()(verts, positions, colors, uv0S, uv1S,
                                                                            normals, tangents, indices);
}

Moxtar::Array<Vector3>* RectTransformUtility::s_Corners = nullptr;

// Stands in for a static constructor, so every public helper calls it first. The null test makes
// repeated calls cheap and keeps the first array.
void RectTransformUtility::InitializeStatics()
{
    if (s_Corners == nullptr)
        s_Corners = Moxtar::Array<Vector3>::New(4);
}

bool RectTransformUtility::RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* cam)
{
    InitializeStatics();
    return InternalCall<"OrvexEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint("
                        "OrvexEngine.RectTransform,OrvexEngine.Vector2&,OrvexEngine.Camera)",
                        bool(RectTransform*, Vector2*, Camera*)>()(rect, &screenPoint, cam);
}

Vector2 RectTransformUtility::PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas)
{
    InitializeStatics();
    // The native writes its answer through the last pointer; until then the result is a defined
    // zero.
    Vector2 result = Vector2::get_zero();
    InternalCall<"OrvexEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint(OrvexEngine.Vector2&,"
                 "OrvexEngine.Transform,OrvexEngine.Canvas,OrvexEngine.Vector2&)",
                 void(Vector2*, Transform*, Canvas*, Vector2*)>()(&point, elementTransform, canvas, &result);
    return result;
}

Rect RectTransformUtility::PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas)
{
    InitializeStatics();
    return InternalCall<"OrvexEngine.RectTransformUtility::PixelAdjustRect(OrvexEngine.RectTransform,"
                        "OrvexEngine.Canvas)",
                        Rect(RectTransform*, Canvas*)>()(rectTransform, canvas);
}

// With a camera, the camera does the conversion. Without one, screen coordinates are used directly
// as world coordinates: the point (200, 150) gives a ray from (200, 150, -100) along forward.
Ray RectTransformUtility::ScreenPointToRay(Camera* cam, Vector2 screenPos)
{
    InitializeStatics();
    // Uses the engine's own object comparison instead of a raw pointer test, as the flip methods
    // do for their rect.
    if (OrvexEngine::Object::op_Inequality(cam, nullptr))
        return cam->ScreenPointToRay(Vector2::op_Implicit(screenPos));
    Vector3 origin = Vector2::op_Implicit(screenPos);
    origin.z -= 100.0f;
    return Ray::New(origin, Vector3::get_forward());
}

// Treats the rect as an endless plane, so a hit outside its edges still returns true. Example
// without a camera: for an unrotated rect at z 0 and the point (200, 150), the ray starts at z
// -100, enter is 100 and worldPoint is (200, 150, 0).
bool RectTransformUtility::ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam,
                                                              Vector3& worldPoint)
{
    InitializeStatics();
    // Set before anything can fail, so the caller reads zero when the result is false.
    worldPoint = Vector3::get_zero();
    const Ray ray = ScreenPointToRay(cam, screenPoint);
    // The back vector turned by the rect's rotation is the plane's normal, and the rect's position
    // fixes where the plane lies. The null check belongs on this line because it is the first use
    // of rect; the calls after it rely on it.
    const Vector3 normal = Moxtar::NotNull(rect)->get_rotation() * Vector3::get_back();
    const Plane plane = Plane::New(normal, rect->get_position());
    float enter = 0.0f;
    if (!plane.Raycast(ray, enter))
        return false;
    worldPoint = ray.GetPoint(enter);
    return true;
}

// Takes the world hit and expresses it in the rect's own space, so the rect's rotation, scale and
// position are all removed. The conversion to Vector2 then drops z. Like the world version, it
// accepts points beyond the rect's edges.
bool RectTransformUtility::ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam,
                                                              Vector2& localPoint)
{
    InitializeStatics();
    localPoint = Vector2::get_zero();
    // Needs no starting value, as the call below sets it on both the hit and the miss path.
    Vector3 worldPoint;
    if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, cam, worldPoint))
        return false;
    localPoint = Vector2::op_Implicit(rect->InverseTransformPoint(worldPoint));
    return true;
}

// On the chosen axis, a pivot of 0.25 becomes 0.75, an anchored position of 30 becomes -30, and
// anchors 0.1 to 0.4 become 0.6 to 0.9. The other axis is untouched. Apart from rounding, a second
// call with the same arguments restores the old values. A null rect is ignored.
void RectTransformUtility::FlipLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive)
{
    InitializeStatics();
    if (OrvexEngine::Object::op_Equality(rect, nullptr))
        return;
    if (recursive)
    {
        for (int32_t i = 0; i < rect->get_childCount(); ++i)
        {
            // Children that are not a RectTransform are skipped together with everything below
            // them. Those that are get keepPositioning as false, whatever the caller passed, so
            // the choice to keep the position applies to the top rect alone.
            auto* child = Moxtar::As<RectTransform>(rect->GetChild(i));
            if (child != nullptr)
                FlipLayoutOnAxis(child, axis, false, true);
        }
    }
    Vector2 pivot = rect->get_pivot();
    pivot.set_Item(axis, 1.0f - pivot.get_Item(axis));
    rect->set_pivot(pivot);
    // With keepPositioning, only the pivot of this rect has changed by now.
    if (keepPositioning)
        return;
    Vector2 anchoredPosition = rect->get_anchoredPosition();
    anchoredPosition.set_Item(axis, -anchoredPosition.get_Item(axis));
    rect->set_anchoredPosition(anchoredPosition);
    Vector2 anchorMin = rect->get_anchorMin();
    Vector2 anchorMax = rect->get_anchorMax();
    // Saved because the next line overwrites the minimum that the new maximum is worked out from.
    // Mirroring also swaps the two ends: 1 - 0.4 gives the new minimum 0.6 and 1 - 0.1 the new
    // maximum 0.9, which keeps minimum at or below maximum.
    const float oldMin = anchorMin.get_Item(axis);
    anchorMin.set_Item(axis, 1.0f - anchorMax.get_Item(axis));
    anchorMax.set_Item(axis, 1.0f - oldMin);
    rect->set_anchorMin(anchorMin);
    rect->set_anchorMax(anchorMax);
}

// Turns a horizontal layout into a vertical one and back. For example, a pivot of (0.2, 0.8)
// becomes (0.8, 0.2) and a size delta of (160, 30) becomes (30, 160). Calling it twice with the
// same arguments restores every value. A null rect is ignored.
void RectTransformUtility::FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive)
{
    InitializeStatics();
    if (OrvexEngine::Object::op_Equality(rect, nullptr))
        return;
    if (recursive)
    {
        for (int32_t i = 0; i < rect->get_childCount(); ++i)
        {
            // As in FlipLayoutOnAxis, other kinds of transform end the walk on their branch, and
            // children are always repositioned.
            auto* child = Moxtar::As<RectTransform>(rect->GetChild(i));
            if (child != nullptr)
                FlipLayoutAxes(child, false, true);
        }
    }
    rect->set_pivot(GetTransposed(rect->get_pivot()));
    rect->set_sizeDelta(GetTransposed(rect->get_sizeDelta()));
    // The size is swapped even when the position is kept; only the anchored position and the
    // anchors are left alone.
    if (keepPositioning)
        return;
    rect->set_anchoredPosition(GetTransposed(rect->get_anchoredPosition()));
    rect->set_anchorMin(GetTransposed(rect->get_anchorMin()));
    rect->set_anchorMax(GetTransposed(rect->get_anchorMax()));
}

namespace
{
// The members add up to the 60 bytes the natives expect: 12 + 12 + 4 + 8 + 8 + 16. A new or
// reordered member changes that layout, so this list, defaultVertex and the natives have to change
// with it.
const auto s_UIVertex = Moxtar::ClassBuilder<UIVertex>("OrvexEngine.dll", "OrvexEngine", "UIVertex")
                            .Field("position", &UIVertex::position)
                            .Field("normal", &UIVertex::normal)
                            .Field("color", &UIVertex::color)
                            .Field("uv0", &UIVertex::uv0)
                            .Field("uv1", &UIVertex::uv1)
                            .Field("tangent", &UIVertex::tangent)
                            .StaticField("defaultColor", &UIVertex::defaultColor, Moxtar::kFieldPrivate)
                            .StaticField("defaultTangent", &UIVertex::defaultTangent, Moxtar::kFieldPrivate)
                            .StaticField("defaultVertex", &UIVertex::defaultVertex);
// Vertex arrays that the natives make are built as this C++ type.
const auto s_UIVertexArray = Moxtar::TypeOf<Moxtar::Array<UIVertex>>();
// SendWillRenderCanvases is found by this string, and the delegate is exposed as a private static
// field.
const auto s_Canvas = Moxtar::ClassBuilder<Canvas>("OrvexEngine.dll", "OrvexEngine", "Canvas")
                          .Parent<Behaviour>()
                          .StaticField("willRenderCanvases", &Canvas::willRenderCanvases, Moxtar::kFieldPrivate)
                          .Method<&Canvas::SendWillRenderCanvases>("SendWillRenderCanvases");
const auto s_CanvasGroup =
    Moxtar::ClassBuilder<CanvasGroup>("OrvexEngine.dll", "OrvexEngine", "CanvasGroup").Parent<Behaviour>();
const auto s_CanvasRenderer =
    Moxtar::ClassBuilder<CanvasRenderer>("OrvexEngine.dll", "OrvexEngine", "CanvasRenderer").Parent<Component>();
// Registers the corner array as a static field, so the runtime knows of the reference held in this
// C++ variable.
const auto s_RectTransformUtility =
    Moxtar::ClassBuilder<RectTransformUtility>("OrvexEngine.dll", "OrvexEngine", "RectTransformUtility")
        .StaticField("s_Corners", &RectTransformUtility::s_Corners, Moxtar::kFieldPrivate);
} // namespace
} // namespace OrvexEngine
