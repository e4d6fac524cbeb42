/*
 * Scrolls a content rect behind a view rect in answer to drags, the wheel, scrollbars and calls
 * from code. A layout pass caches data about the bars, sizes the view and the bars, then measures.
 * Input handlers move the content at once; LateUpdate afterwards glides or springs it and reports
 * changes to the bars and to listeners. Nearly everything shares m_ViewBounds and m_ContentBounds,
 * both in the view's local space, so they must be measured again after the content moves and
 * before an offset or normalized position is worked out.
 */
#include "Managed/OrvexEngine.UI/Controls/ScrollRect.h"

#include "Managed/OrvexEngine.UI/Controls/Scrollbar.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutRebuilder.h"
#include "Managed/OrvexEngine.UI/Layout/RequiredComponent.h"
#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Values/Input.h"
#include "Managed/OrvexEngine/Values/Mathf.h"
#include "Managed/OrvexEngine/Values/Quaternion.h"

#include <cmath>
#include <limits>

namespace OrvexEngine::UI
{
namespace
{
using Events::ListenerAction;

// Used as the smoothing time of the spring in LateUpdate, so a larger value brings the content
// back more slowly.
constexpr float kDefaultElasticity = 0.1f;
// The share of its speed a glide keeps after one second: 1000 units per second falls to 135.
constexpr float kDefaultDecelerationRate = 0.135f;
// Moves of the content this small, and content this much larger than the
// view, count as none.
constexpr float kScrollTolerance = 0.01f;
// Below this speed, in units per second, a glide stops.
constexpr float kStopSpeed = 1.0f;
// The drag's speed follows the content's over about a tenth of a second.
constexpr float kDragSpeedFollowRate = 10.0f;
// The share of a pull that the content follows at the start of an overstretch; RubberDelta lets it
// follow less and less from there.
constexpr float kRubberStretch = 0.55f;
// Passed to SmoothDamp so that the spring's speed has no cap.
constexpr float kNoSpeedLimit = std::numeric_limits<float>::infinity();
// Starting value for the minimum and maximum search in GetBounds, so that the first corner
// replaces it on both sides.
constexpr float kLargestFloat = std::numeric_limits<float>::max();

const auto s_MovementType =
    Moxtar::ClassBuilder<ScrollRect::MovementType>(kUIAssemblyName, kUINamespace, "MovementType")
        .DeclaredIn<ScrollRect>();
const auto s_ScrollbarVisibility =
    Moxtar::ClassBuilder<ScrollRect::ScrollbarVisibility>(kUIAssemblyName, kUINamespace, "ScrollbarVisibility")
        .DeclaredIn<ScrollRect>();
// A named class over ListenerEvent<Vector2>, marked serializable because m_OnValueChanged, a
// serialized field, holds it.
const auto s_ScrollRectEvent =
    Moxtar::ClassBuilder<ScrollRect::ScrollRectEvent>(kUIAssemblyName, kUINamespace, "ScrollRectEvent")
        .Parent<Events::ListenerEvent<Vector2>>()
        .Flags(Moxtar::kClassSerializable)
        .DeclaredIn<ScrollRect>();
// Fields followed by SerializeField are the control's settings. Those without it, from
// m_PointerStartLocalCursor on, are working state that layout, dragging and LateUpdate fill in
// again. A new setting needs the attribute as well as the field entry.
const auto s_ScrollRect =
    Moxtar::ClassBuilder<ScrollRect>(kUIAssemblyName, kUINamespace, "ScrollRect")
        .Parent<EventSystems::UIBehaviour>()
        .Implements<EventSystems::IInitializePotentialDragHandler>()
        .Implements<EventSystems::IBeginDragHandler>()
        .Implements<EventSystems::IDragHandler>()
        .Implements<EventSystems::IEndDragHandler>()
        .Implements<EventSystems::IScrollHandler>()
        .Implements<ICanvasElement>()
        .Implements<ILayoutElement>()
        .Implements<ILayoutGroup>()
        .Attribute<ComponentMenuAttribute>(
            []() -> System::Object* { return Moxtar::New<ComponentMenuAttribute>(u"UI/Scroll Rect"_s, 37); })
        .Attribute<RequiresComponentAttribute>(&RequireComponent<RectTransform>)
        .Field("m_Content", &ScrollRect::m_Content, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Horizontal", &ScrollRect::m_Horizontal, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Vertical", &ScrollRect::m_Vertical, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_MovementType", &ScrollRect::m_MovementType, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Elasticity", &ScrollRect::m_Elasticity, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Inertia", &ScrollRect::m_Inertia, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_DecelerationRate", &ScrollRect::m_DecelerationRate, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ScrollSensitivity", &ScrollRect::m_ScrollSensitivity, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Viewport", &ScrollRect::m_Viewport, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_HorizontalScrollbar", &ScrollRect::m_HorizontalScrollbar, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_VerticalScrollbar", &ScrollRect::m_VerticalScrollbar, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_HorizontalScrollbarVisibility", &ScrollRect::m_HorizontalScrollbarVisibility, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_VerticalScrollbarVisibility", &ScrollRect::m_VerticalScrollbarVisibility, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_HorizontalScrollbarSpacing", &ScrollRect::m_HorizontalScrollbarSpacing, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_VerticalScrollbarSpacing", &ScrollRect::m_VerticalScrollbarSpacing, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_OnValueChanged", &ScrollRect::m_OnValueChanged, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_PointerStartLocalCursor", &ScrollRect::m_PointerStartLocalCursor, Moxtar::kFieldPrivate)
        .Field("m_ContentStartPosition", &ScrollRect::m_ContentStartPosition, Moxtar::kFieldPrivate)
        .Field("m_ViewRect", &ScrollRect::m_ViewRect, Moxtar::kFieldPrivate)
        .Field("m_ContentBounds", &ScrollRect::m_ContentBounds, Moxtar::kFieldPrivate)
        .Field("m_ViewBounds", &ScrollRect::m_ViewBounds, Moxtar::kFieldPrivate)
        .Field("m_Velocity", &ScrollRect::m_Velocity, Moxtar::kFieldPrivate)
        .Field("m_Dragging", &ScrollRect::m_Dragging, Moxtar::kFieldPrivate)
        .Field("m_PrevPosition", &ScrollRect::m_PrevPosition, Moxtar::kFieldPrivate)
        .Field("m_PrevContentBounds", &ScrollRect::m_PrevContentBounds, Moxtar::kFieldPrivate)
        .Field("m_PrevViewBounds", &ScrollRect::m_PrevViewBounds, Moxtar::kFieldPrivate)
        .Field("m_HasRebuiltLayout", &ScrollRect::m_HasRebuiltLayout, Moxtar::kFieldPrivate)
        .Field("m_HSliderExpand", &ScrollRect::m_HSliderExpand, Moxtar::kFieldPrivate)
        .Field("m_VSliderExpand", &ScrollRect::m_VSliderExpand, Moxtar::kFieldPrivate)
        .Field("m_HSliderHeight", &ScrollRect::m_HSliderHeight, Moxtar::kFieldPrivate)
        .Field("m_VSliderWidth", &ScrollRect::m_VSliderWidth, Moxtar::kFieldPrivate)
        .Field("m_Rect", &ScrollRect::m_Rect, Moxtar::kFieldPrivate)
        .Field("m_HorizontalScrollbarRect", &ScrollRect::m_HorizontalScrollbarRect, Moxtar::kFieldPrivate)
        .Field("m_VerticalScrollbarRect", &ScrollRect::m_VerticalScrollbarRect, Moxtar::kFieldPrivate)
        .Field("m_Corners", &ScrollRect::m_Corners, Moxtar::kFieldPrivate | Moxtar::kFieldInitOnly)
        .Field("m_FlexibleWidth", &ScrollRect::m_FlexibleWidth, Moxtar::kFieldPrivate)
        .Constructor<&ScrollRect::_ctor>()
        .Method<&ScrollRect::LateUpdate>("LateUpdate")
        .Method<&ScrollRect::SetHorizontalNormalizedPosition>("SetHorizontalNormalizedPosition")
        .Method<&ScrollRect::SetVerticalNormalizedPosition>("SetVerticalNormalizedPosition")
        .Method<&ScrollRect::get_normalizedPosition>("get_normalizedPosition")
        .Method<&ScrollRect::set_normalizedPosition>("set_normalizedPosition");

// The three drag callbacks that change state filter on this, as does OnDrag, so that other buttons
// neither stop a glide nor move the content.
bool IsLeftButton(EventSystems::PointerEventData* eventData)
{
    return eventData->button == EventSystems::PointerEventData::InputButton::Left;
}

// Adding and removing both build their action here, from the same target and method, so that a
// removal names the listener that was added.
ListenerAction<float>* HorizontalPositionListener(ScrollRect* scrollRect)
{
    return ListenerAction<float>::Create<&ScrollRect::SetHorizontalNormalizedPosition>(scrollRect);
}

ListenerAction<float>* VerticalPositionListener(ScrollRect* scrollRect)
{
    return ListenerAction<float>::Create<&ScrollRect::SetVerticalNormalizedPosition>(scrollRect);
}

// The scroll rect's listener on a bar, when there is a bar.
void Listen(Scrollbar* bar, ListenerAction<float>* listener, bool add)
{
    // A scroll rect may have no bar on an axis, and callers pass the field without checking it
    // first.
    if (OrvexEngine::Object::op_Equality(bar, nullptr))
        return;
    if (add)
        bar->get_onValueChanged()->AddListener(listener);
    else
        bar->get_onValueChanged()->RemoveListener(listener);
}

RectTransform* RectOfBar(Scrollbar* bar)
{
    // Gives a plain nullptr for a bar the engine counts as null, which lets UpdateCachedData test
    // the cached rects with ordinary pointer comparisons.
    return OrvexEngine::Object::op_Equality(bar, nullptr) ? nullptr : Moxtar::As<RectTransform>(bar->get_transform());
}

// A bar whose visibility is not permanent shows while its axis scrolls.
void ShowBarWhile(Scrollbar* bar, ScrollRect::ScrollbarVisibility visibility, bool scrolling)
{
    // The active state is compared first, so SetActive is called only on a change although
    // LateUpdate comes through here each frame.
    if (OrvexEngine::Object::op_Inequality(bar, nullptr) && visibility != ScrollRect::ScrollbarVisibility::Permanent &&
        bar->get_gameObject()->get_activeSelf() != scrolling)
        bar->get_gameObject()->SetActive(scrolling);
}
} // namespace

// Sets the defaults before the base constructor runs, the order C# gives to field initializers.
void ScrollRect::_ctor()
{
    m_Horizontal = true;
    m_Vertical = true;
    m_MovementType = MovementType::Elastic;
    m_Elasticity = kDefaultElasticity;
    m_Inertia = true;
    m_DecelerationRate = kDefaultDecelerationRate;
    m_ScrollSensitivity = 1.0f;
    m_OnValueChanged = Moxtar::New<ScrollRectEvent>();
    // GetBounds reuses this array for the content's corners instead of allocating one per
    // measurement. It reads exactly four entries.
    m_Corners = Moxtar::Array<Vector3>::New(4);
    m_FlexibleWidth = kNoLayoutWish;
    EventSystems::UIBehaviour::_ctor();
}

void ScrollRect::set_viewport(RectTransform* value)
{
    m_Viewport = value;
    SetDirtyCaching();
}

// The old bar must lose its listener before the field is overwritten; otherwise it would go on
// moving this content with nothing left here to detach it. Either bar may be null.
void ScrollRect::set_horizontalScrollbar(Scrollbar* value)
{
    Listen(m_HorizontalScrollbar, HorizontalPositionListener(this), false);
    m_HorizontalScrollbar = value;
    Listen(m_HorizontalScrollbar, HorizontalPositionListener(this), true);
    SetDirtyCaching();
}

void ScrollRect::set_verticalScrollbar(Scrollbar* value)
{
    Listen(m_VerticalScrollbar, VerticalPositionListener(this), false);
    m_VerticalScrollbar = value;
    Listen(m_VerticalScrollbar, VerticalPositionListener(this), true);
    SetDirtyCaching();
}

// Visibility decides whether the view makes room for the bar, and that decision is cached, so the
// change needs SetDirtyCaching and not just SetDirty.
void ScrollRect::set_horizontalScrollbarVisibility(ScrollbarVisibility value)
{
    m_HorizontalScrollbarVisibility = value;
    SetDirtyCaching();
}

void ScrollRect::set_verticalScrollbarVisibility(ScrollbarVisibility value)
{
    m_VerticalScrollbarVisibility = value;
    SetDirtyCaching();
}

// The spacing is read directly during layout and is not part of the cached data, so marking the
// layout is enough.
void ScrollRect::set_horizontalScrollbarSpacing(float value)
{
    m_HorizontalScrollbarSpacing = value;
    SetDirty();
}

void ScrollRect::set_verticalScrollbarSpacing(float value)
{
    m_VerticalScrollbarSpacing = value;
    SetDirty();
}

// Uses the assigned viewport, or the scroll rect's own rect when none is set, and keeps the answer
// in m_ViewRect. All measurements are made in this rect's local space.
RectTransform* ScrollRect::get_viewRect()
{
    if (OrvexEngine::Object::op_Equality(m_ViewRect, nullptr))
        m_ViewRect = m_Viewport;
    if (OrvexEngine::Object::op_Equality(m_ViewRect, nullptr))
        m_ViewRect = Moxtar::As<RectTransform>(get_transform());
    return m_ViewRect;
}

RectTransform* ScrollRect::get_rectTransform()
{
    if (OrvexEngine::Object::op_Equality(m_Rect, nullptr))
        m_Rect = GetComponent<RectTransform>();
    return m_Rect;
}

// A scroll rect without content counts as inactive. The wheel and drag handlers rely on this check
// before they use m_Content.
bool ScrollRect::IsActive()
{
    return EventSystems::UIBehaviour::IsActive() && OrvexEngine::Object::op_Inequality(m_Content, nullptr);
}

// Works at two ends of the layout pass: the bars' data is cached before layout, because the
// SetLayout methods read it, and the bounds are measured after layout, once sizes have settled.
void ScrollRect::Rebuild(CanvasUpdate executing)
{
    if (executing == CanvasUpdate::PreLayout)
        UpdateCachedData();
    if (executing == CanvasUpdate::PostLayout)
    {
        UpdateBounds();
        UpdateScrollbars(Vector2::get_zero());
        // Takes the state after layout as the baseline, so LateUpdate does not report the layout's
        // own changes as scrolling.
        UpdatePrevData();
        m_HasRebuiltLayout = true;
    }
}

// Refreshes what the SetLayout methods need to know about the bars. It has to run again when a bar
// or its visibility changes, which SetDirtyCaching arranges.
void ScrollRect::UpdateCachedData()
{
    Transform* own = get_transform();
    m_HorizontalScrollbarRect = RectOfBar(m_HorizontalScrollbar);
    m_VerticalScrollbarRect = RectOfBar(m_VerticalScrollbar);
    const bool viewIsChild = get_viewRect()->get_parent() == own;
    const bool hScrollbarIsChild =
        m_HorizontalScrollbarRect == nullptr || m_HorizontalScrollbarRect->get_parent() == own;
    const bool vScrollbarIsChild = m_VerticalScrollbarRect == nullptr || m_VerticalScrollbarRect->get_parent() == own;
    // Making room for bars sets anchors and sizes relative to a parent, which fits together only
    // if the view and the bars share this object as parent. A missing bar does not stand in the
    // way. Otherwise the bars can still hide, but the view is not resized for them.
    const bool allAreChildren = viewIsChild && hScrollbarIsChild && vScrollbarIsChild;
    m_HSliderExpand = allAreChildren && m_HorizontalScrollbarRect != nullptr &&
                      m_HorizontalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
    m_VSliderExpand = allAreChildren && m_VerticalScrollbarRect != nullptr &&
                      m_VerticalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
    // Thickness of each bar, which is the room taken from the view; a missing bar takes none.
    m_HSliderHeight = m_HorizontalScrollbarRect == nullptr ? 0.0f : m_HorizontalScrollbarRect->get_rect().height;
    m_VSliderWidth = m_VerticalScrollbarRect == nullptr ? 0.0f : m_VerticalScrollbarRect->get_rect().width;
}

void ScrollRect::OnEnable()
{
    EventSystems::UIBehaviour::OnEnable();
    Listen(m_HorizontalScrollbar, HorizontalPositionListener(this), true);
    Listen(m_VerticalScrollbar, VerticalPositionListener(this), true);
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(this);
}

void ScrollRect::OnDisable()
{
    // Leaves the rebuild queue before the listeners and state are taken down, and calls the base
    // last, the reverse of OnEnable.
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
    Listen(m_HorizontalScrollbar, HorizontalPositionListener(this), false);
    Listen(m_VerticalScrollbar, VerticalPositionListener(this), false);
    // The next use after enabling must wait for a new layout pass, and a glide must not carry over
    // to it.
    m_HasRebuiltLayout = false;
    m_Velocity = Vector2::get_zero();
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    EventSystems::UIBehaviour::OnDisable();
}

// Forces a canvas update if no layout pass has finished since enabling, because the bounds would
// otherwise describe rects not yet laid out. It does nothing while layout is being rebuilt, where
// forcing an update would start a second one inside the first.
void ScrollRect::EnsureLayoutHasRebuilt()
{
    if (!m_HasRebuiltLayout && !CanvasUpdateRegistry::IsRebuildingLayout())
        Canvas::ForceUpdateCanvases();
}

// Converts the pointer to the view's local space, using the camera of the press so that one drag
// keeps to one camera. The result tells whether localCursor can be used.
bool ScrollRect::ViewPointOf(PointerEventData* eventData, Vector2& localCursor)
{
    return RectTransformUtility::ScreenPointToLocalPointInRectangle(get_viewRect(), eventData->position,
                                                                    eventData->get_pressEventCamera(), localCursor);
}

void ScrollRect::OnScroll(PointerEventData* eventData)
{
    if (!IsActive())
        return;
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    Vector2 delta = eventData->scrollDelta;
    // Screen y grows up, content y down a list.
    delta.y = -delta.y;
    // With one axis enabled, the stronger wheel direction drives it, so a sideways wheel can
    // scroll a vertical list. A scrollDelta of (3, -1) becomes (3, 1) after the flip, then (0, 3).
    if (m_Vertical && !m_Horizontal)
    {
        if (std::fabs(delta.x) > std::fabs(delta.y))
            delta.y = delta.x;
        delta.x = 0.0f;
    }
    if (m_Horizontal && !m_Vertical)
    {
        if (std::fabs(delta.y) > std::fabs(delta.x))
            delta.x = delta.y;
        delta.y = 0.0f;
    }
    Vector2 position = m_Content->get_anchoredPosition() + delta * m_ScrollSensitivity;
    // Only Clamped is held at the edge here. Elastic content may pass it, and LateUpdate springs
    // it back.
    if (m_MovementType == MovementType::Clamped)
        position = position + CalculateOffset(position - m_Content->get_anchoredPosition());
    SetContentAnchoredPosition(position);
    UpdateBounds();
}

// Pressing stops a glide at once, before it is known whether a drag will follow, so the content
// halts under the pointer.
void ScrollRect::OnInitializePotentialDrag(PointerEventData* eventData)
{
    if (IsLeftButton(eventData))
        m_Velocity = Vector2::get_zero();
}

// Notes where the cursor and the content were. OnDrag works from these two points for the whole
// drag.
void ScrollRect::OnBeginDrag(PointerEventData* eventData)
{
    if (!IsLeftButton(eventData) || !IsActive())
        return;
    UpdateBounds();
    ViewPointOf(eventData, m_PointerStartLocalCursor);
    m_ContentStartPosition = m_Content->get_anchoredPosition();
    m_Dragging = true;
}

void ScrollRect::OnEndDrag(PointerEventData* eventData)
{
    if (IsLeftButton(eventData))
        m_Dragging = false;
}

// Places the content from the drag's start instead of adding up small steps, so rounding does not
// build up and the rubber effect is not applied on top of itself.
void ScrollRect::OnDrag(PointerEventData* eventData)
{
    if (!IsLeftButton(eventData) || !IsActive())
        return;
    Vector2 localCursor{};
    if (!ViewPointOf(eventData, localCursor))
        return;
    UpdateBounds();
    Vector2 position = m_ContentStartPosition + (localCursor - m_PointerStartLocalCursor);
    // The bounds show the content where it is now, so the offset is asked for the move from there,
    // not from the drag's start.
    const Vector2 offset = CalculateOffset(position - m_Content->get_anchoredPosition());
    position = position + offset;
    // The position now lies exactly at the edge. Subtracting RubberDelta, which has the offset's
    // sign, lets the content out again by a reduced amount: pulled 100 past the left edge of a
    // view 200 wide, offset is -100 and the content stands about 43 past it.
    if (m_MovementType == MovementType::Elastic)
    {
        const Vector3 viewSize = m_ViewBounds.get_size();
        if (offset.x != 0.0f)
            position.x -= RubberDelta(offset.x, viewSize.x);
        if (offset.y != 0.0f)
            position.y -= RubberDelta(offset.y, viewSize.y);
    }
    SetContentAnchoredPosition(position);
}

// Moves by wheel, drag and glide all end here, which keeps a disabled axis at its present value
// whatever the caller worked out. The bounds are measured again only if the content moved.
void ScrollRect::SetContentAnchoredPosition(Vector2 position)
{
    const Vector2 current = m_Content->get_anchoredPosition();
    if (!m_Horizontal)
        position.x = current.x;
    if (!m_Vertical)
        position.y = current.y;
    if (Vector2::op_Inequality(position, current))
    {
        m_Content->set_anchoredPosition(position);
        UpdateBounds();
    }
}

// Runs the motion that goes on without input, then reports the frame's changes. While dragging,
// OnDrag owns the position and this method only tracks the speed.
void ScrollRect::LateUpdate()
{
    if (OrvexEngine::Object::op_Equality(m_Content, nullptr))
        return;
    EnsureLayoutHasRebuilt();
    UpdateScrollbarVisibility();
    UpdateBounds();
    // Unscaled time keeps scrolling alive when the game's time scale is zero, as in a pause menu.
    const float deltaTime = Time::get_unscaledDeltaTime();
    // With a zero move this is how far the content stands past its limits now. It drives the
    // spring and later shortens the bars' handles.
    Vector2 offset = CalculateOffset(Vector2::get_zero());
    if (!m_Dragging && (Vector2::op_Inequality(offset, Vector2::get_zero()) ||
                        Vector2::op_Inequality(m_Velocity, Vector2::get_zero())))
    {
        const Vector2 anchored = m_Content->get_anchoredPosition();
        Vector2 position = anchored;
        // The axes are handled apart, so one can spring back while the other still glides.
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            if (m_MovementType == MovementType::Elastic && offset.get_Item(axis) != 0.0f)
            {
                // The spring aims at the nearest allowed position and starts from the current
                // speed. SmoothDamp updates that speed, and it is stored for the next frame.
                float speed = m_Velocity.get_Item(axis);
                position.set_Item(axis, Mathf::SmoothDamp(anchored.get_Item(axis),
                                                          anchored.get_Item(axis) + offset.get_Item(axis), speed,
                                                          m_Elasticity, kNoSpeedLimit, deltaTime));
                m_Velocity.set_Item(axis, speed);
            }
            else if (m_Inertia)
            {
                // Raising the rate to the frame's time makes the slowdown independent of the frame
                // rate. At 0.135 and 1/60 second, a speed of 1000 falls to about 967 and the
                // content moves about 16 units.
                float speed = m_Velocity.get_Item(axis) * Mathf::Pow(m_DecelerationRate, deltaTime);
                if (std::fabs(speed) < kStopSpeed)
                    speed = 0.0f;
                m_Velocity.set_Item(axis, speed);
                position.set_Item(axis, position.get_Item(axis) + speed * deltaTime);
            }
            else
                m_Velocity.set_Item(axis, 0.0f);
        }
        if (Vector2::op_Inequality(m_Velocity, Vector2::get_zero()))
        {
            if (m_MovementType == MovementType::Clamped)
            {
                // A glide may have run past the edge in this frame, so the offset is worked out
                // for the new position. The same variable then goes to UpdateScrollbars.
                offset = CalculateOffset(position - anchored);
                position = position + offset;
            }
            SetContentAnchoredPosition(position);
        }
    }
    // A frame without time leaves the drag's speed as it was.
    if (m_Dragging && m_Inertia && deltaTime > 0.0f)
    {
        // Measured from the content's real movement, not the pointer's, so rubber and limits are
        // included. The result becomes the glide's starting speed on release. A frame of 0.02
        // seconds blends in a fifth of the new speed.
        const Vector2 newVelocity = (m_Content->get_anchoredPosition() - m_PrevPosition) / deltaTime;
        m_Velocity = m_Velocity + (newVelocity - m_Velocity) * Mathf::Clamp01(deltaTime * kDragSpeedFollowRate);
    }
    // Layout can change the bounds while the position stays the same, so all three are compared.
    // Listeners hear nothing in a frame without change.
    if (Bounds::op_Inequality(m_ViewBounds, m_PrevViewBounds) ||
        Bounds::op_Inequality(m_ContentBounds, m_PrevContentBounds) ||
        Vector2::op_Inequality(m_Content->get_anchoredPosition(), m_PrevPosition))
    {
        UpdateScrollbars(offset);
        Moxtar::NotNull(m_OnValueChanged)->Invoke(get_normalizedPosition());
        UpdatePrevData();
    }
}

