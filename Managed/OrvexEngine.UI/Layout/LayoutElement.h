#pragma once

// Components that size their own rect: the layout element overrides the
// sizes its rect reports (or takes the rect out of its parent's layout); the
// content size fitter sets the rect to its reported size and the aspect
// ratio fitter keeps the rect at a width-to-height ratio.

#include "Managed/OrvexEngine.UI/EventSystem/UIBehaviour.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutInterfaces.h"
#include "Managed/OrvexEngine/Transform.h"

namespace OrvexEngine::UI
{
// A set size (not negative) wins over images, texts and groups, which report
// at priority 0.
class LayoutElement : public EventSystems::UIBehaviour, public ILayoutElement, public ILayoutIgnorer
{
public:
    void _ctor();

    bool get_ignoreLayout() override { return m_IgnoreLayout; }
    void set_ignoreLayout(bool value);
    float get_minWidth() override { return m_MinWidth; }
    void set_minWidth(float value);
    float get_minHeight() override { return m_MinHeight; }
    void set_minHeight(float value);
    float get_preferredWidth() override { return m_PreferredWidth; }
    void set_preferredWidth(float value);
    float get_preferredHeight() override { return m_PreferredHeight; }
    void set_preferredHeight(float value);
    float get_flexibleWidth() override { return m_FlexibleWidth; }
    void set_flexibleWidth(float value);
    float get_flexibleHeight() override { return m_FlexibleHeight; }
    void set_flexibleHeight(float value);
    int32_t get_layoutPriority() override { return 1; }
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}

    void OnEnable() override;
    void OnTransformParentChanged() override { SetDirty(); }
    void OnBeforeTransformParentChanged() override { SetDirty(); }
    void OnDidApplyAnimationProperties() override { SetDirty(); }
    void OnDisable() override;
    void SetDirty();

    bool m_IgnoreLayout;
    float m_MinWidth;
    float m_MinHeight;
    float m_PreferredWidth;
    float m_PreferredHeight;
    float m_FlexibleWidth;
    float m_FlexibleHeight;

private:
    template<class T>
    void SetAndDirty(T& field, T value);
};

class ContentSizeFitter : public EventSystems::UIBehaviour, public ILayoutSelfController
{
public:
    enum class FitMode : int32_t
    {
        Unconstrained = 0,
        MinSize = 1,
        PreferredSize = 2,
    };

    FitMode get_horizontalFit() { return m_HorizontalFit; }
    void set_horizontalFit(FitMode value);
    FitMode get_verticalFit() { return m_VerticalFit; }
    void set_verticalFit(FitMode value);
    RectTransform* get_rectTransform();

    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override { HandleSelfFittingAlongAxis(1); }

    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override { SetDirty(); }
    void SetDirty();

    FitMode m_HorizontalFit;
    FitMode m_VerticalFit;
    RectTransform* m_Rect;
    DrivenPropertiesTracker m_Tracker;

private:
    // The rect's own layout elements decide its size on the axis.
    void HandleSelfFittingAlongAxis(int32_t axis);
};

class AspectRatioFitter : public EventSystems::UIBehaviour, public ILayoutSelfController
{
public:
    enum class AspectMode : int32_t
    {
        None = 0,
        WidthControlsHeight = 1,
        HeightControlsWidth = 2,
        FitInParent = 3,
        EnvelopeParent = 4,
    };

    void _ctor();

    AspectMode get_aspectMode() { return m_AspectMode; }
    void set_aspectMode(AspectMode value);
    // Width divided by height.
    float get_aspectRatio() { return m_AspectRatio; }
    void set_aspectRatio(float value);
    RectTransform* get_rectTransform();

    // The ratio is applied at once on every change, not in layout rebuilds.
    void SetLayoutHorizontal() override {}
    void SetLayoutVertical() override {}

    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override { ApplyAspect(); }
    void SetDirty();
    void ApplyAspect();

    AspectMode m_AspectMode;
    float m_AspectRatio;
    RectTransform* m_Rect;
    DrivenPropertiesTracker m_Tracker;
};
} // namespace OrvexEngine::UI
