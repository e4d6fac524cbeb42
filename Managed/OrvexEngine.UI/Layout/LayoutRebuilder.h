#pragma once

// The layout engine: one rebuilder per layout root runs the four passes of a
// layout (horizontal sizes, horizontal placement, vertical sizes, vertical
// placement) over the root's subtree in the layout phase of the canvas
// update. LayoutUtility combines the layout elements of a rect by priority.

#include "Managed/OrvexEngine.UI/Core/CanvasUpdateRegistry.h"
#include "Managed/OrvexEngine.UI/Core/ObjectPool.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutInterfaces.h"

namespace OrvexEngine::UI
{
class LayoutRebuilder : public System::Object, public ICanvasElement
{
public:
    using ComponentList = System::Collections::Generic::List<Component*>;

    // Queues the rebuild of the topmost rect above `rect` whose layout
    // depends on it: one rebuilder per root, however many rects are marked.
    static void MarkLayoutForRebuild(RectTransform* rect);
    // Lays out the root at once with a pooled rebuilder.
    static void ForceRebuildLayoutImmediate(RectTransform* layoutRoot);
    // Drops every behaviour that is not active and enabled; other components stay.
    static void RemoveDisabledBehaviours(ComponentList* components);

    void Initialize(RectTransform* controller);
    void Clear();
    void Rebuild(CanvasUpdate executing) override;
    Transform* get_transform() override;
    void LayoutComplete() override;
    void GraphicUpdateComplete() override {}
    bool IsDestroyed() override;

    // Equal rebuilders share a root: the hash code is the root's, cached.
    bool Equals(System::Object* obj) override;
    int32_t GetHashCode() override { return m_RootHash; }
    System::String* ToString() override;

    RectTransform* m_LayoutRoot;
    int32_t m_RootHash;

    static ObjectPool<LayoutRebuilder*>* s_Rebuilders;
};

// Layout sizes of a rect: every enabled layout element on it is asked, the
// highest priority with an opinion winning.
class LayoutUtility : public System::Object
{
public:
    using Selector = System::Func<float, ILayoutElement*>;

    static float GetMinSize(RectTransform* rect, int32_t axis);
    static float GetPreferredSize(RectTransform* rect, int32_t axis);
    static float GetFlexibleSize(RectTransform* rect, int32_t axis);
    static float GetMinWidth(RectTransform* rect);
    // The larger of the minimum and the preferred width.
    static float GetPreferredWidth(RectTransform* rect);
    static float GetFlexibleWidth(RectTransform* rect);
    static float GetMinHeight(RectTransform* rect);
    static float GetPreferredHeight(RectTransform* rect);
    static float GetFlexibleHeight(RectTransform* rect);
    // 0 for an empty rect; otherwise `defaultValue` unless an element has an
    // opinion. `source` receives the element that supplied the value.
    static float GetLayoutProperty(RectTransform* rect, Selector* property, float defaultValue);
    static float GetLayoutProperty(RectTransform* rect, Selector* property, float defaultValue,
                                   ILayoutElement*& source);
};
} // namespace OrvexEngine::UI