// Must be called after each report; otherwise the next LateUpdate would report the same change
// again. m_PrevPosition also serves as the start point for the drag's speed.
void ScrollRect::UpdatePrevData()
{
    m_PrevPosition =
        OrvexEngine::Object::op_Equality(m_Content, nullptr) ? Vector2::get_zero() : m_Content->get_anchoredPosition();
    m_PrevViewBounds = m_ViewBounds;
    m_PrevContentBounds = m_ContentBounds;
}

// Sets each handle's size to the visible share of the content and its value to the normalized
// position. Overstretch shortens the handle: a view of 100 over content of 400 gives 0.25, and 20
// units past the edge gives 80 / 400 = 0.2.
void ScrollRect::UpdateScrollbars(Vector2 offset)
{
    const Vector3 contentSize = m_ContentBounds.get_size();
    const Vector3 viewSize = m_ViewBounds.get_size();
    if (OrvexEngine::Object::op_Inequality(m_HorizontalScrollbar, nullptr))
    {
        m_HorizontalScrollbar->set_size(
            contentSize.x > 0.0f ? Mathf::Clamp01((viewSize.x - std::fabs(offset.x)) / contentSize.x) : 1.0f);
        m_HorizontalScrollbar->set_value(get_horizontalNormalizedPosition());
    }
    if (OrvexEngine::Object::op_Inequality(m_VerticalScrollbar, nullptr))
    {
        m_VerticalScrollbar->set_size(
            contentSize.y > 0.0f ? Mathf::Clamp01((viewSize.y - std::fabs(offset.y)) / contentSize.y) : 1.0f);
        m_VerticalScrollbar->set_value(get_verticalNormalizedPosition());
    }
}

