/*
 * Works out the rectangle left visible by a chain of nested rect masks and passes it to the
 * clippable objects registered with each mask. PerformClipping drives this: it refreshes the list
 * of masks above when flagged, intersects their canvas rects, sends the result to its targets if
 * it changed, and then lets them cull themselves. Enabling and hierarchy changes only raise the
 * flag, so the walk up the transforms waits for the next clipping pass. The walks stop at the
 * first transform carrying a canvas, and their temporary lists are borrowed from pools and
 * returned.
 */
#include "Managed/OrvexEngine.UI/Graphics/RectMask2D.h"

#include "Managed/OrvexEngine.UI/Core/ObjectPool.h"
#include "Managed/OrvexEngine.UI/Graphics/StencilMaterial.h"
#include "Managed/OrvexEngine.UI/Utility/ComponentMenu.h"
#include "Managed/OrvexEngine/GameObject.h"

#include <algorithm>

namespace OrvexEngine::UI
{
namespace
{
const auto s_RectangularVertexClipper =
    Moxtar::ClassBuilder<RectangularVertexClipper>(kUIAssemblyName, kUINamespace, "RectangularVertexClipper")
        .Field("m_WorldCorners", &RectangularVertexClipper::m_WorldCorners, Moxtar::kFieldPrivate)
        .Field("m_CanvasCorners", &RectangularVertexClipper::m_CanvasCorners, Moxtar::kFieldPrivate)
        .Constructor<&RectangularVertexClipper::_ctor>();
const auto s_RectMask2D =
    Moxtar::ClassBuilder<RectMask2D>(kUIAssemblyName, kUINamespace, "RectMask2D")
        .Parent<EventSystems::UIBehaviour>()
        .Attribute<ComponentMenuAttribute>(&NewComponentMenu<"UI/2D Rect Mask">)
        .Implements<IClipper>()
        .Implements<ICanvasRaycastFilter>()
        .Field("m_VertexClipper", &RectMask2D::m_VertexClipper, Moxtar::kFieldPrivate)
        .Field("m_RectTransform", &RectMask2D::m_RectTransform, Moxtar::kFieldPrivate)
        .Field("m_ClipTargets", &RectMask2D::m_ClipTargets, Moxtar::kFieldPrivate)
        .Field("m_ShouldRecalculateClipRects", &RectMask2D::m_ShouldRecalculateClipRects, Moxtar::kFieldPrivate)
        .Field("m_Clippers", &RectMask2D::m_Clippers, Moxtar::kFieldPrivate)
        .Field("m_LastClipRectCanvasSpace", &RectMask2D::m_LastClipRectCanvasSpace, Moxtar::kFieldPrivate)
        .Field("m_LastClipRectValid", &RectMask2D::m_LastClipRectValid, Moxtar::kFieldPrivate)
        .Constructor<&RectMask2D::_ctor>();
const auto s_Clipping = Moxtar::ClassBuilder<Clipping>(kUIAssemblyName, kUINamespace, "Clipping");

// The nearest active canvas at or above the component, or null.
Canvas* NearestActiveCanvas(Component* component)
{
    // The search runs from the object upwards, so the first enabled canvas is the nearest one; a
    // disabled canvas is passed over in favour of one further up.
    auto* canvases = ListPool<Canvas*>::Get();
    component->get_gameObject()->GetComponentsInParent<Canvas>(false, canvases);
    Canvas* found = nullptr;
    for (int32_t i = 0; i < canvases->get_Count() && found == nullptr; ++i)
        if ((*canvases)[i]->get_isActiveAndEnabled())
            found = (*canvases)[i];
    ListPool<Canvas*>::Release(canvases);
    return found;
}
} // namespace

void RectangularVertexClipper::_ctor()
{
    // GetCanvasRect reuses these two buffers on each call, which avoids allocating but means calls
    // on one instance must not overlap.
    m_WorldCorners = Moxtar::Array<Vector3>::New(4);
    m_CanvasCorners = Moxtar::Array<Vector3>::New(4);
}

Rect RectangularVertexClipper::GetCanvasRect(RectTransform* t, Canvas* c)
{
    t->GetWorldCorners(m_WorldCorners);
    Transform* canvasTransform = c->get_transform();
    for (int32_t i = 0; i < 4; ++i)
        (*m_CanvasCorners)[i] = canvasTransform->InverseTransformPoint((*m_WorldCorners)[i]);
    // Corners 0 and 2 are the bottom left and top right, so this diagonal gives the full rectangle
    // as long as the transform is not rotated relative to the canvas.
    const Vector3 c0 = (*m_CanvasCorners)[0];
    const Vector3 c2 = (*m_CanvasCorners)[2];
    return Rect{c0.x, c0.y, c2.x - c0.x, c2.y - c0.y};
}

void RectMask2D::_ctor()
{
    EventSystems::UIBehaviour::_ctor();
    m_VertexClipper = Moxtar::New<RectangularVertexClipper>();
    m_ClipTargets = System::Collections::Generic::List<IClippable*>::New();
    m_Clippers = System::Collections::Generic::List<RectMask2D*>::New();
}

// A rect is defined only relative to a canvas: without one the mask clips
// to nothing, so what it holds is culled.
Rect RectMask2D::get_canvasRect()
{
    Canvas* canvas = NearestActiveCanvas(this);
    if (canvas == nullptr)
        return Rect{};
    return m_VertexClipper->GetCanvasRect(get_rectTransform(), canvas);
}

RectTransform* RectMask2D::get_rectTransform()
{
    if (m_RectTransform == nullptr)
        m_RectTransform = GetComponent<RectTransform>();
    return m_RectTransform;
}

void RectMask2D::AddClippable(IClippable* clippable)
{
    if (clippable == nullptr)
        return;
    // A target is listed once however often it is added, but the rectangle below is sent again
    // each time.
    if (!m_ClipTargets->Contains(clippable))
        m_ClipTargets->Add(clippable);
    // PerformClipping sends the rectangle only when it changes, so a target that joins later must
    // receive the current one here or it would go unclipped until the next change.
    clippable->SetClipRect(m_LastClipRectCanvasSpace, m_LastClipRectValid);
    clippable->Cull(m_LastClipRectCanvasSpace, m_LastClipRectValid);
}

void RectMask2D::RemoveClippable(IClippable* clippable)
{
    if (clippable == nullptr)
        return;
    // An invalid rectangle switches clipping off for the target, which will get no more updates
    // from this mask after it leaves the list.
    clippable->SetClipRect(Rect{}, false);
    m_ClipTargets->Remove(clippable);
}

bool RectMask2D::IsRaycastLocationValid(Vector2 sp, Camera* eventCamera)
{
    // A disabled mask does not filter raycasts, so it accepts points outside its rect too.
    if (!get_isActiveAndEnabled())
        return true;
    return RectTransformUtility::RectangleContainsScreenPoint(get_rectTransform(), sp, eventCamera);
}

void RectMask2D::PerformClipping()
{
    if (m_ShouldRecalculateClipRects)
    {
        // The list covers this mask and the active ones above it, and is kept between passes until
        // the flag is raised again.
        MaskUtilities::GetRectMasksForClip(this, m_Clippers);
        m_ShouldRecalculateClipRects = false;
    }
    bool validRect = true;
    const Rect clipRect = Clipping::FindCullAndClipWorldRect(m_Clippers, validRect);
    const Rect& last = m_LastClipRectCanvasSpace;
    // Comparing the rectangle alone also catches changes of validity: an invalid result is always
    // the zero rectangle, while a valid one has positive width and height.
    if (clipRect.x != last.x || clipRect.y != last.y || clipRect.width != last.width || clipRect.height != last.height)
    {
        for (int32_t i = 0; i < m_ClipTargets->get_Count(); ++i)
            (*m_ClipTargets)[i]->SetClipRect(clipRect, validRect);
        m_LastClipRectCanvasSpace = clipRect;
        m_LastClipRectValid = validRect;
    }
    // Culling runs on every pass, even with an unchanged rectangle, because a target may have
    // moved in or out of it.
    for (int32_t i = 0; i < m_ClipTargets->get_Count(); ++i)
        (*m_ClipTargets)[i]->Cull(m_LastClipRectCanvasSpace, m_LastClipRectValid);
}

void RectMask2D::OnEnable()
{
    EventSystems::UIBehaviour::OnEnable();
    // OnDisable empties m_Clippers, so the list must be rebuilt; left empty, it would make the
    // clip rectangle invalid.
    m_ShouldRecalculateClipRects = true;
    ClipperRegistry::Register(this);
    MaskUtilities::Notify2DMaskStateChanged(this);
}

void RectMask2D::OnDisable()
{
    EventSystems::UIBehaviour::OnDisable();
    m_ClipTargets->Clear();
    m_Clippers->Clear();
    ClipperRegistry::Unregister(this);
    MaskUtilities::Notify2DMaskStateChanged(this);
}

Rect Clipping::FindCullAndClipWorldRect(System::Collections::Generic::List<RectMask2D*>* rectMaskParents,
                                        bool& validRect)
{
    // With no masks there is nothing to intersect, and the first element read below would not
    // exist.
    if (rectMaskParents->get_Count() == 0)
    {
        validRect = false;
        return Rect{};
    }
    Rect current = (*rectMaskParents)[0]->get_canvasRect();
    // Starting from the first mask and intersecting it with itself changes nothing. Rects (0, 0,
    // 100, 100) and (50, 20, 100, 100) leave (50, 20, 50, 80).
    for (int32_t i = 0; i < rectMaskParents->get_Count(); ++i)
        current = RectIntersect(current, (*rectMaskParents)[i]->get_canvasRect());
    // Masks that only touch also end here: (0, 0, 10, 10) and (10, 0, 10, 10) meet in a strip of
    // zero width, which RectIntersect returns but which shows nothing.
    if (current.width <= 0.0f || current.height <= 0.0f)
    {
        validRect = false;
        return Rect{};
    }
    validRect = true;
    return current;
}

Rect Clipping::RectIntersect(Rect a, Rect b)
{
    const float xMin = std::max(a.x, b.x);
    const float xMax = std::min(a.x + a.width, b.x + b.width);
    const float yMin = std::max(a.y, b.y);
    const float yMax = std::min(a.y + a.height, b.y + b.height);
    if (xMax >= xMin && yMax >= yMin)
        return Rect{xMin, yMin, xMax - xMin, yMax - yMin};
    return Rect{};
}

RectMask2D* MaskUtilities::GetRectMaskForClippable(IClippable* clippable)
{
    auto* masks = ListPool<RectMask2D*>::Get();
    auto* canvases = ListPool<Canvas*>::Get();
    RectMask2D* found = nullptr;
    // Starts at the parent, so a mask on the clippable's own object is not considered, and stops
    // at the nearest active mask.
    for (Transform* t = clippable->get_rectTransform()->get_parent(); t != nullptr && found == nullptr;
         t = t->get_parent())
    {
        t->GetComponents<RectMask2D>(masks);
        for (int32_t i = 0; i < masks->get_Count() && found == nullptr; ++i)
            if ((*masks)[i] != nullptr && (*masks)[i]->IsActive())
                found = (*masks)[i];
        // Tested after the masks, so a mask on the same object as the canvas still counts while
        // those above it do not.
        t->GetComponents<Canvas>(canvases);
        if (canvases->get_Count() > 0)
            break;
    }
    ListPool<Canvas*>::Release(canvases);
    ListPool<RectMask2D*>::Release(masks);
    return found;
}

void MaskUtilities::GetRectMasksForClip(RectMask2D* clipper, System::Collections::Generic::List<RectMask2D*>* masks)
{
    masks->Clear();
    auto* own = ListPool<RectMask2D*>::Get();
    auto* canvases = ListPool<Canvas*>::Get();
    // Unlike the search for a clippable, this one starts at the clipper itself and keeps going
    // after a match, collecting active masks from the innermost outwards.
    for (Transform* t = clipper->get_transform(); t != nullptr; t = t->get_parent())
    {
        t->GetComponents<RectMask2D>(own);
        for (int32_t i = 0; i < own->get_Count(); ++i)
            if ((*own)[i] != nullptr && (*own)[i]->IsActive())
                masks->Add((*own)[i]);
        t->GetComponents<Canvas>(canvases);
        if (canvases->get_Count() > 0)
            break;
    }
    ListPool<Canvas*>::Release(canvases);
    ListPool<RectMask2D*>::Release(own);
}
} // namespace OrvexEngine::UI
