#pragma once

// Rectangular clipping: a rect mask clips the maskable graphics below it to
// the intersection of its rect with the active rect masks above it, in the
// canvas's space. Their canvas renderers clip, and graphics wholly outside
// are culled.

#include "Managed/OrvexEngine.UI/Core/ClipperRegistry.h"
#include "Managed/OrvexEngine.UI/EventSystem/UIBehaviour.h"
#include "Managed/OrvexEngine.UI/Graphics/GraphicInterfaces.h"
#include "Managed/OrvexEngine/Canvas.h"

namespace OrvexEngine::UI
{
// A rect transform's rectangle in a canvas's space.
class RectangularVertexClipper : public System::Object
{
public:
    void _ctor();
    Rect GetCanvasRect(RectTransform* t, Canvas* c);

    Moxtar::Array<Vector3>* m_WorldCorners;
    Moxtar::Array<Vector3>* m_CanvasCorners;
};

class RectMask2D : public EventSystems::UIBehaviour, public IClipper, public ICanvasRaycastFilter
{
public:
    void _ctor();

    // The rect in the space of the nearest active canvas at or above it; the
    // zero rectangle without a canvas.
    Rect get_canvasRect();
    RectTransform* get_rectTransform();
    void AddClippable(IClippable* clippable);
    void RemoveClippable(IClippable* clippable);
    bool IsRaycastLocationValid(Vector2 sp, Camera* eventCamera) override;
    void PerformClipping() override;

    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override { m_ShouldRecalculateClipRects = true; }
    void OnCanvasHierarchyChanged() override { m_ShouldRecalculateClipRects = true; }

    RectangularVertexClipper* m_VertexClipper;
    RectTransform* m_RectTransform;
    System::Collections::Generic::List<IClippable*>* m_ClipTargets;
    bool m_ShouldRecalculateClipRects;
    System::Collections::Generic::List<RectMask2D*>* m_Clippers;
    Rect m_LastClipRectCanvasSpace;
    bool m_LastClipRectValid;
};

class Clipping : public System::Object
{
public:
    // The intersection of the masks' canvas rects; not valid when it is empty.
    static Rect FindCullAndClipWorldRect(System::Collections::Generic::List<RectMask2D*>* rectMaskParents,
                                         bool& validRect);
    // (0, 0, 0, 0) when the rectangles do not meet.
    static Rect RectIntersect(Rect a, Rect b);
};
} // namespace OrvexEngine::UI
