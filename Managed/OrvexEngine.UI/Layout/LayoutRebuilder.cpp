/*
 * Turns a mark on a rect into a layout rebuild of its root, and answers size queries for the
 * layout groups. A mark climbs to the topmost connected group, takes a rebuilder from a shared
 * pool and offers it to the canvas update registry; a forced rebuild skips the registry and runs
 * at once. Either way Rebuild walks the subtree, alternating between computing sizes and placing
 * rects. Pooled rebuilders and component lists have to be released after use, and the entry points
 * set up the pool before touching it.
 */
#include "Managed/OrvexEngine.UI/Layout/LayoutRebuilder.h"

#include "Platform/Moxtar/String.h"

#include <algorithm>
#include <cstdint>

namespace OrvexEngine::UI
{
namespace
{
using ComponentList = LayoutRebuilder::ComponentList;

// The metadata names differ from the native members: m_LayoutRoot is m_ToRebuild and m_RootHash is
// m_CachedHashFromTransform. Renaming a native member must leave these strings alone.
const auto s_LayoutRebuilder =
    Moxtar::ClassBuilder<LayoutRebuilder>(kUIAssemblyName, kUINamespace, "LayoutRebuilder")
        .Implements<ICanvasElement>()
        .Field("m_ToRebuild", &LayoutRebuilder::m_LayoutRoot, Moxtar::kFieldPrivate)
        .Field("m_CachedHashFromTransform", &LayoutRebuilder::m_RootHash, Moxtar::kFieldPrivate)
        .StaticField("s_Rebuilders", &LayoutRebuilder::s_Rebuilders, Moxtar::kFieldPrivate)
        .Method<&LayoutRebuilder::MarkLayoutForRebuild>("MarkLayoutForRebuild")
        .Method<&LayoutRebuilder::ForceRebuildLayoutImmediate>("ForceRebuildLayoutImmediate");
const auto s_LayoutUtility = Moxtar::ClassBuilder<LayoutUtility>(kUIAssemblyName, kUINamespace, "LayoutUtility");

// The class-wide state, made on first use: the pool of rebuilders and the
// handler through which the engine's reapply notices reach the layout.
void InitializeLayoutRebuilderClass()
{
    // The pool pointer doubles as the flag for finished setup, so the handler is added only once.
    if (LayoutRebuilder::s_Rebuilders != nullptr)
        return;
    using Pool = ObjectPool<LayoutRebuilder*>;
    LayoutRebuilder::s_Rebuilders =
        Pool::New(nullptr, Pool::Action::Create<[](LayoutRebuilder* rebuilder) { rebuilder->Clear(); }>());
    // Added after the pool exists, because the handler enters this function again and must find
    // the setup done.
    RectTransform::add_drivenPropertiesHandler(
        RectTransform::DrivenPropertiesHandler::Create<&LayoutRebuilder::MarkLayoutForRebuild>());
}

template<class I>
void GetEnabledComponents(RectTransform* rect, ComponentList* components)
{
    rect->GetComponents(OrvexEngine::TypeOf<I>(), components);
    LayoutRebuilder::RemoveDisabledBehaviours(components);
}

template<class I>
bool HasEnabledComponent(RectTransform* rect, ComponentList* components)
{
    // Ends the climb at the top of the hierarchy, where there is no parent rect to look at.
    if (!OrvexEngine::Object::op_Implicit(rect))
        return false;
    GetEnabledComponents<I>(rect, components);
    return components->get_Count() > 0;
}

// Children before parents: a parent's sizes are made from its children's. A
// rect without enabled layout elements ends the pass for its subtree.
void PerformLayoutCalculation(RectTransform* rect, void (*action)(ILayoutElement*))
{
    if (!OrvexEngine::Object::op_Implicit(rect))
        return;
    // Each level of the recursion takes its own list, since this one must still hold the rect's
    // elements after the children have been visited.
    ComponentList* components = ListPool<Component*>::Get();
    GetEnabledComponents<ILayoutElement>(rect, components);
    if (components->get_Count() > 0)
    {
        for (int32_t i = 0; i < rect->get_childCount(); ++i)
            PerformLayoutCalculation(Moxtar::As<RectTransform>(rect->GetChild(i)), action);
        for (int32_t i = 0; i < components->get_Count(); ++i)
            action(Moxtar::ObjectCast<ILayoutElement*>((*components)[i]));
    }
    ListPool<Component*>::Release(components);
}

// Parents before children: children are placed inside their parent's final
// rect. Self controllers run before the others on the same rect; a rect
// without enabled controllers ends the pass for its subtree.
void PerformLayoutControl(RectTransform* rect, void (*action)(ILayoutController*))
{
    if (!OrvexEngine::Object::op_Implicit(rect))
        return;
    ComponentList* components = ListPool<Component*>::Get();
    GetEnabledComponents<ILayoutController>(rect, components);
    if (components->get_Count() > 0)
    {
        // Self controllers may change the size of this very rect, so a group on it has to wait for
        // them: if a fitter sets the width to 200, the group then divides 200 and not the old
        // width.
        for (int32_t i = 0; i < components->get_Count(); ++i)
            if (auto* self = Moxtar::ObjectCast<ILayoutSelfController*>((*components)[i]))
                action(self);
        // The remaining controllers, in component order. The cast cannot give null, as the list
        // was gathered by this interface.
        for (int32_t i = 0; i < components->get_Count(); ++i)
            if (Moxtar::ObjectCast<ILayoutSelfController*>((*components)[i]) == nullptr)
                action(Moxtar::ObjectCast<ILayoutController*>((*components)[i]));
        for (int32_t i = 0; i < rect->get_childCount(); ++i)
            PerformLayoutControl(Moxtar::As<RectTransform>(rect->GetChild(i)), action);
    }
    ListPool<Component*>::Release(components);
}

void MarkLayoutRootForRebuild(RectTransform* controller)
{
    LayoutRebuilder* rebuilder = LayoutRebuilder::s_Rebuilders->Get();
    rebuilder->Initialize(controller);
    // A refused rebuilder, for instance because an equal one for the same root is already queued,
    // goes straight back to the pool; no LayoutComplete call will return it later.
    if (!CanvasUpdateRegistry::TryRegisterCanvasElementForLayoutRebuild(rebuilder))
        LayoutRebuilder::s_Rebuilders->Release(rebuilder);
}

// One delegate per layout property, made on first use, so that asking for
// sizes allocates nothing.
template<float (*Read)(ILayoutElement*)>
LayoutUtility::Selector* PropertySelector()
{
    // Each Read function instantiates the template separately and so has its own static delegate.
    static LayoutUtility::Selector* s_Selector = LayoutUtility::Selector::Create<Read>();
    return s_Selector;
}

// These plain functions exist to be template arguments of PropertySelector; the virtual call
// inside reaches the element's own implementation.
float MinWidth(ILayoutElement* e)
{
    return e->get_minWidth();
}
float PreferredWidth(ILayoutElement* e)
{
    return e->get_preferredWidth();
}
float FlexibleWidth(ILayoutElement* e)
{
    return e->get_flexibleWidth();
}
float MinHeight(ILayoutElement* e)
{
    return e->get_minHeight();
}
float PreferredHeight(ILayoutElement* e)
{
    return e->get_preferredHeight();
}
float FlexibleHeight(ILayoutElement* e)
{
    return e->get_flexibleHeight();
}
} // namespace

ObjectPool<LayoutRebuilder*>* LayoutRebuilder::s_Rebuilders = nullptr;

// Climbs while the direct parent has an enabled layout group. With C inside group B inside group A
// inside a plain rect, marking C queues A. The climb stops at the first parent without a group,
// even if another group sits further up, because that gap also separates the layouts.
void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect)
{
    InitializeLayoutRebuilderClass();
    if (!OrvexEngine::Object::op_Implicit(rect))
        return;
    // One list serves every step of the climb and the check after it, which counts on
    // GetComponents replacing the earlier contents.
    ComponentList* components = ListPool<Component*>::Get();
    RectTransform* layoutRoot = rect;
    for (;;)
    {
        auto* parent = Moxtar::As<RectTransform>(layoutRoot->get_parent());
        if (!HasEnabledComponent<ILayoutGroup>(parent, components))
            break;
        layoutRoot = parent;
    }
    // A rect that no group above arranges is queued only when it lays
    // itself out.
    if (layoutRoot != rect || HasEnabledComponent<ILayoutController>(rect, components))
        MarkLayoutRootForRebuild(layoutRoot);
    ListPool<Component*>::Release(components);
}

