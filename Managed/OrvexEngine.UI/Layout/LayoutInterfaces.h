#pragma once

// The contract of the layout system. Axis 0 is x (width), 1 is y (height); a
// negative size means the element has no opinion on it.

#include <cstdint>

namespace OrvexEngine::UI
{
// A component that reports sizes; the calculate calls let it compute them
// just before they are read.
class ILayoutElement
{
public:
    virtual void CalculateLayoutInputHorizontal() = 0;
    virtual void CalculateLayoutInputVertical() = 0;
    virtual float get_minWidth() = 0;
    virtual float get_preferredWidth() = 0;
    virtual float get_flexibleWidth() = 0;
    virtual float get_minHeight() = 0;
    virtual float get_preferredHeight() = 0;
    virtual float get_flexibleHeight() = 0;
    virtual int32_t get_layoutPriority() = 0;
};

// A component that sets rect sizes and positions.
class ILayoutController
{
public:
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
};

// A controller that arranges the rect's children.
class ILayoutGroup : public ILayoutController
{
};

// A controller that changes only its own rect.
class ILayoutSelfController : public ILayoutController
{
};

// A child that layout groups leave out when it says so.
class ILayoutIgnorer
{
public:
    virtual bool get_ignoreLayout() = 0;
};
} // namespace OrvexEngine::UI
