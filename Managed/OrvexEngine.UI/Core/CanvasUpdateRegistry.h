#pragma once

// The once-per-rendered-frame rebuild scheduler of the UI: elements whose
// state changed queue themselves here, and just before the canvases render
// the registry runs the layout phases over the layout queue, the rect
// clipping, then the render phases over the graphic queue.

#include "Managed/OrvexEngine.UI/Core/IndexedSet.h"
#include "Managed/OrvexEngine/Transform.h"

namespace OrvexEngine::UI
{
enum class CanvasUpdate : int32_t
{
    PreLayout = 0,
    Layout = 1,
    PostLayout = 2,
    PreRender = 3,
    LatePreRender = 4,
};

// Everything the registry can queue.
class ICanvasElement
{
public:
    virtual void Rebuild(CanvasUpdate executing) = 0;
    virtual Transform* get_transform() = 0;
    // The element has left the layout queue.
    virtual void LayoutComplete() = 0;
    // The element has left the graphic queue.
    virtual void GraphicUpdateComplete() = 0;
    // True once the engine object behind the element is destroyed.
    virtual bool IsDestroyed() = 0;
};

class CanvasUpdateRegistry : public System::Object
{
public:
    using ElementSet = IndexedSet<ICanvasElement*>;

    // Subscribes the update to the canvases' will-render event, for good.
    void _ctor();
    static CanvasUpdateRegistry* get_instance();

    static void RegisterCanvasElementForLayoutRebuild(ICanvasElement* element);
    static bool TryRegisterCanvasElementForLayoutRebuild(ICanvasElement* element);
    // Refused, with an error, while the render phases run.
    static void RegisterCanvasElementForGraphicRebuild(ICanvasElement* element);
    static bool TryRegisterCanvasElementForGraphicRebuild(ICanvasElement* element);
    static void UnRegisterCanvasElementForRebuild(ICanvasElement* element);
    static bool IsRebuildingLayout();
    static bool IsRebuildingGraphics();

    bool InternalRegisterCanvasElementForLayoutRebuild(ICanvasElement* element);
    bool InternalRegisterCanvasElementForGraphicRebuild(ICanvasElement* element);
    void InternalUnRegisterCanvasElementForLayoutRebuild(ICanvasElement* element);
    void InternalUnRegisterCanvasElementForGraphicRebuild(ICanvasElement* element);
    void PerformUpdate();
    void CleanInvalidItems();

    static CanvasUpdateRegistry* s_Instance;
    static ElementSet::Comparison* s_SortLayoutFunction;

    bool m_PerformingLayoutUpdate;
    bool m_PerformingGraphicUpdate;
    ElementSet* m_LayoutRebuildQueue;
    ElementSet* m_GraphicRebuildQueue;
};
} // namespace OrvexEngine::UI