Vector2 ScrollRect::get_normalizedPosition()
{
    return Vector2::New(get_horizontalNormalizedPosition(), get_verticalNormalizedPosition());
}

void ScrollRect::set_normalizedPosition(Vector2 value)
{
    SetNormalizedPosition(value.x, 0);
    SetNormalizedPosition(value.y, 1);
}

// Gives 0 with the left edges aligned and 1 with the right edges aligned; overstretched content
// gives values outside that range. With the view at 0 to 100 and content at -50 to 250, it is 50 /
// 200 = 0.25.
float ScrollRect::get_horizontalNormalizedPosition()
{
    UpdateBounds();
    const float contentWidth = m_ContentBounds.get_size().x;
    const float viewWidth = m_ViewBounds.get_size().x;
    // Content that fits has no hidden length to divide by, so the answer is just one end or the
    // other. UpdateBounds has already widened smaller content to the view's size.
    if (contentWidth <= viewWidth)
        return m_ViewBounds.get_min().x > m_ContentBounds.get_min().x ? 1.0f : 0.0f;
    return (m_ViewBounds.get_min().x - m_ContentBounds.get_min().x) / (contentWidth - viewWidth);
}

// The same calculation upwards: 0 is the bottom of the content and 1 the top. A list that starts
// at its top therefore reads 1.
float ScrollRect::get_verticalNormalizedPosition()
{
    UpdateBounds();
    const float contentHeight = m_ContentBounds.get_size().y;
    const float viewHeight = m_ViewBounds.get_size().y;
    if (contentHeight <= viewHeight)
        return m_ViewBounds.get_min().y > m_ContentBounds.get_min().y ? 1.0f : 0.0f;
    return (m_ViewBounds.get_min().y - m_ContentBounds.get_min().y) / (contentHeight - viewHeight);
}

