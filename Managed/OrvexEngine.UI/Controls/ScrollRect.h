#pragma once

// Moves a content rect inside a view by drags and the scroll wheel: freely,
// with an elastic pull past the edges that springs back, or clamped to them;
// it glides on after a release and reports its position, 0 to 1 per axis.
// Optional scrollbars show and set that position and may hide, letting the
// view grow into their room; the scroll rect lays out its view and bars in
// the layout passes.

#include "Managed/OrvexEngine.UI/Core/CanvasUpdateRegistry.h"
#include "Managed/OrvexEngine.UI/EventSystem/ExecuteEvents.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutInterfaces.h"
#include "Managed/OrvexEngine/Events/ListenerEvent.h"
#include "Managed/OrvexEngine/Values/Bounds.h"

namespace OrvexEngine
{
class RectTransform;
}

namespace OrvexEngine::UI
{
class Scrollbar;

class ScrollRect : public EventSystems::UIBehaviour,
                   public EventSystems::IInitializePotentialDragHandler,
                   public EventSystems::IBeginDragHandler,
                   public EventSystems::IDragHandler,
                   public EventSystems::IEndDragHandler,
                   public EventSystems::IScrollHandler,
                   public ICanvasElement,
                   public ILayoutElement,
                   public ILayoutGroup
{
public:
    using PointerEventData = EventSystems::PointerEventData;

    enum class MovementType : int32_t
    {
        Unrestricted = 0,
        Elastic = 1,
        Clamped = 2,
    };
    enum class ScrollbarVisibility : int32_t
    {
        Permanent = 0,
        AutoHide = 1,
        AutoHideAndExpandViewport = 2,
    };

    class ScrollRectEvent : public Events::ListenerEvent<Vector2>
    {
    };

    void _ctor();

    RectTransform* get_content() { return m_Content; }
    void set_content(RectTransform* value) { m_Content = value; }
    bool get_horizontal() { return m_Horizontal; }
    void set_horizontal(bool value) { m_Horizontal = value; }
    bool get_vertical() { return m_Vertical; }
    void set_vertical(bool value) { m_Vertical = value; }
    MovementType get_movementType() { return m_MovementType; }
    void set_movementType(MovementType value) { m_MovementType = value; }
    float get_elasticity() { return m_Elasticity; }
    void set_elasticity(float value) { m_Elasticity = value; }
    bool get_inertia() { return m_Inertia; }
    void set_inertia(bool value) { m_Inertia = value; }
    float get_decelerationRate() { return m_DecelerationRate; }
    void set_decelerationRate(float value) { m_DecelerationRate = value; }
    float get_scrollSensitivity() { return m_ScrollSensitivity; }
    void set_scrollSensitivity(float value) { m_ScrollSensitivity = value; }
    RectTransform* get_viewport() { return m_Viewport; }
    void set_viewport(RectTransform* value);
    Scrollbar* get_horizontalScrollbar() { return m_HorizontalScrollbar; }
    // Moves the position listener from the old bar to the new one.
    void set_horizontalScrollbar(Scrollbar* value);
    Scrollbar* get_verticalScrollbar() { return m_VerticalScrollbar; }
    void set_verticalScrollbar(Scrollbar* value);
    ScrollbarVisibility get_horizontalScrollbarVisibility() { return m_HorizontalScrollbarVisibility; }
    void set_horizontalScrollbarVisibility(ScrollbarVisibility value);
    ScrollbarVisibility get_verticalScrollbarVisibility() { return m_VerticalScrollbarVisibility; }
    void set_verticalScrollbarVisibility(ScrollbarVisibility value);
    float get_horizontalScrollbarSpacing() { return m_HorizontalScrollbarSpacing; }
    void set_horizontalScrollbarSpacing(float value);
    float get_verticalScrollbarSpacing() { return m_VerticalScrollbarSpacing; }
    void set_verticalScrollbarSpacing(float value);
    ScrollRectEvent* get_onValueChanged() { return m_OnValueChanged; }
    void set_onValueChanged(ScrollRectEvent* value) { m_OnValueChanged = value; }
    Vector2 get_velocity() { return m_Velocity; }
    void set_velocity(Vector2 value) { m_Velocity = value; }
    // The viewport, else the scroll rect's own rect; cached when first asked.
    RectTransform* get_viewRect();

    Vector2 get_normalizedPosition();
    void set_normalizedPosition(Vector2 value);
    // 0 or 1 only while the content is no larger than the view.
    float get_horizontalNormalizedPosition();
    void set_horizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
    float get_verticalNormalizedPosition();
    void set_verticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }
    // The listeners of the scrollbars.
    void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
    void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }
    // Moves the content so that the axis reads `value`; a move of 0.01 or
    // less is left undone.
    void SetNormalizedPosition(float value, int32_t axis);
    void StopMovement() { m_Velocity = Vector2::get_zero(); }
    // Axes whose movement is off keep their coordinate.
    virtual void SetContentAnchoredPosition(Vector2 position);
    // Active, enabled and with content.
    bool IsActive() override;

    void OnInitializePotentialDrag(PointerEventData* eventData) override;
    void OnBeginDrag(PointerEventData* eventData) override;
    void OnDrag(PointerEventData* eventData) override;
    void OnEndDrag(PointerEventData* eventData) override;
    void OnScroll(PointerEventData* eventData) override;
    // Springs back, glides, follows the drag's speed and reports a change.
    void LateUpdate();

    void Rebuild(CanvasUpdate executing) override;
    void LayoutComplete() override {}
    void GraphicUpdateComplete() override {}
    Transform* get_transform() override { return Component::get_transform(); }
    bool IsDestroyed() override { return EventSystems::UIBehaviour::IsDestroyed(); }

    // No size wishes: layout groups leave the scroll rect's size alone.
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float get_minWidth() override { return kNoLayoutWish; }
    float get_preferredWidth() override { return kNoLayoutWish; }
    float get_flexibleWidth() override { return m_FlexibleWidth; }
    float get_minHeight() override { return kNoLayoutWish; }
    float get_preferredHeight() override { return kNoLayoutWish; }
    float get_flexibleHeight() override { return kNoLayoutWish; }
    int32_t get_layoutPriority() override { return -1; }
    // Fits the view into the room the hidden bars leave.
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override { SetDirty(); }

    static constexpr float kNoLayoutWish = -1.0f;

    RectTransform* m_Content;
    bool m_Horizontal;
    bool m_Vertical;
    MovementType m_MovementType;
    float m_Elasticity;
    bool m_Inertia;
    float m_DecelerationRate;
    float m_ScrollSensitivity;
    RectTransform* m_Viewport;
    Scrollbar* m_HorizontalScrollbar;
    Scrollbar* m_VerticalScrollbar;
    ScrollbarVisibility m_HorizontalScrollbarVisibility;
    ScrollbarVisibility m_VerticalScrollbarVisibility;
    float m_HorizontalScrollbarSpacing;
    float m_VerticalScrollbarSpacing;
    ScrollRectEvent* m_OnValueChanged;
    Vector2 m_PointerStartLocalCursor;
    Vector2 m_ContentStartPosition;
    RectTransform* m_ViewRect;
    Bounds m_ContentBounds;
    Bounds m_ViewBounds;
    Vector2 m_Velocity;
    bool m_Dragging;
    Vector2 m_PrevPosition;
    Bounds m_PrevContentBounds;
    Bounds m_PrevViewBounds;
    bool m_HasRebuiltLayout;
    bool m_HSliderExpand;
    bool m_VSliderExpand;
    float m_HSliderHeight;
    float m_VSliderWidth;
    RectTransform* m_Rect;
    RectTransform* m_HorizontalScrollbarRect;
    RectTransform* m_VerticalScrollbarRect;
    Moxtar::Array<Vector3>* m_Corners;
    float m_FlexibleWidth;

    // The overshoot an elastic pull shows for `overStretching` past the
    // edge of a view of `viewSize`: it grows ever slower, never to viewSize.
    static float RubberDelta(float overStretching, float viewSize);

protected:
    RectTransform* get_rectTransform();
    // The content corners in view space, widened to the view on an axis
    // where the content is smaller, placed by its pivot.
    void UpdateBounds();
    // How far the content, moved by delta, must go back to keep its limits.
    Vector2 CalculateOffset(Vector2 delta);
    void UpdatePrevData();
    void UpdateScrollbars(Vector2 offset);
    void UpdateScrollbarVisibility();
    void UpdateScrollbarLayout();
    void UpdateCachedData();
    void SetDirty();
    void SetDirtyCaching();

private:
    // The content's box in view space, as it is.
    Bounds GetBounds();
    // The view's box as its rect is now.
    Bounds ViewRectBounds();
    void EnsureLayoutHasRebuilt();
    bool hScrollingNeeded();
    bool vScrollingNeeded();
    // The pointer's place in view space, seen by its press camera; false
    // when it cannot be converted.
    bool ViewPointOf(PointerEventData* eventData, Vector2& localCursor);
};
} // namespace OrvexEngine::UI
