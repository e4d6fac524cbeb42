/*
 * Works out the size and place of automatically laid out GUI items. Along each direction
 * containers first gather minimum, maximum and stretch from their items, then hand the room out to
 * them, with widths finished before heights. One pair of functions serves both directions, driven
 * by a table of member pointers. Records keep a tree per pass or window: a layout event builds and
 * sizes it, and later events select the same record to find the rectangles. The active record
 * shares the selected one's objects, so select a record before beginning or performing a layout.
 */
#include "Managed/OrvexEngine/GUILayout.h"

#include "Managed/OrvexEngine/Event.h"
#include "Managed/OrvexEngine/GUI.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Managed/OrvexEngine/InternalCall.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Values/Screen.h"
#include "Platform/Moxtar/Format.h"

#include <algorithm>
#include <cmath>

namespace OrvexEngine
{
namespace
{

// The lower bound is tested first, so crossed bounds still give a result: Clamp(50, 80, 60) is 80
// and Clamp(90, 80, 60) is 60. std::clamp does not allow such bounds.
float Clamp(float value, float low, float high)
{
    if (value < low)
        return low;
    return value > high ? high : value;
}

float Lerp(float a, float b, float t)
{
    return a + (b - a) * Clamp(t, 0.0f, 1.0f);
}

// The nearest whole number, halves to the even neighbour, in double precision.
float RoundToEven(float value)
{
    // nearbyint follows the current rounding mode, by default to even: 2.5 gives 2 and 3.5 gives
    // 4.
    return float(std::nearbyint(double(value)));
}

// The boxed class must be exactly T: an int32_t where a float is wanted raises an invalid cast
// instead of being converted. Null raises an error too.
template<class T>
T UnboxChecked(System::Object* boxed)
{
    if (Moxtar::NotNull(boxed)->GetClass() != Moxtar::TypeOf<T>())
        Moxtar::ThrowInvalidCast();
    return Moxtar::Unbox<T>(boxed);
}

// A spacer is told by the identity of its style, so it must carry the object from GetSpacerStyle;
// another style with equal settings makes an ordinary item.
bool IsSpacer(GUILayoutItem* item)
{
    return item->m_Style == GUILayoutUtility::GetSpacerStyle();
}

bool HasEmptyStyle(GUILayoutItem* item)
{
    return item->m_Style == GUIStyle::GetEmptyStyle();
}

bool IsLayoutEvent()
{
    return Moxtar::NotNull(Event::get_current())->get_type() == Event::kLayoutType;
}

// One direction of the layout. Widths: items of a vertical container share
// the width (with their margins), those of a horizontal one stand in a row.
// Heights the other way round, and items sharing a height do so without
// their margins.
struct LayoutAxis
{
    float GUILayoutItem::*minSize;
    float GUILayoutItem::*maxSize;
    int32_t GUILayoutItem::*stretch;
    float GUILayoutContainer::*itemsMin;
    float GUILayoutContainer::*itemsMax;
    int32_t GUILayoutContainer::*stretchCount;
    // Set by constraints of the other direction; it keeps the padding.
    bool GUILayoutContainer::*paddedByConstraint;
    // Near and far mean left and right for widths, top and bottom for heights.
    int32_t (RectOffset::*nearSide)();
    int32_t (RectOffset::*farSide)();
    void (RectOffset::*setNearSide)(int32_t);
    void (RectOffset::*setFarSide)(int32_t);
    int32_t (RectOffset::*sides)();
    bool (GUIStyle::*styleStretch)();
    float (GUIStyle::*fixedSize)();
    void (GUILayoutItem::*compute)();
    void (GUILayoutItem::*place)(float, float);
    float Rect::*position;
    float Rect::*size;
    // Vertical containers stack heights and share widths.
    bool stacksInVerticalContainer;
    bool shareCountsMargins;
    // Placing heights stops at an empty container.
    bool placesEmptyContainer;
};

// The values are positional and must follow the field order of LayoutAxis. Neighbours of one type,
// such as minimum and maximum or the near and far getters, can be swapped without a compile error.
constexpr LayoutAxis kWidthAxis{&GUILayoutItem::m_MinWidth,
                                &GUILayoutItem::m_MaxWidth,
                                &GUILayoutItem::m_StretchWidth,
                                &GUILayoutContainer::m_ItemsMinWidth,
                                &GUILayoutContainer::m_ItemsMaxWidth,
                                &GUILayoutContainer::m_StretchCountX,
                                &GUILayoutContainer::m_HeightConstrained,
                                &RectOffset::get_left,
                                &RectOffset::get_right,
                                &RectOffset::set_left,
                                &RectOffset::set_right,
                                &RectOffset::get_horizontal,
                                &GUIStyle::get_stretchWidth,
                                &GUIStyle::get_fixedWidth,
                                &GUILayoutItem::ComputeWidth,
                                &GUILayoutItem::PlaceHorizontally,
                                &Rect::x,
                                &Rect::width,
                                false,
                                true,
                                true};

// The three flags at the end are the opposite of those for widths: heights stack in a vertical
// container, shared heights leave margins out, and an empty container ends the placing.
constexpr LayoutAxis kHeightAxis{&GUILayoutItem::m_MinHeight,
                                 &GUILayoutItem::m_MaxHeight,
                                 &GUILayoutItem::m_StretchHeight,
                                 &GUILayoutContainer::m_ItemsMinHeight,
                                 &GUILayoutContainer::m_ItemsMaxHeight,
                                 &GUILayoutContainer::m_StretchCountY,
                                 &GUILayoutContainer::m_WidthConstrained,
                                 &RectOffset::get_top,
                                 &RectOffset::get_bottom,
                                 &RectOffset::set_top,
                                 &RectOffset::set_bottom,
                                 &RectOffset::get_vertical,
                                 &GUIStyle::get_stretchHeight,
                                 &GUIStyle::get_fixedHeight,
                                 &GUILayoutItem::ComputeHeight,
                                 &GUILayoutItem::PlaceVertically,
                                 &Rect::y,
                                 &Rect::height,
                                 true,
                                 false,
                                 false};

// Derives the container's minimum, maximum and stretch along one axis from its items. Values set
// by constraints count when there are items: a minimum acts as a floor, and a nonzero maximum
// replaces the one from the items. It must run before PlaceItems on the same axis, which reads the
// totals stored here.
void ComputeSize(GUILayoutContainer& c, const LayoutAxis& axis)
{
    auto* items = c.m_Items;
    const int32_t count = items->get_Count();
    if (count == 0)
    {
        // An empty container is as large as its padding, 4 and 6 giving 10. This returns before
        // constraints or a fixed size are looked at.
        const float padding = float((Moxtar::NotNull(c.m_Style)->GetPadding()->*axis.sides)());
        c.*axis.minSize = c.*axis.maxSize = padding;
        return;
    }
    float& itemsMin = c.*axis.itemsMin;
    float& itemsMax = c.*axis.itemsMax;
    itemsMin = itemsMax = 0.0f;
    c.*axis.stretchCount = 0;
    int32_t nearMargin = 0;
    int32_t farMargin = 0;
    // The test is true for widths in a vertical container (true against false) and for heights in
    // a horizontal one (false against true).
    if (c.m_Vertical != axis.stacksInVerticalContainer)
    {
        // The items share the room: the container needs the widest.
        bool first = true;
        for (int32_t index = 0; index < count; ++index)
        {
            // The item's own size must be computed before its minimum, maximum and stretch are
            // read below.
            GUILayoutItem* item = items->get_Item(index);
            (item->*axis.compute)();
            RectOffset* margin = item->GetMargin();
            // Along the shared direction a spacer adds its stretch but no size and no margins.
            if (!IsSpacer(item))
            {
                const int32_t nearSide = (margin->*axis.nearSide)();
                const int32_t farSide = (margin->*axis.farSide)();
                nearMargin = first ? nearSide : std::min(nearSide, nearMargin);
                farMargin = first ? farSide : std::min(farSide, farMargin);
                first = false;
                const float margins = axis.shareCountsMargins ? float((margin->*axis.sides)()) : 0.0f;
                itemsMin = std::max(item->*axis.minSize + margins, itemsMin);
                itemsMax = std::max(item->*axis.maxSize + margins, itemsMax);
            }
            c.*axis.stretchCount += item->*axis.stretch;
        }
        if (axis.shareCountsMargins)
        {
            // The smallest margins leave the total, as they become the container's own margin or
            // merge with its padding. Items 50 and 40 wide with margins of 4 and 10 on both sides
            // need 58 and 60; 60 less 4 + 4 is 52.
            itemsMin -= float(nearMargin + farMargin);
            itemsMax -= float(nearMargin + farMargin);
        }
    }
    else
    {
        // The items stand in a row: neighbouring margins collapse to the larger.
        int32_t last = 0;
        bool first = true;
        for (int32_t index = 0; index < count; ++index)
        {
            GUILayoutItem* item = items->get_Item(index);
            (item->*axis.compute)();
            RectOffset* margin = item->GetMargin();
            if (!IsSpacer(item))
            {
                // The first item's near margin is left out, as it goes into nearMargin below.
                // Items 20 and 30 high, with a bottom margin of 4 meeting a top margin of 6, come
                // to 20 + 6 + 30 = 56 when the item gap is 0.
                const float gap = first ? 0.0f : float(std::max(last, (margin->*axis.nearSide)()));
                itemsMin += gap + (item->*axis.minSize + c.m_ItemGap);
                itemsMax += gap + (item->*axis.maxSize + c.m_ItemGap);
                last = (margin->*axis.farSide)();
                first = false;
            }
            else
            {
                // A spacer adds its bare size and leaves the last margin alone, so the margins on
                // its two sides still collapse into one.
                itemsMin += item->*axis.minSize;
                itemsMax += item->*axis.maxSize;
            }
            c.*axis.stretchCount += item->*axis.stretch;
        }
        // Each ordinary item added a gap, but n items have n - 1 gaps between them, so one is
        // taken back.
        itemsMin -= c.m_ItemGap;
        itemsMax -= c.m_ItemGap;
        nearMargin = (items->get_Item(0)->GetMargin()->*axis.nearSide)();
        farMargin = last;
    }

    float padNear = 0.0f;
    float padFar = 0.0f;
    if (!HasEmptyStyle(&c) || c.*axis.paddedByConstraint)
    {
        RectOffset* padding = c.m_Style->GetPadding();
        // Padding and the items' outer margin overlap instead of adding up: padding 4 and margin
        // 10 give 10.
        padNear = float(std::max((padding->*axis.nearSide)(), nearMargin));
        padFar = float(std::max((padding->*axis.farSide)(), farMargin));
    }
    else
    {
        // A plain group hands its items' outer margins up as its own.
        RectOffset* ownMargin = c.m_OwnMargin;
        (ownMargin->*axis.setNearSide)(nearMargin);
        (ownMargin->*axis.setFarSide)(farMargin);
    }
    // The style's member functions are called on a local: g++ 12's vptr check
    // (UBSan, the asan preset) checks a wrong address for a call through a
    // member function pointer on a member of the container, (c.m_Style->*f)().
    GUIStyle* style = c.m_Style;
    float& minSize = c.*axis.minSize;
    float& maxSize = c.*axis.maxSize;
    minSize = std::max(minSize, (padNear + itemsMin) + padFar);
    // A maximum of 0 means none is set, as in a new container. The stretch then grows by that of
    // the items and the style: from 1, with two items of stretch 1 and a stretching style, to 1 +
    // 2 + 1 = 4. Once a nonzero maximum is stored, computing the same container again takes the
    // other branch and clears the stretch.
    if (maxSize == 0.0f)
    {
        c.*axis.stretch += c.*axis.stretchCount + ((style->*axis.styleStretch)() ? 1 : 0);
        maxSize = (padNear + itemsMax) + padFar;
    }
    else
    {
        c.*axis.stretch = 0;
    }
    maxSize = std::max(maxSize, minSize);
    const float fixedSize = (style->*axis.fixedSize)();
    // A fixed size of 0 means none. Another value wins over items and constraints alike and turns
    // stretching off.
    if (fixedSize != 0.0f)
    {
        minSize = maxSize = fixedSize;
        c.*axis.stretch = 0;
    }
}

// Sets the container's own rectangle along one axis, then hands the room to its items. ComputeSize
// must have run on that axis, since the items' limits, the totals and the stretch are read here.
// The rectangle is written before the early return, so an empty container gets its place too.
void PlaceItems(GUILayoutContainer& c, const LayoutAxis& axis, float position, float size)
{
    c.m_Rect.*axis.position = position;
    c.m_Rect.*axis.size = size;
    auto* items = c.m_Items;
    const int32_t count = items->get_Count();
    if (count == 0 && !axis.placesEmptyContainer)
        return;
    RectOffset* padding = Moxtar::NotNull(c.m_Style)->GetPadding();
    const bool emptyStyle = HasEmptyStyle(&c);
    // A stretching item takes the offered room as it is, even beyond its maximum; the others are
    // held between their limits.
    auto limited = [&](GUILayoutItem* item, float value) {
        return item->*axis.stretch != 0 ? value : Clamp(value, item->*axis.minSize, item->*axis.maxSize);
    };
    if (c.m_Vertical != axis.stacksInVerticalContainer)
    {
        if (!emptyStyle)
        {
            for (int32_t index = 0; index < count; ++index)
            {
                GUILayoutItem* item = items->get_Item(index);
                RectOffset* margin = item->GetMargin();
                // The larger of margin and padding counts on each side. With a size of 200,
                // padding 10 and margins 4 and 16, the item starts 10 in and is offered 200 - 16 -
                // 10 = 174.
                const float nearSide = float(std::max((margin->*axis.nearSide)(), (padding->*axis.nearSide)()));
                const float farSide = float(std::max((margin->*axis.farSide)(), (padding->*axis.farSide)()));
                (item->*axis.place)(position + nearSide, limited(item, size - farSide - nearSide));
            }
        }
        else
        {
            RectOffset* own = c.GetMargin();
            // The room is widened by the container's margin before the items' margins come off,
            // the reverse of the subtraction in ComputeSize. At 100 with size 52 and margins of 4,
            // widths start at 96 with room for 60; an item with margins of 10 goes to 106 and is
            // offered 40.
            const float start = position - float((own->*axis.nearSide)());
            const float room = float((own->*axis.sides)()) + size;
            for (int32_t index = 0; index < count; ++index)
            {
                GUILayoutItem* item = items->get_Item(index);
                RectOffset* margin = item->GetMargin();
                (item->*axis.place)(start + float((margin->*axis.nearSide)()),
                                    limited(item, room - float((margin->*axis.sides)())));
            }
        }
        return;
    }

    float cursor = position;
    float available = size;
    if (!emptyStyle)
    {
        float padNear = float((padding->*axis.nearSide)());
        float padFar = float((padding->*axis.farSide)());
        if (count > 0)
        {
            padNear = std::max(padNear, float((items->get_Item(0)->GetMargin()->*axis.nearSide)()));
            padFar = std::max(padFar, float((items->get_Item(count - 1)->GetMargin()->*axis.farSide)()));
        }
        cursor = position + padNear;
        available = size - (padFar + padNear);
    }
    available -= c.m_ItemGap * float(count - 1);
    const float itemsMin = c.*axis.itemsMin;
    const float itemsMax = c.*axis.itemsMax;
    // t tells how far items grow from minimum to maximum: totals of 100 and 200 with 150 available
    // give 0.5, so an item of 20 to 60 gets 40. Equal totals are caught first, as they would
    // divide by zero. With too little room t is 0 and the items keep their minimum, running past
    // the end.
    const float t = itemsMin == itemsMax ? 0.0f : Clamp((available - itemsMin) / (itemsMax - itemsMin), 0.0f, 1.0f);
    const int32_t stretchCount = c.*axis.stretchCount;
    // Room beyond the maximum is shared by stretch: 260 available, a total of 200 and a count of 3
    // give 20 a share, so an item with stretch 2 grows by 40. Without stretch the rest stays
    // empty.
    const float perStretch =
        itemsMax < available && stretchCount >= 1 ? (available - itemsMax) / float(stretchCount) : 0.0f;
    int32_t last = 0;
    bool first = true;
    for (int32_t index = 0; index < count; ++index)
    {
        GUILayoutItem* item = items->get_Item(index);
        const float extent =
            Lerp(item->*axis.minSize, item->*axis.maxSize, t) + perStretch * float(item->*axis.stretch);
        if (!IsSpacer(item))
        {
            RectOffset* margin = item->GetMargin();
            // The larger of two neighbouring margins separates the items, as ComputeSize counted
            // it. The first item adds nothing here, since its near margin was dealt with outside
            // the row.
            cursor += float(std::max(first ? 0 : (margin->*axis.nearSide)(), last));
            last = (margin->*axis.farSide)();
            first = false;
        }
        (item->*axis.place)(RoundToEven(cursor), RoundToEven(extent));
        // The cursor moves by the unrounded extent, so rounding errors do not pile up. Three
        // extents of 33.4 without gaps or margins start at 0, 33 and 67, each 33 wide, with one
        // unit free before the last.
        cursor += extent + c.m_ItemGap;
    }
}
} // namespace

// GUILayoutSizes

GUILayoutConstraint* GUILayoutSizes::ExactWidth(float width)
{
    // The value is boxed as a float because ApplyConstraints accepts no other type for this kind.
    return Moxtar::New<GUILayoutConstraint>(int32_t(GUILayoutConstraint::kExactWidth), Moxtar::Box(width));
}

GUILayoutConstraint* GUILayoutSizes::ExactHeight(float height)
{
    return Moxtar::New<GUILayoutConstraint>(int32_t(GUILayoutConstraint::kExactHeight), Moxtar::Box(height));
}

// GUILayoutItem

void GUILayoutItem::_ctor(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style)
{
    m_Rect = Rect{0.0f, 0.0f, 0.0f, 0.0f};
    m_MinWidth = minWidth;
    m_MaxWidth = maxWidth;
    m_MinHeight = minHeight;
    m_MaxHeight = maxHeight;
    if (style == nullptr)
        style = GUIStyle::GetEmptyStyle();
    m_Style = style;
    TakeStyleSettings(style);
}

RectOffset* GUILayoutItem::GetMargin()
{
    return Moxtar::NotNull(m_Style)->GetMargin();
}

void GUILayoutItem::PlaceHorizontally(float x, float width)
{
    m_Rect.x = x;
    m_Rect.width = width;
}

void GUILayoutItem::PlaceVertically(float y, float height)
{
    m_Rect.y = y;
    m_Rect.height = height;
}

void GUILayoutItem::TakeStyleSettings(GUIStyle* style)
{
    Moxtar::NotNull(style);
    // Stretch is 1 where the style allows it and has no fixed size. Earlier stretch values are
    // overwritten, so constraints that change them must be applied after the style is set.
    m_StretchWidth = style->get_fixedWidth() == 0.0f && style->get_stretchWidth() ? 1 : 0;
    m_StretchHeight = style->get_fixedHeight() == 0.0f && style->get_stretchHeight() ? 1 : 0;
    m_Style = style;
}

void GUILayoutItem::SetStyle(GUIStyle* style)
{
    m_Style = style;
    TakeStyleSettings(style);
}

System::String* GUILayoutItem::Indentation()
{
    System::String* text = u""_s;
    for (int32_t i = 0; i < s_Indent; ++i)
        text = System::String::Concat(text, u" "_s);
    return text;
}

System::String* GUILayoutItem::ToString()
{
    System::String* styleName = m_Style != nullptr ? m_Style->get_name() : u"no style"_s;
    System::String* stretchWidth = m_StretchWidth != 0 ? u" stretches"_s : u""_s;
    System::String* stretchHeight = m_StretchHeight != 0 ? u" stretches"_s : u""_s;
    System::String* line = Moxtar::Format(
        u"[{0}] {1}: x {2} to {3}, y {4} to {5}; width {6} to {7}{8}; height {9} to {10}{11}"_s, styleName,
        Moxtar::NewString(GetClass()->GetName()), m_Rect.x, m_Rect.x + m_Rect.width, m_Rect.y, m_Rect.y + m_Rect.height,
        m_MinWidth, m_MaxWidth, stretchWidth, m_MinHeight, m_MaxHeight, stretchHeight);
    return System::String::Concat(Indentation(), line);
}

void GUILayoutItem::ApplyConstraints(Moxtar::Array<GUILayoutConstraint*>* constraints)
{
    if (constraints == nullptr)
        return;
    // Constraints work in array order and later ones can override earlier ones. From limits of 0,
    // at least 100 and then at most 60 ends with both limits at 60; the reverse order ends with
    // both at 100. A null entry raises an error.
    for (int32_t i = 0; i < constraints->get_Length(); ++i)
    {
        GUILayoutConstraint* constraint = Moxtar::NotNull((*constraints)[i]);
        switch (constraint->m_Kind)
        {
        case GUILayoutConstraint::kExactWidth:
            m_MinWidth = m_MaxWidth = UnboxChecked<float>(constraint->m_Value);
            m_StretchWidth = 0;
            break;
        case GUILayoutConstraint::kExactHeight:
            m_MinHeight = m_MaxHeight = UnboxChecked<float>(constraint->m_Value);
            m_StretchHeight = 0;
            break;
        case GUILayoutConstraint::kWidthAtLeast:
            m_MinWidth = UnboxChecked<float>(constraint->m_Value);
            // On a container whose maximum was still 0 this sets one, and ComputeSize then treats
            // it as given and clears the stretch.
            m_MaxWidth = std::max(m_MaxWidth, m_MinWidth);
            break;
        case GUILayoutConstraint::kWidthAtMost:
            m_MaxWidth = UnboxChecked<float>(constraint->m_Value);
            m_MinWidth = std::min(m_MinWidth, m_MaxWidth);
            m_StretchWidth = 0;
            break;
        case GUILayoutConstraint::kHeightAtLeast:
            m_MinHeight = UnboxChecked<float>(constraint->m_Value);
            m_MaxHeight = std::max(m_MaxHeight, m_MinHeight);
            break;
        case GUILayoutConstraint::kHeightAtMost:
            m_MaxHeight = UnboxChecked<float>(constraint->m_Value);
            m_MinHeight = std::min(m_MinHeight, m_MaxHeight);
            m_StretchHeight = 0;
            break;
        // Stretch is boxed as an int32_t, unlike the sizes. Numbers above 1 act as weights when
        // PlaceItems shares out spare room.
        case GUILayoutConstraint::kWidthStretch: m_StretchWidth = UnboxChecked<int32_t>(constraint->m_Value); break;
        case GUILayoutConstraint::kHeightStretch: m_StretchHeight = UnboxChecked<int32_t>(constraint->m_Value); break;
        default: break;
        }
    }
    // A maximum of 0 means not set and stays 0, so that ComputeSize can still fill it in for a
    // container.
    if (m_MaxWidth != 0.0f && m_MaxWidth < m_MinWidth)
        m_MaxWidth = m_MinWidth;
    if (m_MaxHeight != 0.0f && m_MaxHeight < m_MinHeight)
        m_MaxHeight = m_MinHeight;
}

// GUILayoutContainer

void GUILayoutContainer::_ctor()
{
    m_Items = System::Collections::Generic::List<GUILayoutItem*>::New();
    m_Vertical = true;
    m_ItemGap = 0.0f;
    m_IsWindow = false;
    // PerformLayout takes -1 on the root to mean that it belongs to no window.
    m_WindowID = -1;
    m_StretchCountX = m_StretchCountY = 100;
    m_HeightConstrained = m_WidthConstrained = false;
    m_ItemsMinWidth = m_ItemsMaxWidth = m_ItemsMinHeight = m_ItemsMaxHeight = 100.0f;
    // The container's TakeStyleSettings writes into this object, so it must exist before a style
    // is taken.
    m_OwnMargin = Moxtar::New<RectOffset>();
    GUILayoutItem::_ctor(0.0f, 0.0f, 0.0f, 0.0f, GUIStyle::GetEmptyStyle());
}

void GUILayoutContainer::TakeStyleSettings(GUIStyle* style)
{
    GUILayoutItem::TakeStyleSettings(style);
    // The margins are copied because ComputeSize may overwrite the container's own with those of
    // its items. Sharing the style's object would change the style itself.
    RectOffset* margin = style->GetMargin();
    m_OwnMargin->set_left(margin->get_left());
    m_OwnMargin->set_right(margin->get_right());
    m_OwnMargin->set_top(margin->get_top());
    m_OwnMargin->set_bottom(margin->get_bottom());
}

void GUILayoutContainer::ApplyConstraints(Moxtar::Array<GUILayoutConstraint*>* constraints)
{
    if (constraints == nullptr)
        return;
    // The base version raises an error for a null entry, so the loop below can use the entries
    // unchecked.
    GUILayoutItem::ApplyConstraints(constraints);
    for (int32_t i = 0; i < constraints->get_Length(); ++i)
    {
        GUILayoutConstraint* constraint = (*constraints)[i];
        switch (constraint->m_Kind)
        {
        // A width constraint keeps the padding along the height and a height constraint along the
        // width, even with the empty style; the axis tables cross the two flags.
        case GUILayoutConstraint::kExactWidth:
        case GUILayoutConstraint::kWidthAtLeast:
        case GUILayoutConstraint::kWidthAtMost: m_WidthConstrained = true; break;
        case GUILayoutConstraint::kExactHeight:
        case GUILayoutConstraint::kHeightAtLeast:
        case GUILayoutConstraint::kHeightAtMost: m_HeightConstrained = true; break;
        case GUILayoutConstraint::kItemGap: m_ItemGap = float(UnboxChecked<int32_t>(constraint->m_Value)); break;
        default: break;
        }
    }
}

System::String* GUILayoutContainer::ToString()
{
    // The item's line carries the indentation already.
    System::String* text = System::String::Concat(
        GUILayoutItem::ToString(), Moxtar::Format(u", items at least {0} high"_s, m_ItemsMinHeight), u" {\n"_s);
    // The indentation is static and read by the items' own ToString, so it is raised around them
    // and lowered again before the closing brace is lined up.
    s_Indent += 4;
    for (int32_t i = 0; i < m_Items->get_Count(); ++i)
        text = System::String::Concat(text, m_Items->get_Item(i)->ToString(), u"\n"_s);
    s_Indent -= 4;
    return System::String::Concat(text, Indentation(), u"}"_s);
}

void GUILayoutContainer::ComputeWidth()
{
    ComputeSize(*this, kWidthAxis);
}

void GUILayoutContainer::ComputeHeight()
{
    ComputeSize(*this, kHeightAxis);
}

void GUILayoutContainer::PlaceHorizontally(float x, float width)
{
    PlaceItems(*this, kWidthAxis, x, width);
}

void GUILayoutContainer::PlaceVertically(float y, float height)
{
    PlaceItems(*this, kHeightAxis, y, height);
}

// GUILayoutRecord

void GUILayoutRecord::_ctor()
{
    m_RootContainer = Moxtar::New<GUILayoutContainer>();
    m_ContainerStack = System::Collections::Generic::List<GUILayoutContainer*>::New();
    m_WindowContainer = Moxtar::New<GUILayoutContainer>();
    m_ContainerStack->Add(m_RootContainer);
}

// GUILayoutUtility

GUILayoutUtility::RecordMap* GUILayoutUtility::GetLayoutRecords()
{
    if (s_LayoutRecords == nullptr)
        s_LayoutRecords = RecordMap::New();
    return s_LayoutRecords;
}

// Windows have a map of their own, so a window ID equal to a pass's instance ID does not mix up
// their trees.
GUILayoutUtility::RecordMap* GUILayoutUtility::GetWindowRecords()
{
    if (s_WindowRecords == nullptr)
        s_WindowRecords = RecordMap::New();
    return s_WindowRecords;
}

GUILayoutRecord* GUILayoutUtility::GetActiveRecord()
{
    if (s_ActiveRecord == nullptr)
        s_ActiveRecord = Moxtar::New<GUILayoutRecord>();
    return s_ActiveRecord;
}

GUILayoutRecord* GUILayoutUtility::SelectLayoutRecord(int32_t id, bool isWindow)
{
    RecordMap* records = isWindow ? GetWindowRecords() : GetLayoutRecords();
    GUILayoutRecord* record = nullptr;
    if (!records->TryGetValue(id, record))
    {
        record = Moxtar::New<GUILayoutRecord>();
        records->set_Item(id, record);
    }
    GUILayoutRecord* active = GetActiveRecord();
    // References are copied, not containers. What is done to the tree through the active record is
    // therefore still there when a later event selects the same ID.
    active->m_RootContainer = record->m_RootContainer;
    active->m_ContainerStack = record->m_ContainerStack;
    active->m_WindowContainer = record->m_WindowContainer;
    return record;
}

void GUILayoutUtility::BeginRecordLayout(GUILayoutRecord* record, GUIStyle* style, int32_t windowID,
                                         Moxtar::Array<GUILayoutConstraint*>* constraints, bool isWindow)
{
    GUILayoutRecord* active = GetActiveRecord();
    // On other events the stored tree is kept, with the rectangles from the last layout event.
    if (!IsLayoutEvent())
    {
        active->m_RootContainer = record->m_RootContainer;
        active->m_ContainerStack = record->m_ContainerStack;
        active->m_WindowContainer = record->m_WindowContainer;
        return;
    }
    // Every layout event builds the tree anew.
    GUILayoutContainer* root = Moxtar::New<GUILayoutContainer>();
    // The new root goes into both records; with the active one alone, the next SelectLayoutRecord
    // would bring the old tree back.
    active->m_RootContainer = record->m_RootContainer = root;
    if (isWindow)
    {
        // The style comes before the constraints, since SetStyle overwrites the stretch values
        // that constraints may set.
        root->SetStyle(Moxtar::NotNull(style));
        root->m_WindowID = windowID;
        if (constraints != nullptr)
            root->ApplyConstraints(constraints);
    }
    // The list object is kept and cleared in place. The active record shares it with the stored
    // one because both callers have just selected that record, so the reset holds for both.
    active->m_ContainerStack->Clear();
    active->m_ContainerStack->Add(root);
    GUILayoutContainer* windows = Moxtar::New<GUILayoutContainer>();
    active->m_WindowContainer = record->m_WindowContainer = windows;
}

void GUILayoutUtility::BeginLayout(int32_t instanceID)
{
    BeginRecordLayout(SelectLayoutRecord(instanceID, false), nullptr, -1, nullptr, false);
}

void GUILayoutUtility::BeginWindowLayout(int32_t windowID, GUIStyle* style,
                                         Moxtar::Array<GUILayoutConstraint*>* constraints)
{
    BeginRecordLayout(SelectLayoutRecord(windowID, true), style, windowID, constraints, true);
}

void GUILayoutUtility::LayoutScreen(bool clampToMaximum)
{
    GUILayoutContainer* top = Moxtar::NotNull(GetActiveRecord()->m_RootContainer);
    const float pixelsPerPoint = GUIUtility::GetPixelsPerPoint();
    // Widths are computed and placed before heights are computed, so an item can use its final
    // width to work out its height.
    top->ComputeWidth();
    // Pixels are turned into points: 1920 pixels at 2 per point are 960. With clampToMaximum a
    // root whose maximum is 300 gets 300, otherwise the full 960.
    const float width = float(Screen::get_width()) / pixelsPerPoint;
    top->PlaceHorizontally(0.0f, clampToMaximum ? std::min(width, top->m_MaxWidth) : width);
    top->ComputeHeight();
    const float height = float(Screen::get_height()) / pixelsPerPoint;
    top->PlaceVertically(0.0f, clampToMaximum ? std::min(height, top->m_MaxHeight) : height);
}

void GUILayoutUtility::PerformLayout()
{
    GUILayoutRecord* active = GetActiveRecord();
    // A window callback's root carries the window's ID and is sized on its own, while a pass's
    // root is fitted to the screen. The containers of the pass's windows follow in both cases.
    if (Moxtar::NotNull(active->m_RootContainer)->m_WindowID == -1)
        LayoutScreen(true);
    else
        LayoutContainer(active->m_RootContainer);
    LayoutWindowContainers(active->m_WindowContainer);
}

void GUILayoutUtility::PerformScreenLayout()
{
    LayoutScreen(false);
    LayoutWindowContainers(GetActiveRecord()->m_WindowContainer);
}

void GUILayoutUtility::LayoutWindowContainers(GUILayoutContainer* windows)
{
    auto* items = Moxtar::NotNull(windows)->m_Items;
    for (int32_t i = 0; i < items->get_Count(); ++i)
        LayoutContainer(CastTo<GUILayoutContainer>(items->get_Item(i)));
}

void GUILayoutUtility::LayoutContainer(GUILayoutContainer* container)
{
    GUILayoutContainer& c = *Moxtar::NotNull(container);
    if (c.m_IsWindow)
    {
        // A window's container follows the window's rectangle and moves it.
        c.ComputeWidth();
        const Rect window = Internal_GetWindowRect(c.m_WindowID);
        // The window's width is held within the limits that ComputeWidth has just found: 50 with a
        // minimum of 80 becomes 80.
        c.PlaceHorizontally(window.x, Clamp(window.width, c.m_MinWidth, c.m_MaxWidth));
        c.ComputeHeight();
        c.PlaceVertically(window.y, Clamp(window.height, c.m_MinHeight, c.m_MaxHeight));
        // The window is moved after both directions are placed, as the rectangle is complete only
        // then.
        Internal_MoveWindow(c.m_WindowID, c.m_Rect);
        return;
    }
    // The limits are read first because ComputeWidth overwrites them. With a forced width of 200
    // both are 200, so the container becomes 200 wide even if its items need 250.
    float low = c.m_MinWidth;
    float high = c.m_MaxWidth;
    c.ComputeWidth();
    c.PlaceHorizontally(c.m_Rect.x, Clamp(c.m_MaxWidth, low, high));
    low = c.m_MinHeight;
    high = c.m_MaxHeight;
    c.ComputeHeight();
    c.PlaceVertically(c.m_Rect.y, Clamp(c.m_MaxHeight, low, high));
}

GUIStyle* GUILayoutUtility::GetSpacerStyle()
{
    // One object is made on first use and kept, because IsSpacer compares by identity. With width
    // stretching off, TakeStyleSettings gives an item of this style a width stretch of 0.
    if (s_SpacerStyle == nullptr)
    {
        s_SpacerStyle = Moxtar::New<GUIStyle>();
        s_SpacerStyle->set_stretchWidth(false);
    }
    return s_SpacerStyle;
}

Rect GUILayoutUtility::Internal_GetWindowRect(int32_t windowID)
{
    return InternalCall<"OrvexEngine.GUILayoutUtility::Internal_GetWindowRect(System.Int32)", Rect(int32_t)>()(
        windowID);
}

void GUILayoutUtility::Internal_MoveWindow(int32_t windowID, Rect rect)
{
    // The native side gets the address of this call's own copy, so a write through it would not
    // reach the container's rectangle.
    InternalCall<"OrvexEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow(System.Int32,OrvexEngine.Rect&)",
                 void(int32_t, Rect*)>()(windowID, &rect);
}

namespace
{
const auto s_GUILayoutConstraint =
    Moxtar::ClassBuilder<GUILayoutConstraint>("OrvexEngine.dll", "OrvexEngine", "GUILayoutConstraint")
        .Field("kind", &GUILayoutConstraint::m_Kind)
        .Field("value", &GUILayoutConstraint::m_Value);
const auto s_GUILayoutSizes = Moxtar::ClassBuilder<GUILayoutSizes>("OrvexEngine.dll", "OrvexEngine", "GUILayoutSizes")
                                  .Method<&GUILayoutSizes::ExactWidth>("ExactWidth")
                                  .Method<&GUILayoutSizes::ExactHeight>("ExactHeight");
const auto s_GUILayoutItem = Moxtar::ClassBuilder<GUILayoutItem>("OrvexEngine.dll", "OrvexEngine", "GUILayoutItem")
                                 .Field("minWidth", &GUILayoutItem::m_MinWidth)
                                 .Field("maxWidth", &GUILayoutItem::m_MaxWidth)
                                 .Field("minHeight", &GUILayoutItem::m_MinHeight)
                                 .Field("maxHeight", &GUILayoutItem::m_MaxHeight)
                                 .Field("rect", &GUILayoutItem::m_Rect)
                                 .Field("stretchWidth", &GUILayoutItem::m_StretchWidth)
                                 .Field("stretchHeight", &GUILayoutItem::m_StretchHeight)
                                 .Field("style", &GUILayoutItem::m_Style, Moxtar::kFieldPrivate)
                                 .StaticField("indent", &GUILayoutItem::s_Indent, Moxtar::kFieldPrivate);
// The fields inherited from GUILayoutItem are registered with that class and tied in through
// Parent, so they are not listed again.
const auto s_GUILayoutContainer =
    Moxtar::ClassBuilder<GUILayoutContainer>("OrvexEngine.dll", "OrvexEngine", "GUILayoutContainer")
        .Parent<GUILayoutItem>()
        .Field("items", &GUILayoutContainer::m_Items)
        .Field("vertical", &GUILayoutContainer::m_Vertical)
        .Field("itemGap", &GUILayoutContainer::m_ItemGap)
        .Field("isWindow", &GUILayoutContainer::m_IsWindow)
        .Field("windowID", &GUILayoutContainer::m_WindowID)
        .Field("stretchCountX", &GUILayoutContainer::m_StretchCountX)
        .Field("stretchCountY", &GUILayoutContainer::m_StretchCountY)
        .Field("heightConstrained", &GUILayoutContainer::m_HeightConstrained)
        .Field("widthConstrained", &GUILayoutContainer::m_WidthConstrained)
        .Field("itemsMinWidth", &GUILayoutContainer::m_ItemsMinWidth)
        .Field("itemsMaxWidth", &GUILayoutContainer::m_ItemsMaxWidth)
        .Field("itemsMinHeight", &GUILayoutContainer::m_ItemsMinHeight)
        .Field("itemsMaxHeight", &GUILayoutContainer::m_ItemsMaxHeight)
        .Field("ownMargin", &GUILayoutContainer::m_OwnMargin)
        .Constructor<&GUILayoutContainer::_ctor>();
const auto s_GUILayoutRecord =
    Moxtar::ClassBuilder<GUILayoutRecord>("OrvexEngine.dll", "OrvexEngine", "GUILayoutRecord")
        .Field("rootContainer", &GUILayoutRecord::m_RootContainer)
        .Field("containerStack", &GUILayoutRecord::m_ContainerStack)
        .Field("windowContainer", &GUILayoutRecord::m_WindowContainer)
        .Constructor<&GUILayoutRecord::_ctor>();
const auto s_GUILayoutUtility =
    Moxtar::ClassBuilder<GUILayoutUtility>("OrvexEngine.dll", "OrvexEngine", "GUILayoutUtility")
        .StaticField("layoutRecords", &GUILayoutUtility::s_LayoutRecords, Moxtar::kFieldPrivate)
        .StaticField("windowRecords", &GUILayoutUtility::s_WindowRecords, Moxtar::kFieldPrivate)
        .StaticField("activeRecord", &GUILayoutUtility::s_ActiveRecord, Moxtar::kFieldPrivate)
        .StaticField("spacerStyle", &GUILayoutUtility::s_SpacerStyle, Moxtar::kFieldPrivate)
        .Method<&GUILayoutUtility::SelectLayoutRecord>("SelectLayoutRecord")
        .Method<&GUILayoutUtility::PerformLayout>("PerformLayout")
        .Method<&GUILayoutUtility::PerformScreenLayout>("PerformScreenLayout")
        .Method<&GUILayoutUtility::GetSpacerStyle>("GetSpacerStyle");
} // namespace
} // namespace OrvexEngine