// The inverse of the two getters, for axis 0 or 1. A value of 0.25 with 200 units hidden puts the
// content's lower edge 50 before the view's, and the content is shifted by the difference from its
// present edge.
void ScrollRect::SetNormalizedPosition(float value, int32_t axis)
{
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    const float hiddenLength = m_ContentBounds.get_size().get_Item(axis) - m_ViewBounds.get_size().get_Item(axis);
    const float contentBoundsMinPosition = m_ViewBounds.get_min().get_Item(axis) - value * hiddenLength;
    Vector3 localPosition = m_Content->get_localPosition();
    const float newLocalPosition =
        localPosition.get_Item(axis) + contentBoundsMinPosition - m_ContentBounds.get_min().get_Item(axis);
    // The bars listen back into this method, so a value that LateUpdate has just given a bar can
    // return here. The tolerance absorbs the rounding; without it, the tiny move would clear the
    // speed and stop a glide.
    if (std::fabs(localPosition.get_Item(axis) - newLocalPosition) > kScrollTolerance)
    {
        localPosition.set_Item(axis, newLocalPosition);
        m_Content->set_localPosition(localPosition);
        m_Velocity.set_Item(axis, 0.0f);
        UpdateBounds();
    }
}

float ScrollRect::RubberDelta(float overStretching, float viewSize)
{
    return (1.0f - 1.0f / (std::fabs(overStretching) * kRubberStretch / viewSize + 1.0f)) * viewSize *
           Mathf::Sign(overStretching);
}

