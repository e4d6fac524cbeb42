/*
 * Collects elements that need a rebuild in a layout queue and a graphic queue, and empties both in
 * PerformUpdate, which the canvases' will-render event calls. An update drops dead entries, sorts
 * and rebuilds the layout queue, runs the clippers, then rebuilds the graphic queue. A flag per
 * queue marks its rebuild as running; while it is up, removals from that queue are refused, and so
 * are additions to the graphic queue. The static functions forward to a single instance created on
 * first use.
 */
#include "Managed/OrvexEngine.UI/Core/CanvasUpdateRegistry.h"

#include "Managed/OrvexEngine.UI/Core/ClipperRegistry.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Platform/Moxtar/Format.h"

namespace OrvexEngine::UI
{
namespace
{
const auto s_CanvasUpdate = Moxtar::ClassBuilder<CanvasUpdate>(kUIAssemblyName, kUINamespace, "CanvasUpdate");
const auto s_ICanvasElement = Moxtar::ClassBuilder<ICanvasElement>(kUIAssemblyName, kUINamespace, "ICanvasElement")
                                  .Method<&ICanvasElement::Rebuild>("Rebuild")
                                  .Method<&ICanvasElement::get_transform>("get_transform")
                                  .Method<&ICanvasElement::LayoutComplete>("LayoutComplete")
                                  .Method<&ICanvasElement::GraphicUpdateComplete>("GraphicUpdateComplete")
                                  .Method<&ICanvasElement::IsDestroyed>("IsDestroyed");
const auto s_CanvasUpdateRegistry =
    Moxtar::ClassBuilder<CanvasUpdateRegistry>(kUIAssemblyName, kUINamespace, "CanvasUpdateRegistry")
        .StaticField("s_Instance", &CanvasUpdateRegistry::s_Instance, Moxtar::kFieldPrivate)
        .StaticField("s_SortLayoutFunction", &CanvasUpdateRegistry::s_SortLayoutFunction,
                     Moxtar::kFieldPrivate | Moxtar::kFieldInitOnly)
        .Field("m_PerformingLayoutUpdate", &CanvasUpdateRegistry::m_PerformingLayoutUpdate, Moxtar::kFieldPrivate)
        .Field("m_PerformingGraphicUpdate", &CanvasUpdateRegistry::m_PerformingGraphicUpdate, Moxtar::kFieldPrivate)
        .Field("m_LayoutRebuildQueue", &CanvasUpdateRegistry::m_LayoutRebuildQueue, Moxtar::kFieldPrivate)
        .Field("m_GraphicRebuildQueue", &CanvasUpdateRegistry::m_GraphicRebuildQueue, Moxtar::kFieldPrivate)
        .Constructor<&CanvasUpdateRegistry::_ctor>()
        .Method<&CanvasUpdateRegistry::PerformUpdate>("PerformUpdate");

// Null is invalid; an engine object is valid while it is alive.
bool ObjectValidForUpdate(ICanvasElement* element)
{
    System::Object* object = Moxtar::ToObject(element);
    if (auto* engineObject = Moxtar::As<Object>(object))
        return OrvexEngine::Object::op_Implicit(engineObject);
    // An element that is not an engine object has no engine lifetime to test, so being non-null is
    // enough.
    return object != nullptr;
}

// Counts ancestors: a root gives 0, its child 1, its grandchild 2. A null or destroyed transform
// also gives 0, so it sorts with the roots.
int32_t ParentCount(Transform* child)
{
    if (!OrvexEngine::Object::op_Implicit(child))
        return 0;
    int32_t count = 0;
    for (Transform* parent = child->get_parent(); parent != nullptr; parent = parent->get_parent())
        ++count;
    return count;
}

// Shallower elements first, so that parents lay out before their children.
int32_t SortLayoutList(ICanvasElement* x, ICanvasElement* y)
{
    // A grandchild against a child gives 2 - 1 = 1, so the child goes first. Neither element is
    // tested for null here; PerformUpdate cleans the queue before it sorts.
    return ParentCount(x->get_transform()) - ParentCount(y->get_transform());
}

// Runs one phase over the queue, re-reading its count so that elements queued
// by a rebuild are reached in the same phase. An exception is logged with the
// element's transform and the walk goes on.
void RebuildQueue(CanvasUpdateRegistry::ElementSet* queue, CanvasUpdate phase)
{
    for (int32_t i = 0; i < queue->get_Count(); ++i)
    {
        ICanvasElement* element = queue->get_Item(i);
        // Cleaning happens once, before the phases, so an element destroyed by an earlier rebuild
        // can still be in the queue.
        if (!ObjectValidForUpdate(element))
            continue;
        try
        {
            element->Rebuild(phase);
        }
        catch (const Moxtar::ManagedException& exception)
        {
            Debug::LogException(exception.Get(), element->get_transform());
        }
    }
}
} // namespace

CanvasUpdateRegistry* CanvasUpdateRegistry::s_Instance = nullptr;
CanvasUpdateRegistry::ElementSet::Comparison* CanvasUpdateRegistry::s_SortLayoutFunction = nullptr;

void CanvasUpdateRegistry::_ctor()
{
    m_LayoutRebuildQueue = ElementSet::New();
    m_GraphicRebuildQueue = ElementSet::New();
    // Subscribing comes after the queues are created, since PerformUpdate uses both without a null
    // test.
    Canvas::AddWillRenderCanvasesHandler(
        Canvas::WillRenderCanvasesHandler::Create<&CanvasUpdateRegistry::PerformUpdate>(this));
}

CanvasUpdateRegistry* CanvasUpdateRegistry::get_instance()
{
    if (s_Instance == nullptr)
    {
        // Set before the constructor subscribes PerformUpdate, whose sort needs a comparison.
        s_SortLayoutFunction = ElementSet::Comparison::Create<&SortLayoutList>();
        s_Instance = Moxtar::New<CanvasUpdateRegistry>();
    }
    return s_Instance;
}

void CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(ICanvasElement* element)
{
    get_instance()->InternalRegisterCanvasElementForLayoutRebuild(element);
}

// True means the element was newly queued, false that it was already waiting.
bool CanvasUpdateRegistry::TryRegisterCanvasElementForLayoutRebuild(ICanvasElement* element)
{
    return get_instance()->InternalRegisterCanvasElementForLayoutRebuild(element);
}

void CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(ICanvasElement* element)
{
    get_instance()->InternalRegisterCanvasElementForGraphicRebuild(element);
}

// False means either that the element was already queued or that the graphic rebuild is running.
bool CanvasUpdateRegistry::TryRegisterCanvasElementForGraphicRebuild(ICanvasElement* element)
{
    return get_instance()->InternalRegisterCanvasElementForGraphicRebuild(element);
}

// The two removals are refused independently: during the layout rebuild the element stays in the
// layout queue but still leaves the graphic one.
void CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(ICanvasElement* element)
{
    CanvasUpdateRegistry* instance = get_instance();
    instance->InternalUnRegisterCanvasElementForLayoutRebuild(element);
    instance->InternalUnRegisterCanvasElementForGraphicRebuild(element);
}

bool CanvasUpdateRegistry::IsRebuildingLayout()
{
    return get_instance()->m_PerformingLayoutUpdate;
}

bool CanvasUpdateRegistry::IsRebuildingGraphics()
{
    return get_instance()->m_PerformingGraphicUpdate;
}

bool CanvasUpdateRegistry::InternalRegisterCanvasElementForLayoutRebuild(ICanvasElement* element)
{
    // Adding is allowed even while the layout rebuild runs. An element first queued during the
    // Layout phase goes to the end, unsorted, and gets Layout and PostLayout but no PreLayout.
    if (m_LayoutRebuildQueue->Contains(element))
        return false;
    m_LayoutRebuildQueue->Add(element);
    return true;
}

bool CanvasUpdateRegistry::InternalRegisterCanvasElementForGraphicRebuild(ICanvasElement* element)
{
    // The flag goes up only after clipping, so elements queued by a layout rebuild or a clipper
    // are still drawn into the same update.
    if (m_PerformingGraphicUpdate)
    {
        Debug::LogError(Moxtar::Format(
            u"{0} cannot be queued for a graphic rebuild while the graphic rebuild runs; it stays as it is."_s,
            element));
        return false;
    }
    if (m_GraphicRebuildQueue->Contains(element))
        return false;
    m_GraphicRebuildQueue->Add(element);
    return true;
}

void CanvasUpdateRegistry::InternalUnRegisterCanvasElementForLayoutRebuild(ICanvasElement* element)
{
    // A removal would disturb the walk by index. With A, B, C, D queued and B being rebuilt,
    // removing A moves D to index 0, behind the walk, and D would miss the phase.
    if (m_PerformingLayoutUpdate)
    {
        Debug::LogError(
            Moxtar::Format(u"{0} cannot leave the layout rebuild queue while the layout rebuild runs."_s, element));
        return;
    }
    // Called whether or not the element was queued, so an implementation must accept it without a
    // preceding rebuild.
    Moxtar::NotNull(element)->LayoutComplete();
    m_LayoutRebuildQueue->Remove(element);
}

void CanvasUpdateRegistry::InternalUnRegisterCanvasElementForGraphicRebuild(ICanvasElement* element)
{
    if (m_PerformingGraphicUpdate)
    {
        Debug::LogError(
            Moxtar::Format(u"{0} cannot leave the graphic rebuild queue while the graphic rebuild runs."_s, element));
        return;
    }
    Moxtar::NotNull(element)->GraphicUpdateComplete();
    m_GraphicRebuildQueue->Remove(element);
}

// Backwards: a removal moves the last entry into the freed position.
void CanvasUpdateRegistry::CleanInvalidItems()
{
    // With three entries and index 1 removed, the entry from index 2 lands at 1; it was already
    // tested on the way down.
    for (int32_t i = m_LayoutRebuildQueue->get_Count() - 1; i >= 0; --i)
    {
        ICanvasElement* item = m_LayoutRebuildQueue->get_Item(i);
        if (item == nullptr)
            m_LayoutRebuildQueue->RemoveAt(i);
        else if (item->IsDestroyed())
        {
            // A destroyed element still gets its completion call, as it would on leaving the queue
            // in the usual way.
            m_LayoutRebuildQueue->RemoveAt(i);
            item->LayoutComplete();
        }
    }
    for (int32_t i = m_GraphicRebuildQueue->get_Count() - 1; i >= 0; --i)
    {
        ICanvasElement* item = m_GraphicRebuildQueue->get_Item(i);
        if (item == nullptr)
            m_GraphicRebuildQueue->RemoveAt(i);
        else if (item->IsDestroyed())
        {
            m_GraphicRebuildQueue->RemoveAt(i);
            item->GraphicUpdateComplete();
        }
    }
}

void CanvasUpdateRegistry::PerformUpdate()
{
    // Must come before the sort, which calls get_transform on the queued elements without testing
    // them for null.
    CleanInvalidItems();

    m_PerformingLayoutUpdate = true;
    m_LayoutRebuildQueue->Sort(s_SortLayoutFunction);
    for (int32_t phase = int32_t(CanvasUpdate::PreLayout); phase <= int32_t(CanvasUpdate::PostLayout); ++phase)
        RebuildQueue(m_LayoutRebuildQueue, CanvasUpdate(phase));
    // The flag is still up here, so a callback that tries to unregister an element is refused and
    // the indices stay valid.
    for (int32_t i = 0; i < m_LayoutRebuildQueue->get_Count(); ++i)
        m_LayoutRebuildQueue->get_Item(i)->LayoutComplete();
    m_LayoutRebuildQueue->Clear();
    m_PerformingLayoutUpdate = false;

    // Runs between the two rebuilds, so clippers see the finished layout and can still queue
    // graphics for this update.
    ClipperRegistry::get_instance()->Cull();

    m_PerformingGraphicUpdate = true;
    for (int32_t phase = int32_t(CanvasUpdate::PreRender); phase <= int32_t(CanvasUpdate::LatePreRender); ++phase)
        RebuildQueue(m_GraphicRebuildQueue, CanvasUpdate(phase));
    for (int32_t i = 0; i < m_GraphicRebuildQueue->get_Count(); ++i)
        m_GraphicRebuildQueue->get_Item(i)->GraphicUpdateComplete();
    // Leaves nothing queued for the next update; an element that needs another rebuild has to
    // register again.
    m_GraphicRebuildQueue->Clear();
    m_PerformingGraphicUpdate = false;
}
} // namespace OrvexEngine::UI
