/*
 * Registers three layout components with the runtime and handles changes to their settings,
 * enabled state or rect. The layout element only stores sizes: its setters and lifecycle hooks
 * mark the rect so that a rebuild reads them again. The content size fitter works inside that
 * rebuild, width first and height second, sizing the rect to what is reported for it. The aspect
 * ratio fitter waits for no rebuild and sizes the rect as soon as something changes. Both fitters
 * record the rect in a tracker while they drive it and clear the tracker when disabled.
 */
#include "Managed/OrvexEngine.UI/Layout/LayoutElement.h"

#include "Managed/OrvexEngine.UI/Layout/LayoutRebuilder.h"
#include "Managed/OrvexEngine.UI/Layout/RequiredComponent.h"
#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Managed/OrvexEngine.UI/Utility/ComponentMenu.h"
#include "Managed/OrvexEngine.UI/Utility/SetPropertyUtility.h"
#include "Managed/OrvexEngine/Attributes.h"

namespace OrvexEngine::UI
{
namespace
{
constexpr uint32_t kSerializedPrivate = Moxtar::kFieldPrivate;

const auto s_LayoutElement = Moxtar::ClassBuilder<LayoutElement>(kUIAssemblyName, kUINamespace, "LayoutElement")
                                 .Attribute<ComponentMenuAttribute>(&NewComponentMenu<"Layout/Layout Element">)
                                 .Attribute<RequiresComponentAttribute>(&RequireComponent<RectTransform>)
                                 .Parent<EventSystems::UIBehaviour>()
                                 .Implements<ILayoutElement>()
                                 .Implements<ILayoutIgnorer>()
                                 .Field("m_IgnoreLayout", &LayoutElement::m_IgnoreLayout, kSerializedPrivate)
                                 .FieldAttribute<SerializeField>()
                                 .Field("m_MinWidth", &LayoutElement::m_MinWidth, kSerializedPrivate)
                                 .FieldAttribute<SerializeField>()
                                 .Field("m_MinHeight", &LayoutElement::m_MinHeight, kSerializedPrivate)
                                 .FieldAttribute<SerializeField>()
                                 .Field("m_PreferredWidth", &LayoutElement::m_PreferredWidth, kSerializedPrivate)
                                 .FieldAttribute<SerializeField>()
                                 .Field("m_PreferredHeight", &LayoutElement::m_PreferredHeight, kSerializedPrivate)
                                 .FieldAttribute<SerializeField>()
                                 .Field("m_FlexibleWidth", &LayoutElement::m_FlexibleWidth, kSerializedPrivate)
                                 .FieldAttribute<SerializeField>()
                                 .Field("m_FlexibleHeight", &LayoutElement::m_FlexibleHeight, kSerializedPrivate)
                                 .FieldAttribute<SerializeField>()
                                 .Constructor<&LayoutElement::_ctor>();

const auto s_FitMode = Moxtar::ClassBuilder<ContentSizeFitter::FitMode>(kUIAssemblyName, kUINamespace, "FitMode")
                           .DeclaredIn<ContentSizeFitter>();
// m_Rect is a cache that get_rectTransform fills on demand, so it carries no SerializeField,
// unlike the two fit modes, which are settings.
const auto s_ContentSizeFitter =
    Moxtar::ClassBuilder<ContentSizeFitter>(kUIAssemblyName, kUINamespace, "ContentSizeFitter")
        .Attribute<ComponentMenuAttribute>(&NewComponentMenu<"Layout/Content Size Fitter">)
        .Attribute<RequiresComponentAttribute>(&RequireComponent<RectTransform>)
        .Parent<EventSystems::UIBehaviour>()
        .Implements<ILayoutSelfController>()
        .Field("m_HorizontalFit", &ContentSizeFitter::m_HorizontalFit, Moxtar::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("m_VerticalFit", &ContentSizeFitter::m_VerticalFit, Moxtar::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("m_Rect", &ContentSizeFitter::m_Rect, Moxtar::kFieldPrivate);

const auto s_AspectMode =
    Moxtar::ClassBuilder<AspectRatioFitter::AspectMode>(kUIAssemblyName, kUINamespace, "AspectMode")
        .DeclaredIn<AspectRatioFitter>();
const auto s_AspectRatioFitter =
    Moxtar::ClassBuilder<AspectRatioFitter>(kUIAssemblyName, kUINamespace, "AspectRatioFitter")
        .Attribute<ComponentMenuAttribute>(&NewComponentMenu<"Layout/Aspect Ratio Fitter">)
        .Attribute<RequiresComponentAttribute>(&RequireComponent<RectTransform>)
        .Parent<EventSystems::UIBehaviour>()
        .Implements<ILayoutSelfController>()
        .Field("m_AspectMode", &AspectRatioFitter::m_AspectMode, kSerializedPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_AspectRatio", &AspectRatioFitter::m_AspectRatio, kSerializedPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Rect", &AspectRatioFitter::m_Rect, Moxtar::kFieldPrivate)
        .Constructor<&AspectRatioFitter::_ctor>();

// A transform that is not a RectTransform is passed over, so callers can hand in whatever
// get_transform returns.
void MarkRectForRebuild(Transform* transform)
{
    if (auto* rect = Moxtar::As<RectTransform>(transform))
        LayoutRebuilder::MarkLayoutForRebuild(rect);
}
} // namespace

void LayoutElement::_ctor()
{
    // A negative size counts as not set, so a new element overrides nothing. Zero would not do as
    // the default, because 0 is a real size that wins over the other elements on the rect.
    m_MinWidth = m_MinHeight = m_PreferredWidth = m_PreferredHeight = m_FlexibleWidth = m_FlexibleHeight = -1.0f;
}

// Each setter goes through here, so a rebuild is requested only when SetStruct returns true. The
// template body is in this file, so a use from another source file would not link without an
// instantiation here.
template<class T>
void LayoutElement::SetAndDirty(T& field, T value)
{
    if (SetPropertyUtility::SetStruct(field, value))
        SetDirty();
}

void LayoutElement::set_ignoreLayout(bool value)
{
    SetAndDirty(m_IgnoreLayout, value);
}
void LayoutElement::set_minWidth(float value)
{
    SetAndDirty(m_MinWidth, value);
}
void LayoutElement::set_minHeight(float value)
{
    SetAndDirty(m_MinHeight, value);
}
void LayoutElement::set_preferredWidth(float value)
{
    SetAndDirty(m_PreferredWidth, value);
}
void LayoutElement::set_preferredHeight(float value)
{
    SetAndDirty(m_PreferredHeight, value);
}
void LayoutElement::set_flexibleWidth(float value)
{
    SetAndDirty(m_FlexibleWidth, value);
}
void LayoutElement::set_flexibleHeight(float value)
{
    SetAndDirty(m_FlexibleHeight, value);
}

void LayoutElement::OnEnable()
{
    UIBehaviour::OnEnable();
    SetDirty();
}

// A behaviour being disabled no longer counts as active, so SetDirty would
// mark nothing and the layout would keep the sizes this element stops
// reporting: the rect is marked directly, as the fitters and groups do.
void LayoutElement::OnDisable()
{
    MarkRectForRebuild(get_transform());
    UIBehaviour::OnDisable();
}

// Marks nothing while the element is inactive; values set in that time are picked up through the
// mark that OnEnable makes.
void LayoutElement::SetDirty()
{
    if (IsActive())
        MarkRectForRebuild(get_transform());
}

RectTransform* ContentSizeFitter::get_rectTransform()
{
    if (m_Rect == nullptr)
        m_Rect = Moxtar::As<RectTransform>(get_transform());
    return m_Rect;
}

void ContentSizeFitter::set_horizontalFit(FitMode value)
{
    if (SetPropertyUtility::SetStruct(m_HorizontalFit, value))
        SetDirty();
}

void ContentSizeFitter::set_verticalFit(FitMode value)
{
    if (SetPropertyUtility::SetStruct(m_VerticalFit, value))
        SetDirty();
}

// The tracker is cleared here and not in the vertical pass, so the horizontal pass has to run
// first. Clearing in the vertical pass too would drop the entry just added for the width. With
// both axes unconstrained, this clear is what lets go of a rect driven earlier.
void ContentSizeFitter::SetLayoutHorizontal()
{
    m_Tracker.Clear();
    HandleSelfFittingAlongAxis(0);
}

void ContentSizeFitter::HandleSelfFittingAlongAxis(int32_t axis)
{
    const FitMode fit = axis == 0 ? m_HorizontalFit : m_VerticalFit;
    if (fit == FitMode::Unconstrained)
        return;
    RectTransform* rect = get_rectTransform();
    m_Tracker.Add(this, rect, 0);
    // With a reported minimum of 40 and a preferred size of 120, MinSize gives 40 and
    // PreferredSize gives 120. A fit mode added to the enum would be treated as PreferredSize
    // until it gets its own case.
    const float size =
        fit == FitMode::MinSize ? LayoutUtility::GetMinSize(rect, axis) : LayoutUtility::GetPreferredSize(rect, axis);
    rect->SetSizeWithCurrentAnchors(axis, size);
}

void ContentSizeFitter::OnEnable()
{
    UIBehaviour::OnEnable();
    SetDirty();
}

void ContentSizeFitter::OnDisable()
{
    // The rect keeps its last fitted size, since nothing here restores an earlier one. The rebuild
    // is requested directly and before the base call, because SetDirty does nothing for an
    // inactive behaviour.
    m_Tracker.Clear();
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    UIBehaviour::OnDisable();
}

void ContentSizeFitter::SetDirty()
{
    if (IsActive())
        LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

void AspectRatioFitter::_ctor()
{
    m_AspectRatio = 1.0f;
}

RectTransform* AspectRatioFitter::get_rectTransform()
{
    if (m_Rect == nullptr)
        m_Rect = Moxtar::As<RectTransform>(get_transform());
    return m_Rect;
}

void AspectRatioFitter::set_aspectMode(AspectMode value)
{
    if (SetPropertyUtility::SetStruct(m_AspectMode, value))
        SetDirty();
}

void AspectRatioFitter::set_aspectRatio(float value)
{
    if (SetPropertyUtility::SetStruct(m_AspectRatio, value))
        SetDirty();
}

void AspectRatioFitter::OnEnable()
{
    UIBehaviour::OnEnable();
    SetDirty();
}

void AspectRatioFitter::OnDisable()
{
    m_Tracker.Clear();
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    UIBehaviour::OnDisable();
}

// Applies the ratio on the spot instead of marking the rect for a rebuild, as the layout passes of
// this class are empty.
void AspectRatioFitter::SetDirty()
{
    if (IsActive())
        ApplyAspect();
}

// A ratio of 0 or less has no rect to give (the sizes divide by it), so the
// rect is left as it is.
void AspectRatioFitter::ApplyAspect()
{
    // The active check is repeated here because OnRectTransformDimensionsChange calls this method
    // without going through SetDirty.
    if (!IsActive() || m_AspectRatio <= 0.0f)
        return;
    // Clearing before the switch means that a change to None releases the rect, and that a change
    // between the other modes does not leave an old entry beside the new one.
    m_Tracker.Clear();
    RectTransform* rect = get_rectTransform();
    switch (m_AspectMode)
    {
    case AspectMode::WidthControlsHeight:
        m_Tracker.Add(this, rect, 0);
        // A width of 200 at a ratio of 2 gives a height of 100; the width is only read.
        rect->SetSizeWithCurrentAnchors(1, rect->get_rect().get_width() / m_AspectRatio);
        break;
    case AspectMode::HeightControlsWidth:
        m_Tracker.Add(this, rect, 0);
        // The reverse case: a height of 100 at a ratio of 2 gives a width of 200.
        rect->SetSizeWithCurrentAnchors(0, rect->get_rect().get_height() * m_AspectRatio);
        break;
    case AspectMode::FitInParent:
    case AspectMode::EnvelopeParent:
    {
        m_Tracker.Add(this, rect, 0);
        const Vector2 anchorMin = Vector2::get_zero();
        const Vector2 anchorMax = Vector2::get_one();
        // The anchors are stretched over the whole parent first, so that a sizeDelta of zero means
        // exactly the parent's size and the position is centred on it for a centred pivot.
        rect->set_anchorMin(anchorMin);
        rect->set_anchorMax(anchorMax);
        rect->set_anchoredPosition(Vector2::get_zero());
        Vector2 sizeDelta = Vector2::get_zero();
        // Take a parent of 400 by 100 and a ratio of 2: 100 * 2 is less than 400, so the parent is
        // the wider one. FitInParent then sets sizeDelta.x to 200 - 400 = -200, giving 200 by 100
        // inside the parent. EnvelopeParent sets sizeDelta.y to 200 - 100 = 100, giving 400 by
        // 200, which covers it.
        const Vector2 parentSize = rect->GetParentSize();
        // Fitting keeps the parent's height when the parent is wider than
        // the ratio and its width otherwise; enveloping does the opposite.
        if ((parentSize.y * m_AspectRatio < parentSize.x) != (m_AspectMode == AspectMode::FitInParent))
            sizeDelta.y = parentSize.x / m_AspectRatio - parentSize.y * (anchorMax.y - anchorMin.y);
        else
            sizeDelta.x = parentSize.y * m_AspectRatio - parentSize.x * (anchorMax.x - anchorMin.x);
        // Only one component was changed above; the other is still zero and keeps that side equal
        // to the parent's.
        rect->set_sizeDelta(sizeDelta);
        break;
    }
    default: break;
    }
}
} // namespace OrvexEngine::UI