bool ScrollRect::hScrollingNeeded()
{
    // Outside play mode scrolling always counts as needed, so bars that hide themselves stay
    // visible for editing.
    if (!Application::get_isPlaying())
        return true;
    // The tolerance keeps rounding in layout from calling up a bar: content of 100.005 in a view
    // of 100 does not scroll.
    return m_ContentBounds.get_size().x > m_ViewBounds.get_size().x + kScrollTolerance;
}

bool ScrollRect::vScrollingNeeded()
{
    if (!Application::get_isPlaying())
        return true;
    return m_ContentBounds.get_size().y > m_ViewBounds.get_size().y + kScrollTolerance;
}

// The view's rect in its own local space, the same space GetBounds uses, so that the two can be
// compared directly.
Bounds ScrollRect::ViewRectBounds()
{
    const Rect rect = get_viewRect()->get_rect();
    return Bounds::New(Vector2::op_Implicit(rect.get_center()), Vector2::op_Implicit(rect.get_size()));
}

// Finds the view's size when bars give up their room while hidden. Bars and content depend on each
// other, so it starts with the full area, then takes room for one bar at a time and measures again
// before the next decision.
void ScrollRect::SetLayoutHorizontal()
{
    RectTransform* viewRect = get_viewRect();
    if (m_HSliderExpand || m_VSliderExpand)
    {
        // Stretches the view over its whole parent. From here sizeDelta is the difference from the
        // parent's size, so a negative value is the room left for a bar.
        viewRect->set_anchorMin(Vector2::get_zero());
        viewRect->set_anchorMax(Vector2::get_one());
        viewRect->set_sizeDelta(Vector2::get_zero());
        viewRect->set_anchoredPosition(Vector2::get_zero());
        LayoutRebuilder::ForceRebuildLayoutImmediate(m_Content);
        m_ViewBounds = ViewRectBounds();
        m_ContentBounds = GetBounds();
    }
    if (m_VSliderExpand && vScrollingNeeded())
    {
        // A bar 20 wide with a spacing of 3 makes the view 23 narrower. The content is laid out
        // again because its height may depend on the width, as with wrapped text.
        viewRect->set_sizeDelta(
            Vector2::New(-(m_VSliderWidth + m_VerticalScrollbarSpacing), viewRect->get_sizeDelta().y));
        LayoutRebuilder::ForceRebuildLayoutImmediate(m_Content);
        m_ViewBounds = ViewRectBounds();
        m_ContentBounds = GetBounds();
    }
    // With bars of 20 and no spacing, content of 150 by 90 in a view of 100 by 100 needs no
    // vertical bar at first. The horizontal bar cuts the height to 80, which 90 exceeds, so the
    // last step below narrows the view too.
    if (m_HSliderExpand && hScrollingNeeded())
    {
        viewRect->set_sizeDelta(
            Vector2::New(viewRect->get_sizeDelta().x, -(m_HSliderHeight + m_HorizontalScrollbarSpacing)));
        m_ViewBounds = ViewRectBounds();
        m_ContentBounds = GetBounds();
    }
    // The horizontal bar's room may have made vertical scrolling needed.
    if (m_VSliderExpand && vScrollingNeeded() && viewRect->get_sizeDelta().x == 0.0f &&
        viewRect->get_sizeDelta().y < 0.0f)
        viewRect->set_sizeDelta(
            Vector2::New(-(m_VSliderWidth + m_VerticalScrollbarSpacing), viewRect->get_sizeDelta().y));
}

