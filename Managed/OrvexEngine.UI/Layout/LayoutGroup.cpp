/*
 * Measures the children of a layout group and places them in a row or column. The horizontal input
 * pass comes first: it collects the children that take part into m_Children, which the later steps
 * all read. ComputeTotalsAlongAxis then turns their sizes into minimum, preferred and flexible
 * totals for one axis, and PlaceChildrenAlongAxis uses those totals to share out the rect's real
 * size. An axis therefore has to be measured before it is placed. Changes to the group only mark
 * its rect for a rebuild, which runs these passes again.
 */
#include "Managed/OrvexEngine.UI/Layout/LayoutGroup.h"

#include "Managed/OrvexEngine.UI/Core/ObjectPool.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutRebuilder.h"
#include "Managed/OrvexEngine.UI/Layout/RequiredComponent.h"
#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Managed/OrvexEngine.UI/Utility/ComponentMenu.h"
#include "Managed/OrvexEngine.UI/Utility/FormerName.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Values/Mathf.h"

namespace OrvexEngine::UI
{
namespace
{
using ComponentList = LayoutRebuilder::ComponentList;

// m_Padding and m_ChildAlignment are settings and carry SerializeField. The cached rect, the
// totals and the child list do not, as they are worked out again at run time.
const auto s_LayoutGroup = Moxtar::ClassBuilder<LayoutGroup>(kUIAssemblyName, kUINamespace, "LayoutGroup")
                               .Attribute<RequiresComponentAttribute>(&RequireComponent<RectTransform>)
                               .Parent<EventSystems::UIBehaviour>()
                               .Implements<ILayoutElement>()
                               .Implements<ILayoutGroup>()
                               .Field("m_Padding", &LayoutGroup::m_Padding, Moxtar::kFieldFamily)
                               .FieldAttribute<SerializeField>()
                               .Field("m_ChildAlignment", &LayoutGroup::m_ChildAlignment, Moxtar::kFieldFamily)
                               .FieldAttribute<SerializeField>()
                               .Field("m_Rect", &LayoutGroup::m_Rect, Moxtar::kFieldPrivate)
                               .Field("m_TotalMinSize", &LayoutGroup::m_TotalMinSize, Moxtar::kFieldPrivate)
                               .Field("m_TotalPreferredSize", &LayoutGroup::m_TotalPreferredSize, Moxtar::kFieldPrivate)
                               .Field("m_TotalFlexibleSize", &LayoutGroup::m_TotalFlexibleSize, Moxtar::kFieldPrivate)
                               .Field("m_Children", &LayoutGroup::m_Children, Moxtar::kFieldPrivate)
                               .Constructor<&LayoutGroup::_ctor>()
                               .Method<&LayoutGroup::OnTransformChildrenChanged>("OnTransformChildrenChanged")
                               .Method<&LayoutGroup::SetDirty>("SetDirty");
// Has to stay below s_LayoutGroup: statics in one source file are initialised in the order they
// are defined, and this one uses the registered class.
const bool s_LayoutGroupFormerNames = AddFormerName<"m_Alignment">(s_LayoutGroup.Get(), "m_ChildAlignment");

const auto s_HorizontalOrVerticalLayoutGroup =
    Moxtar::ClassBuilder<HorizontalOrVerticalLayoutGroup>(kUIAssemblyName, kUINamespace,
                                                          "HorizontalOrVerticalLayoutGroup")
        .Parent<LayoutGroup>()
        .Field("m_Spacing", &HorizontalOrVerticalLayoutGroup::m_Spacing, Moxtar::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("m_ChildForceExpandWidth", &HorizontalOrVerticalLayoutGroup::m_ChildForceExpandWidth,
               Moxtar::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("m_ChildForceExpandHeight", &HorizontalOrVerticalLayoutGroup::m_ChildForceExpandHeight,
               Moxtar::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Constructor<&HorizontalOrVerticalLayoutGroup::_ctor>();
const auto s_HorizontalLayoutGroup =
    Moxtar::ClassBuilder<HorizontalLayoutGroup>(kUIAssemblyName, kUINamespace, "HorizontalLayoutGroup")
        .Parent<HorizontalOrVerticalLayoutGroup>()
        .Attribute<ComponentMenuAttribute>(&NewComponentMenu<"Layout/Horizontal Layout Group">);
const auto s_VerticalLayoutGroup =
    Moxtar::ClassBuilder<VerticalLayoutGroup>(kUIAssemblyName, kUINamespace, "VerticalLayoutGroup")
        .Parent<HorizontalOrVerticalLayoutGroup>()
        .Attribute<ComponentMenuAttribute>(&NewComponentMenu<"Layout/Vertical Layout Group">);

// Along x the alignment factor is 0, 0.5 or 1 for left, centre and right;
// along y for top, middle and bottom.
float AlignmentFactor(TextAnchor alignment, int32_t axis)
{
    // The alignments are numbered in rows of three, from the top left. Value 5 gives 5 % 3 = 2, so
    // 1.0 along x (right), and 5 / 3 = 1, so 0.5 along y (middle).
    const int32_t value = int32_t(alignment);
    return axis == 0 ? float(value % 3) * 0.5f : float(value / 3) * 0.5f;
}

// The padding at the left (axis 0) or top (axis 1) edge.
float NearPadding(RectOffset* padding, int32_t axis)
{
    return float(axis == 0 ? Moxtar::NotNull(padding)->get_left() : Moxtar::NotNull(padding)->get_top());
}

int32_t PaddingAlong(RectOffset* padding, int32_t axis)
{
    return axis == 0 ? Moxtar::NotNull(padding)->get_horizontal() : Moxtar::NotNull(padding)->get_vertical();
}
} // namespace

// A padding that is already assigned is kept, while the child list is always a new one. The
// padding helpers above need a padding that is not null.
void LayoutGroup::_ctor()
{
    if (m_Padding == nullptr)
        m_Padding = Moxtar::New<RectOffset>();
    m_Children = RectList::New();
}

// Looked up on first use and then kept; a lookup that gives null is tried again on the next call.
RectTransform* LayoutGroup::get_rectTransform()
{
    if (m_Rect == nullptr)
        m_Rect = Moxtar::As<RectTransform>(get_transform());
    return m_Rect;
}

// Children that are active rects take part unless every ignorer on them,
// enabled or not, says to leave them out.
void LayoutGroup::CalculateLayoutInputHorizontal()
{
    // The list is rebuilt from nothing in each pass, so children that were removed, deactivated or
    // told to be ignored drop out here.
    m_Children->Clear();
    RectTransform* rect = get_rectTransform();
    // One pooled list serves all the children. It is not cleared between them, so the loop relies
    // on GetComponents replacing its contents, and it must go back to the pool after the loop.
    ComponentList* ignorers = ListPool<Component*>::Get();
    for (int32_t i = 0; i < rect->get_childCount(); ++i)
    {
        auto* child = Moxtar::As<RectTransform>(rect->GetChild(i));
        if (child == nullptr || !child->get_gameObject()->get_activeInHierarchy())
            continue;
        child->GetComponents(OrvexEngine::TypeOf<ILayoutIgnorer>(), ignorers);
        // A child without ignorers takes part at once. With two ignorers, one returning true and
        // one false, the loop stops at the false one and the child still takes part.
        bool takesPart = ignorers->get_Count() == 0;
        for (int32_t j = 0; j < ignorers->get_Count() && !takesPart; ++j)
            takesPart = !Moxtar::ObjectCast<ILayoutIgnorer*>((*ignorers)[j])->get_ignoreLayout();
        if (takesPart)
            m_Children->Add(child);
    }
    ListPool<Component*>::Release(ignorers);
    // Children driven by the last layout are let go here, and PlaceChild adds back those that are
    // placed again. A child that left the list is then no longer held as driven.
    m_Tracker.Clear();
}

// Axis 0 goes into the x component and axis 1 into y, so storing one axis leaves the totals of the
// other untouched.
void LayoutGroup::StoreTotals(float totalMin, float totalPreferred, float totalFlexible, int32_t axis)
{
    m_TotalMinSize.set_Item(axis, totalMin);
    m_TotalPreferredSize.set_Item(axis, totalPreferred);
    m_TotalFlexibleSize.set_Item(axis, totalFlexible);
}

// Takes the content size without padding and adds the padding itself. In a rect 300 wide with 10
// of padding on each side, content of 180 leaves a surplus of 100, so the inset is 10 for left, 60
// for centre and 110 for right. The surplus goes negative when the content is too big: content of
// 320 centred starts at 10 - 20 = -10 and sticks out evenly on both sides.
float LayoutGroup::AlignedStartInset(int32_t axis, float requiredSpaceWithoutPadding)
{
    const float requiredSpace = requiredSpaceWithoutPadding + float(PaddingAlong(m_Padding, axis));
    const float surplus = get_rectTransform()->get_rect().get_size().get_Item(axis) - requiredSpace;
    return NearPadding(m_Padding, axis) + surplus * AlignmentFactor(m_ChildAlignment, axis);
}

// The list was collected in an earlier pass, so an entry may have gone since and is skipped. The
// position is an inset from the left or top edge, so on axis 1 a larger value moves the child
// down.
void LayoutGroup::PlaceChild(RectTransform* rect, int32_t axis, float pos, float size)
{
    if (!Object::op_Implicit(rect))
        return;
    constexpr int32_t kLeftEdge = 0, kTopEdge = 2;
    m_Tracker.Add(this, rect, 0);
    rect->SetInsetAndSizeFromParentEdge(axis == 0 ? kLeftEdge : kTopEdge, pos, size);
}

void LayoutGroup::SetDirty()
{
    if (IsActive())
        LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

void LayoutGroup::OnEnable()
{
    UIBehaviour::OnEnable();
    SetDirty();
}

// No longer active, so the rect is marked directly.
void LayoutGroup::OnDisable()
{
    m_Tracker.Clear();
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    UIBehaviour::OnDisable();
}

// A nested group's size is set by its parent's layout, which is rebuilt anyway.
void LayoutGroup::OnRectTransformDimensionsChange()
{
    UIBehaviour::OnRectTransformDimensionsChange();
    if (IsRootLayoutGroup())
        SetDirty();
}

// Looks at the direct parent only. A group further up, with a plain rect in between, still leaves
// this one a root that has to mark itself.
bool LayoutGroup::IsRootLayoutGroup()
{
    Transform* parent = get_transform()->get_parent();
    return parent == nullptr || parent->GetComponent(OrvexEngine::TypeOf<ILayoutGroup>()) == nullptr;
}

void HorizontalOrVerticalLayoutGroup::_ctor()
{
    // _ctor is an ordinary method, so the base one has to be called by hand; without it there
    // would be no padding or child list.
    LayoutGroup::_ctor();
    m_ChildForceExpandWidth = true;
    m_ChildForceExpandHeight = true;
}

// Used for both measuring and placing, so that the totals match the sizes handed out later. Forced
// expansion raises a flexible size of 0 to 1 but leaves a 3 as it is, so children keep their
// relative shares.
void HorizontalOrVerticalLayoutGroup::ChildSizes(RectTransform* child, int32_t axis, float& min, float& preferred,
                                                 float& flexible)
{
    min = LayoutUtility::GetMinSize(child, axis);
    preferred = LayoutUtility::GetPreferredSize(child, axis);
    flexible = LayoutUtility::GetFlexibleSize(child, axis);
    if (axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight)
        flexible = Mathf::Max(flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::ComputeTotalsAlongAxis(int32_t axis, bool isVertical)
{
    const float combinedPadding = float(PaddingAlong(m_Padding, axis));
    float totalMin = combinedPadding;
    float totalPreferred = combinedPadding;
    float totalFlexible = 0.0f;
    // True for the height of a row and the width of a column. Children lie side by side there, so
    // the largest one counts instead of the sum.
    const bool alongOtherAxis = isVertical ^ (axis == 1);
    for (int32_t i = 0; i < m_Children->get_Count(); ++i)
    {
        float min, preferred, flexible;
        ChildSizes((*m_Children)[i], axis, min, preferred, flexible);
        if (alongOtherAxis)
        {
            totalMin = Mathf::Max(min + combinedPadding, totalMin);
            totalPreferred = Mathf::Max(preferred + combinedPadding, totalPreferred);
            totalFlexible = Mathf::Max(flexible, totalFlexible);
        }
        else
        {
            // With padding of 20 in all, spacing of 10 and preferred sizes of 50 and 70, the sum
            // runs 20, 80, 160 and ends at 150 once the last spacing is taken off. Across the
            // other axis the same sizes would give 70 + 20 = 90.
            totalMin += min + m_Spacing;
            totalPreferred += preferred + m_Spacing;
            totalFlexible += flexible;
        }
    }
    // Spacing belongs between children, so one is taken back. An empty group added none and keeps
    // its padding as its total.
    if (!alongOtherAxis && m_Children->get_Count() > 0)
    {
        totalMin -= m_Spacing;
        totalPreferred -= m_Spacing;
    }
    // Keeps the preferred total from falling below the minimum, so the range that
    // PlaceChildrenAlongAxis divides by is not negative.
    totalPreferred = Mathf::Max(totalMin, totalPreferred);
    StoreTotals(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::PlaceChildrenAlongAxis(int32_t axis, bool isVertical)
{
    const float size = get_rectTransform()->get_rect().get_size().get_Item(axis);
    const bool alongOtherAxis = isVertical ^ (axis == 1);
    if (alongOtherAxis)
    {
        const float innerSize = size - float(PaddingAlong(m_Padding, axis));
        for (int32_t i = 0; i < m_Children->get_Count(); ++i)
        {
            RectTransform* child = (*m_Children)[i];
            float min, preferred, flexible;
            ChildSizes(child, axis, min, preferred, flexible);
            // With a size of 200 and padding of 20, the inner size is 180. A child with a minimum
            // of 50 and a preferred size of 100 gets 100, or 180 if it is flexible. A minimum of
            // 190 wins over the inner size and runs into the padding.
            const float childSize = Mathf::Clamp(innerSize, min, flexible > 0.0f ? size : preferred);
            PlaceChild(child, axis, AlignedStartInset(axis, childSize), childSize);
        }
        return;
    }

    float pos = NearPadding(m_Padding, axis);
    // Alignment matters only when room is left over and no child is flexible; with forced
    // expansion on this axis, the children take up that room instead. The padding is subtracted
    // because AlignedStartInset adds it again.
    if (TotalFlexibleSize(axis) == 0.0f && TotalPreferredSize(axis) < size)
        pos = AlignedStartInset(axis, TotalPreferredSize(axis) - float(PaddingAlong(m_Padding, axis)));
    // Between the two totals, children grow in step from minimum to preferred. Totals of 100 and
    // 300 in a size of 200 give 0.5, so a child of 40 to 100 gets 70. Equal totals skip the
    // division by zero and leave the children at their minimum.
    float minMaxLerp = 0.0f;
    if (TotalMinSize(axis) != TotalPreferredSize(axis))
        minMaxLerp = Mathf::Clamp01((size - TotalMinSize(axis)) / (TotalPreferredSize(axis) - TotalMinSize(axis)));
    // Room beyond the preferred total is split by flexible size: 400 against 300 with a flexible
    // total of 2 gives 50 per unit.
    float itemFlexibleMultiplier = 0.0f;
    if (size > TotalPreferredSize(axis) && TotalFlexibleSize(axis) > 0.0f)
        itemFlexibleMultiplier = (size - TotalPreferredSize(axis)) / TotalFlexibleSize(axis);
    for (int32_t i = 0; i < m_Children->get_Count(); ++i)
    {
        RectTransform* child = (*m_Children)[i];
        float min, preferred, flexible;
        ChildSizes(child, axis, min, preferred, flexible);
        const float childSize = Mathf::Lerp(min, preferred, minMaxLerp) + flexible * itemFlexibleMultiplier;
        PlaceChild(child, axis, pos, childSize);
        pos += childSize + m_Spacing;
    }
}

void HorizontalLayoutGroup::CalculateLayoutInputHorizontal()
{
    // The base call has to come first, since it refills the child list that the totals are summed
    // from.
    LayoutGroup::CalculateLayoutInputHorizontal();
    ComputeTotalsAlongAxis(0, false);
}

void VerticalLayoutGroup::CalculateLayoutInputHorizontal()
{
    LayoutGroup::CalculateLayoutInputHorizontal();
    // Width is the cross axis of a column, so the widest child decides the totals.
    ComputeTotalsAlongAxis(0, true);
}
} // namespace OrvexEngine::UI