// Works outside the registry, so it releases the rebuilder itself rather than relying on
// LayoutComplete. The root must not be null.
void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* layoutRoot)
{
    InitializeLayoutRebuilderClass();
    LayoutRebuilder* rebuilder = s_Rebuilders->Get();
    rebuilder->Initialize(layoutRoot);
    rebuilder->Rebuild(CanvasUpdate::Layout);
    s_Rebuilders->Release(rebuilder);
}

void LayoutRebuilder::RemoveDisabledBehaviours(ComponentList* components)
{
    // Runs backwards so that a removal shifts only entries already seen. Going forwards over two
    // disabled behaviours, removing index 0 would move the second into its place and skip it.
    for (int32_t i = Moxtar::NotNull(components)->get_Count() - 1; i >= 0; --i)
    {
        auto* behaviour = Moxtar::As<Behaviour>((*components)[i]);
        if (behaviour != nullptr && !behaviour->get_isActiveAndEnabled())
            components->RemoveAt(i);
    }
}

void LayoutRebuilder::Initialize(RectTransform* controller)
{
    m_LayoutRoot = controller;
    // Cached so that equality and hashing keep working without touching the root, even once it is
    // destroyed. It must not change while a hashed collection holds the rebuilder.
    m_RootHash = Moxtar::NotNull(controller)->GetHashCode();
}