// Runs after the horizontal pass, whose bounds decide how long the bars are. Measuring comes last
// because that pass may have narrowed the view without measuring again.
void ScrollRect::SetLayoutVertical()
{
    UpdateScrollbarLayout();
    m_ViewBounds = ViewRectBounds();
    m_ContentBounds = GetBounds();
}

// Works from the bounds last measured; it does not measure by itself.
void ScrollRect::UpdateScrollbarVisibility()
{
    ShowBarWhile(m_VerticalScrollbar, m_VerticalScrollbarVisibility, vScrollingNeeded());
    ShowBarWhile(m_HorizontalScrollbar, m_HorizontalScrollbarVisibility, hScrollingNeeded());
}

void ScrollRect::UpdateScrollbarLayout()
{
    // The horizontal bar is fitted when the vertical one makes room, since the two then share a
    // corner. It spans the full width and gives up the vertical bar's width and spacing while that
    // bar is needed. The rect comes from UpdateCachedData, which must have run first.
    if (m_VSliderExpand && OrvexEngine::Object::op_Inequality(m_HorizontalScrollbar, nullptr))
    {
        RectTransform* bar = m_HorizontalScrollbarRect;
        bar->set_anchorMin(Vector2::New(0.0f, bar->get_anchorMin().y));
        bar->set_anchorMax(Vector2::New(1.0f, bar->get_anchorMax().y));
        bar->set_anchoredPosition(Vector2::New(0.0f, bar->get_anchoredPosition().y));
        const float width = vScrollingNeeded() ? -(m_VSliderWidth + m_VerticalScrollbarSpacing) : 0.0f;
        bar->set_sizeDelta(Vector2::New(width, bar->get_sizeDelta().y));
    }
    // The same for the vertical bar, which gives up the horizontal bar's height and spacing at
    // that corner.
    if (m_HSliderExpand && OrvexEngine::Object::op_Inequality(m_VerticalScrollbar, nullptr))
    {
        RectTransform* bar = m_VerticalScrollbarRect;
        bar->set_anchorMin(Vector2::New(bar->get_anchorMin().x, 0.0f));
        bar->set_anchorMax(Vector2::New(bar->get_anchorMax().x, 1.0f));
        bar->set_anchoredPosition(Vector2::New(bar->get_anchoredPosition().x, 0.0f));
        const float height = hScrollingNeeded() ? -(m_HSliderHeight + m_HorizontalScrollbarSpacing) : 0.0f;
        bar->set_sizeDelta(Vector2::New(bar->get_sizeDelta().x, height));
    }
}

