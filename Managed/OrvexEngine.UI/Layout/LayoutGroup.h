#pragma once

// Components that size and place the children of their rect: the base with
// padding, child alignment, the children taking part and the totals it
// reports, the one-dimensional stacking groups and the grid.

#include "Managed/OrvexEngine.UI/EventSystem/UIBehaviour.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutInterfaces.h"
#include "Managed/OrvexEngine.UI/Utility/SetPropertyUtility.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Managed/OrvexEngine/TextGenerationSettings.h"
#include "Managed/OrvexEngine/Transform.h"

#include <type_traits>

namespace OrvexEngine::UI
{
class LayoutGroup : public EventSystems::UIBehaviour, public ILayoutElement, public ILayoutGroup
{
public:
    using RectList = System::Collections::Generic::List<RectTransform*>;

    void _ctor();

    RectOffset* get_padding() { return m_Padding; }
    void set_padding(RectOffset* value) { SetProperty(m_Padding, value); }
    TextAnchor get_childAlignment() { return m_ChildAlignment; }
    void set_childAlignment(TextAnchor value) { SetProperty(m_ChildAlignment, value); }
    RectTransform* get_rectTransform();
    RectList* get_rectChildren() { return m_Children; }

    // Collects the children taking part; subclasses add their totals.
    void CalculateLayoutInputHorizontal() override;
    float get_minWidth() override { return m_TotalMinSize.x; }
    float get_preferredWidth() override { return m_TotalPreferredSize.x; }
    float get_flexibleWidth() override { return m_TotalFlexibleSize.x; }
    float get_minHeight() override { return m_TotalMinSize.y; }
    float get_preferredHeight() override { return m_TotalPreferredSize.y; }
    float get_flexibleHeight() override { return m_TotalFlexibleSize.y; }
    int32_t get_layoutPriority() override { return 0; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDidApplyAnimationProperties() override { SetDirty(); }
    void OnRectTransformDimensionsChange() override;
    void OnTransformChildrenChanged() { SetDirty(); }

    float TotalMinSize(int32_t axis) { return m_TotalMinSize.get_Item(axis); }
    float TotalPreferredSize(int32_t axis) { return m_TotalPreferredSize.get_Item(axis); }
    float TotalFlexibleSize(int32_t axis) { return m_TotalFlexibleSize.get_Item(axis); }
    void StoreTotals(float totalMin, float totalPreferred, float totalFlexible, int32_t axis);
    // The inset from the left (axis 0) or top (axis 1) edge at which a block
    // of `requiredSpaceWithoutPadding` starts under the child alignment;
    // negative when the block does not fit.
    float AlignedStartInset(int32_t axis, float requiredSpaceWithoutPadding);
    // Gives the child exactly `size` with its near edge at `pos` from the
    // left (axis 0) or top (axis 1), whatever its anchors were.
    void PlaceChild(RectTransform* rect, int32_t axis, float pos, float size);
    void SetDirty();

    // Stores the value and marks the layout dirty, unless nothing changes.
    template<class T>
    void SetProperty(T& currentValue, T newValue)
    {
        if (!SetIfChanged(currentValue, newValue))
            return;
        SetDirty();
    }

    RectOffset* m_Padding;
    TextAnchor m_ChildAlignment;
    RectTransform* m_Rect;
    DrivenPropertiesTracker m_Tracker;
    Vector2 m_TotalMinSize;
    Vector2 m_TotalPreferredSize;
    Vector2 m_TotalFlexibleSize;
    RectList* m_Children;

private:
    bool IsRootLayoutGroup();

    template<class T>
    static bool SetIfChanged(T& currentValue, T newValue)
    {
        if constexpr (std::is_pointer_v<T>)
            return SetPropertyUtility::SetClass(currentValue, newValue);
        else if constexpr (std::is_same_v<T, Vector2>)
        {
            if (Values::FloatEquals(currentValue.x, newValue.x) && Values::FloatEquals(currentValue.y, newValue.y))
                return false;
            currentValue = newValue;
            return true;
        }
        else
            return SetPropertyUtility::SetStruct(currentValue, newValue);
    }
};

// Stacks the children along one axis with spacing, sharing the room beyond
// their preferred sizes by their flexible sizes.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup
{
public:
    void _ctor();

    float get_spacing() { return m_Spacing; }
    void set_spacing(float value) { SetProperty(m_Spacing, value); }
    bool get_childForceExpandWidth() { return m_ChildForceExpandWidth; }
    void set_childForceExpandWidth(bool value) { SetProperty(m_ChildForceExpandWidth, value); }
    bool get_childForceExpandHeight() { return m_ChildForceExpandHeight; }
    void set_childForceExpandHeight(bool value) { SetProperty(m_ChildForceExpandHeight, value); }

    void ComputeTotalsAlongAxis(int32_t axis, bool isVertical);
    void PlaceChildrenAlongAxis(int32_t axis, bool isVertical);

    float m_Spacing;
    bool m_ChildForceExpandWidth;
    bool m_ChildForceExpandHeight;

private:
    // The child's sizes on the axis; a forced axis counts it at least 1 flexible.
    void ChildSizes(RectTransform* child, int32_t axis, float& min, float& preferred, float& flexible);
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup
{
public:
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override { ComputeTotalsAlongAxis(1, false); }
    void SetLayoutHorizontal() override { PlaceChildrenAlongAxis(0, false); }
    void SetLayoutVertical() override { PlaceChildrenAlongAxis(1, false); }
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup
{
public:
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override { ComputeTotalsAlongAxis(1, true); }
    void SetLayoutHorizontal() override { PlaceChildrenAlongAxis(0, true); }
    void SetLayoutVertical() override { PlaceChildrenAlongAxis(1, true); }
};
} // namespace OrvexEngine::UI