// Drops the root so that a pooled rebuilder does not keep it referenced. Initialize has to run
// again before the next use.
void LayoutRebuilder::Clear()
{
    m_LayoutRoot = nullptr;
    m_RootHash = 0;
}

// All horizontal layout is settled before any vertical size is computed: a
// height may depend on the width given.
void LayoutRebuilder::Rebuild(CanvasUpdate executing)
{
    if (executing != CanvasUpdate::Layout)
        return;
    // For layout groups this pass also collects the children taking part, another reason why it
    // comes first.
    PerformLayoutCalculation(m_LayoutRoot, [](ILayoutElement* e) { e->CalculateLayoutInputHorizontal(); });
    PerformLayoutControl(m_LayoutRoot, [](ILayoutController* e) { e->SetLayoutHorizontal(); });
    PerformLayoutCalculation(m_LayoutRoot, [](ILayoutElement* e) { e->CalculateLayoutInputVertical(); });
    PerformLayoutControl(m_LayoutRoot, [](ILayoutController* e) { e->SetLayoutVertical(); });
}

Transform* LayoutRebuilder::get_transform()
{
    return m_LayoutRoot;
}

// Hands the rebuilder back to the pool, after which it may serve another root; the caller must not
// go on using it.
void LayoutRebuilder::LayoutComplete()
{
    s_Rebuilders->Release(this);
}

bool LayoutRebuilder::IsDestroyed()
{
    return !OrvexEngine::Object::op_Implicit(m_LayoutRoot);
}

bool LayoutRebuilder::Equals(System::Object* obj)
{
    auto* other = Moxtar::As<LayoutRebuilder>(obj);
    return other != nullptr && other->m_RootHash == m_RootHash;
}

System::String* LayoutRebuilder::ToString()
{
    // A cleared rebuilder has no root and reads as "nothing".
    return System::String::Concat(u"Layout rebuilder for: "_s,
                                  m_LayoutRoot != nullptr ? m_LayoutRoot->ToString() : u"nothing"_s);
}

// Axis 0 selects the width; any other value selects the height, here and in the two methods below.
float LayoutUtility::GetMinSize(RectTransform* rect, int32_t axis)
{
    return axis == 0 ? GetMinWidth(rect) : GetMinHeight(rect);
}