// Measures the view and the content, then enlarges content smaller than the view to the view's
// size. Without that, both edges of small content would lie inside the view and CalculateOffset
// would always find something to correct.
void ScrollRect::UpdateBounds()
{
    m_ViewBounds = ViewRectBounds();
    m_ContentBounds = GetBounds();
    // The bounds are already set to empty by GetBounds, and there is no pivot to read.
    if (OrvexEngine::Object::op_Equality(m_Content, nullptr))
        return;
    Vector3 contentSize = m_ContentBounds.get_size();
    Vector3 contentPos = m_ContentBounds.get_center();
    const Vector3 viewSize = m_ViewBounds.get_size();
    const Vector2 pivot = m_Content->get_pivot();
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        const float excess = viewSize.get_Item(axis) - contentSize.get_Item(axis);
        if (excess > 0.0f)
        {
            // The pivot decides which side the added length goes to. With content 60 high, a view
            // of 100 and a pivot of 1, the center drops by 40 * 0.5 = 20, so the top edge stays
            // and all 40 are added below.
            contentPos.set_Item(axis, contentPos.get_Item(axis) - excess * (pivot.get_Item(axis) - 0.5f));
            contentSize.set_Item(axis, viewSize.get_Item(axis));
        }
    }
    m_ContentBounds.set_size(contentSize);
    m_ContentBounds.set_center(contentPos);
}

// Measures the content in the view's local space, without the widening UpdateBounds does. Taking
// the extremes of all four corners gives an enclosing box even if the content is rotated or scaled
// relative to the view.
Bounds ScrollRect::GetBounds()
{
    if (OrvexEngine::Object::op_Equality(m_Content, nullptr))
        return Bounds{};
    m_Content->GetWorldCorners(m_Corners);
    const Matrix4x4 viewWorldToLocalMatrix = get_viewRect()->get_worldToLocalMatrix();
    Vector3 vMin = Vector3::New(kLargestFloat, kLargestFloat, kLargestFloat);
    Vector3 vMax = Vector3::New(-kLargestFloat, -kLargestFloat, -kLargestFloat);
    for (int32_t j = 0; j < 4; ++j)
    {
        const Vector3 v = viewWorldToLocalMatrix.MultiplyPoint3x4((*m_Corners)[j]);
        vMin = Vector3::Min(v, vMin);
        vMax = Vector3::Max(v, vMax);
    }
    Bounds bounds{};
    bounds.SetMinMax(vMin, vMax);
    return bounds;
}

// Returns the correction that would bring the content back to its limits after a move by delta;
// zero means the move is allowed. It reads the stored bounds and moves nothing. With the view at 0
// to 100 and content at -50 to 250, a move of 70 puts the left edge at 20, so offset.x is -20.
Vector2 ScrollRect::CalculateOffset(Vector2 delta)
{
    Vector2 offset = Vector2::get_zero();
    if (m_MovementType == MovementType::Unrestricted)
        return offset;
    const Vector3 contentMin = m_ContentBounds.get_min();
    const Vector3 contentMax = m_ContentBounds.get_max();
    const Vector3 viewMin = m_ViewBounds.get_min();
    const Vector3 viewMax = m_ViewBounds.get_max();
    Vector2 min = Vector2::New(contentMin.x, contentMin.y);
    Vector2 max = Vector2::New(contentMax.x, contentMax.y);
    if (m_Horizontal)
    {
        min.x += delta.x;
        max.x += delta.x;
        // A gap at the left edge is closed first; the right edge is looked at only if there is
        // none.
        if (min.x > viewMin.x)
            offset.x = viewMin.x - min.x;
        else if (max.x < viewMax.x)
            offset.x = viewMax.x - max.x;
    }
    if (m_Vertical)
    {
        min.y += delta.y;
        max.y += delta.y;
        // Here the top edge goes first, so if gaps opened at both ends the content would be held
        // to the top.
        if (max.y < viewMax.y)
            offset.y = viewMax.y - max.y;
        else if (min.y > viewMin.y)
            offset.y = viewMin.y - min.y;
    }
    return offset;
}

// Marks the layout only. It is enough when nothing that UpdateCachedData stores has changed.
void ScrollRect::SetDirty()
{
    if (!IsActive())
        return;
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

// Also queues this element itself, so that Rebuild refreshes the cached data in PreLayout before
// the marked layout uses it. While inactive it does nothing, and OnEnable queues the element
// later.
void ScrollRect::SetDirtyCaching()
{
    if (!IsActive())
        return;
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(this);
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}
} // namespace OrvexEngine::UI