float LayoutUtility::GetPreferredSize(RectTransform* rect, int32_t axis)
{
    return axis == 0 ? GetPreferredWidth(rect) : GetPreferredHeight(rect);
}

float LayoutUtility::GetFlexibleSize(RectTransform* rect, int32_t axis)
{
    return axis == 0 ? GetFlexibleWidth(rect) : GetFlexibleHeight(rect);
}

float LayoutUtility::GetMinWidth(RectTransform* rect)
{
    return GetLayoutProperty(rect, PropertySelector<&MinWidth>(), 0.0f);
}

// The two queries are resolved separately, so the minimum and the preferred width may come from
// different elements. A minimum of 120 with a preferred width of 80 gives 120.
float LayoutUtility::GetPreferredWidth(RectTransform* rect)
{
    return std::max(GetLayoutProperty(rect, PropertySelector<&MinWidth>(), 0.0f),
                    GetLayoutProperty(rect, PropertySelector<&PreferredWidth>(), 0.0f));
}

float LayoutUtility::GetFlexibleWidth(RectTransform* rect)
{
    return GetLayoutProperty(rect, PropertySelector<&FlexibleWidth>(), 0.0f);
}

float LayoutUtility::GetMinHeight(RectTransform* rect)
{
    return GetLayoutProperty(rect, PropertySelector<&MinHeight>(), 0.0f);
}

float LayoutUtility::GetPreferredHeight(RectTransform* rect)
{
    return std::max(GetLayoutProperty(rect, PropertySelector<&MinHeight>(), 0.0f),
                    GetLayoutProperty(rect, PropertySelector<&PreferredHeight>(), 0.0f));
}

float LayoutUtility::GetFlexibleHeight(RectTransform* rect)
{
    return GetLayoutProperty(rect, PropertySelector<&FlexibleHeight>(), 0.0f);
}

// For callers that do not need to know which element supplied the value.
float LayoutUtility::GetLayoutProperty(RectTransform* rect, Selector* property, float defaultValue)
{
    ILayoutElement* source = nullptr;
    return GetLayoutProperty(rect, property, defaultValue, source);
}

// The highest priority with a non-negative value wins outright; among equal
// priorities the largest value, the first on ties.
float LayoutUtility::GetLayoutProperty(RectTransform* rect, Selector* property, float defaultValue,
                                       ILayoutElement*& source)
{
    // Stays null when no element has an opinion, which tells the caller that the result is the
    // default.
    source = nullptr;
    if (!OrvexEngine::Object::op_Implicit(rect))
        return 0.0f;
    float best = defaultValue;
    // Starts at the lowest value so that an element of ordinary priority, even a negative one,
    // replaces the default, including with a smaller value.
    int32_t maxPriority = INT32_MIN;
    ComponentList* components = ListPool<Component*>::Get();
    rect->GetComponents(OrvexEngine::TypeOf<ILayoutElement>(), components);
    for (int32_t i = 0; i < components->get_Count(); ++i)
    {
        Component* component = (*components)[i];
        auto* behaviour = Moxtar::As<Behaviour>(component);
        if (behaviour != nullptr && !behaviour->get_isActiveAndEnabled())
            continue;
        auto* layoutComp = Moxtar::ObjectCast<ILayoutElement*>(component);
        const int32_t priority = layoutComp->get_layoutPriority();
        // Checked before the property is read, so an outranked element is not asked.
        if (priority < maxPriority)
            continue;
        const float value = Moxtar::NotNull(property)->Invoke(layoutComp);
        // Skipped before maxPriority is raised, so an element without an opinion does not shut out
        // lower ones: priority 1 answering -1 and priority 0 answering 50 give 50.
        if (value < 0.0f)
            continue;
        // A higher priority replaces the value even when its own is smaller: 100 at priority 0
        // followed by 30 at priority 1 gives 30.
        if (priority > maxPriority)
        {
            best = value;
            maxPriority = priority;
            source = layoutComp;
        }
        else if (value > best)
        {
            best = value;
            source = layoutComp;
        }
    }
    ListPool<Component*>::Release(components);
    return best;
}
} // namespace OrvexEngine::UI
