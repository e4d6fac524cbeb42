/*
 * Runs the per-frame input loop, the selection and the raycast queries of the UI, together with
 * the static registry of raycasters. Update works only on the system held in s_Current: it ticks
 * the modules, picks the one to be current, and lets it process input unless the module changed in
 * that frame. A selection change sends deselect and then select under a guard flag that refuses
 * nested changes. RaycastAll gathers hits from the registry's live list and orders them with
 * RaycastComparer through a merge sort that reuses one static scratch array.
 */
#include "Managed/OrvexEngine.UI/EventSystem/EventSystem.h"

#include "Managed/OrvexEngine.UI/EventSystem/ExecuteEvents.h"
#include "Managed/OrvexEngine.UI/EventSystem/InputModules.h"
#include "Managed/OrvexEngine.UI/EventSystem/Raycasters.h"
#include "Managed/OrvexEngine.UI/Utility/FormerName.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Renderer.h"

namespace OrvexEngine::EventSystems
{
namespace
{
using System::Collections::Generic::List;

// Starting value for m_DragThreshold; the field is serialized, so a saved component can carry
// another.
constexpr int32_t kDefaultDragThreshold = 5;

// A FieldAttribute applies to the Field just before it, so inserting a line between the two would
// move the attribute. The registered name m_sendNavigationEvents differs in case from its C++
// member; serialized data is matched by the registered name.
const auto s_EventSystem =
    Moxtar::ClassBuilder<EventSystem>(UI::kUIAssemblyName, kEventSystemsNamespace, "EventSystem")
        .Parent<UIBehaviour>()
        .Attribute<ComponentMenuAttribute>(
            []() -> System::Object* { return Moxtar::New<ComponentMenuAttribute>(u"Event/Event System"_s); })
        .StaticField("s_Current", &EventSystem::s_Current, Moxtar::kFieldPrivate)
        .Field("m_SystemInputModules", &EventSystem::m_SystemInputModules, Moxtar::kFieldPrivate)
        .Field("m_CurrentInputModule", &EventSystem::m_CurrentInputModule, Moxtar::kFieldPrivate)
        .Field("m_FirstSelected", &EventSystem::m_FirstSelected, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_sendNavigationEvents", &EventSystem::m_SendNavigationEvents, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_DragThreshold", &EventSystem::m_DragThreshold, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_CurrentSelected", &EventSystem::m_CurrentSelected, Moxtar::kFieldPrivate)
        .Field("m_SelectionGuard", &EventSystem::m_SelectionGuard, Moxtar::kFieldPrivate)
        .Field("m_DummyData", &EventSystem::m_DummyData, Moxtar::kFieldPrivate)
        .Constructor<&EventSystem::_ctor>()
        .Method<&EventSystem::Update>("Update");
// Lets data stored under m_Selected load into m_FirstSelected. It uses s_EventSystem, so it must
// stay below it: constants in one file are initialised in order of definition.
const bool s_EventSystemFormerNames = UI::AddFormerName<"m_Selected">(s_EventSystem.Get(), "m_FirstSelected");
const auto s_RaycasterManager =
    Moxtar::ClassBuilder<RaycasterManager>(UI::kUIAssemblyName, kEventSystemsNamespace, "RaycasterManager")
        .StaticField("s_Raycasters", &RaycasterManager::s_Raycasters, Moxtar::kFieldPrivate);

// Scratch of the merge sort, kept for the class so that sorting allocates
// nothing once it has grown to the largest list.
Moxtar::Array<RaycastResult>* s_RaycastSortScratch = nullptr;

// A stable merge sort: it stays within the list whatever the ordering
// answers, where the standard sorts assume a consistent ordering.
void SortRaycastResults(List<RaycastResult>* results)
{
    // Merges sorted runs of width 1, 2, 4 and so on. With five results, the first pass merges
    // pairs 0-1 and 2-3, the second merges 0-3, and the third merges those four with item 4.
    const int32_t count = results->get_Count();
    if (count < 2)
        return;
    // Replaced only when too short, so a later, smaller list reuses the longer array.
    if (s_RaycastSortScratch == nullptr || s_RaycastSortScratch->get_Length() < count)
        s_RaycastSortScratch = Moxtar::Array<RaycastResult>::New(count);
    // These raw pointers hold only while neither the list nor the scratch is replaced or resized,
    // so nothing called by the comparer may add results or start another sort.
    RaycastResult* items = results->begin();
    RaycastResult* scratch = s_RaycastSortScratch->data();
    for (int32_t width = 1; width < count; width *= 2)
    {
        // The bound guarantees that middle is below count, so the right run is never empty. A run
        // without a partner stays where it is until a wider pass reaches it.
        for (int32_t left = 0; left < count - width; left += 2 * width)
        {
            const int32_t middle = left + width;
            // Clamps the last right run: with count 5, width 4 and left 0, the end is 5 and not 8.
            const int32_t right = std::min(left + 2 * width, count);
            int32_t a = left;
            int32_t b = middle;
            int32_t out = left;
            // The right item is taken only when it comes strictly first. On a tie the left one
            // wins, which is what keeps the sort stable.
            while (a < middle && b < right)
                scratch[out++] = EventSystem::RaycastComparer(items[b], items[a]) < 0 ? items[b++] : items[a++];
            // At most one of the two runs still has items, so only one of these loops does any
            // work.
            while (a < middle)
                scratch[out++] = items[a++];
            while (b < right)
                scratch[out++] = items[b++];
            // Copied back at once, because the next pass reads its runs from items again.
            std::copy(scratch + left, scratch + right, items + left);
        }
    }
    // The scratch outlives the sort, so stale entries would keep pointing at hit objects and
    // raycasters. Only the first count entries were written, so clearing those is enough.
    std::fill(scratch, scratch + count, RaycastResult{});
}

// Greater values first.
int32_t CompareDescending(int32_t lhs, int32_t rhs)
{
    // Compares instead of subtracting, which could overflow for values far apart. For 3 and 1 it
    // gives -1, so 3 comes first.
    return lhs > rhs ? -1 : lhs < rhs ? 1 : 0;
}
} // namespace

// Filled by the first system to be enabled while it is empty, or through set_current, and emptied
// when that system is disabled.
EventSystem* EventSystem::s_Current = nullptr;
RaycasterManager::RaycasterList* RaycasterManager::s_Raycasters = nullptr;

void EventSystem::_ctor()
{
    // The per-frame loops read this list without a null check, so it has to exist before the first
    // Update.
    m_SystemInputModules = List<BaseInputModule*>::New();
    m_SendNavigationEvents = true;
    m_DragThreshold = kDefaultDragThreshold;
}

void EventSystem::UpdateModules()
{
    GetComponents<BaseInputModule>(m_SystemInputModules);
    // Walks backwards so that RemoveAt shifts only entries already examined.
    for (int32_t i = m_SystemInputModules->get_Count() - 1; i >= 0; --i)
    {
        BaseInputModule* module = (*m_SystemInputModules)[i];
        if (OrvexEngine::Object::op_Equality(module, nullptr) || !module->IsActive())
            m_SystemInputModules->RemoveAt(i);
    }
}

void EventSystem::SetSelectedGameObject(GameObject* selected, BaseEventData* pointer)
{
    // Reached when a select or deselect handler tries to change the selection itself. The request
    // is dropped, not queued.
    if (m_SelectionGuard)
    {
        Debug::LogError(System::String::Concat(u"Attempting to select "_s, Moxtar::FormatObject(selected, u""),
                                               u" while already selecting an object."_s));
        return;
    }
    // From here on every way out has to lower the flag again, or all later selection changes would
    // be refused.
    m_SelectionGuard = true;
    // Selecting the current object again sends no events.
    if (OrvexEngine::Object::op_Equality(selected, m_CurrentSelected))
    {
        m_SelectionGuard = false;
        return;
    }
    // Deselect runs while m_CurrentSelected still names the old object, and select runs once it
    // names the new one. Going from A to B, a handler on A still reads A and a handler on B reads
    // B.
    ExecuteEvents::Execute(m_CurrentSelected, pointer, ExecuteEvents::get_deselectHandler());
    m_CurrentSelected = selected;
    ExecuteEvents::Execute(m_CurrentSelected, pointer, ExecuteEvents::get_selectHandler());
    m_SelectionGuard = false;
}

void EventSystem::SetSelectedGameObject(GameObject* selected)
{
    SetSelectedGameObject(selected, get_baseEventDataCache());
}

BaseEventData* EventSystem::get_baseEventDataCache()
{
    // One event object serves all selections made without their own data, so a handler should not
    // keep it as a record of one change.
    if (m_DummyData == nullptr)
        m_DummyData = BaseEventData::New(this);
    return m_DummyData;
}

int32_t EventSystem::RaycastComparer(const RaycastResult& lhs, const RaycastResult& rhs)
{
    // Camera and priority keys are compared only between different raycasters; hits from the same
    // one go straight to the sorting layer.
    if (OrvexEngine::Object::op_Inequality(lhs.module, rhs.module))
    {
        // A destroyed raycaster counts as no module.
        const bool lhsModule = OrvexEngine::Object::op_Inequality(lhs.module, nullptr);
        const bool rhsModule = OrvexEngine::Object::op_Inequality(rhs.module, nullptr);
        Camera* lhsCamera = lhsModule ? lhs.module->get_eventCamera() : nullptr;
        Camera* rhsCamera = rhsModule ? rhs.module->get_eventCamera() : nullptr;
        // The camera with the greater depth comes first: depths 0 and 1 answer 1, putting rhs
        // ahead. If either side has no camera, depth is skipped and the priorities decide, so
        // three hits need not order consistently among themselves.
        if (OrvexEngine::Object::op_Inequality(lhsCamera, nullptr) &&
            OrvexEngine::Object::op_Inequality(rhsCamera, nullptr) && lhsCamera->get_depth() != rhsCamera->get_depth())
            return lhsCamera->get_depth() < rhsCamera->get_depth() ? 1 : -1;
        // A missing module ranks as priority 0, both here and for the render order.
        const int32_t lhsSort = lhsModule ? lhs.module->get_sortOrderPriority() : 0;
        const int32_t rhsSort = rhsModule ? rhs.module->get_sortOrderPriority() : 0;
        if (lhsSort != rhsSort)
            return CompareDescending(lhsSort, rhsSort);
        const int32_t lhsRender = lhsModule ? lhs.module->get_renderOrderPriority() : 0;
        const int32_t rhsRender = rhsModule ? rhs.module->get_renderOrderPriority() : 0;
        if (lhsRender != rhsRender)
            return CompareDescending(lhsRender, rhsRender);
    }
    // Layer ids only tell whether the layers differ; their order comes from the layer value.
    // Differing ids with equal values end the comparison as a tie.
    if (lhs.sortingLayer != rhs.sortingLayer)
        return CompareDescending(SortingLayer::GetLayerValueFromID(lhs.sortingLayer),
                                 SortingLayer::GetLayerValueFromID(rhs.sortingLayer));
    if (lhs.sortingOrder != rhs.sortingOrder)
        return CompareDescending(lhs.sortingOrder, rhs.sortingOrder);
    if (lhs.depth != rhs.depth)
        return CompareDescending(lhs.depth, rhs.depth);
    // From here smaller comes first: the nearer hit, then the one appended earlier.
    if (lhs.distance != rhs.distance)
        return lhs.distance < rhs.distance ? -1 : 1;
    if (lhs.index != rhs.index)
        return lhs.index < rhs.index ? -1 : 1;
    // A tie leaves the order to the stable sort, which keeps the hits as they were appended.
    return 0;
}

void EventSystem::RaycastAll(PointerEventData* eventData, ResultList* raycastResults)
{
    // The raycasters append to this list, so hits from an earlier query have to go first.
    raycastResults->Clear();
    RaycasterManager::RaycasterList* modules = RaycasterManager::GetRaycasters();
    // This is the registry's own list, and the count is read again on each pass because a
    // raycaster may be added or removed during the loop.
    for (int32_t i = 0; i < modules->get_Count(); ++i)
    {
        BaseRaycaster* module = (*modules)[i];
        if (OrvexEngine::Object::op_Equality(module, nullptr) || !module->IsActive())
            continue;
        module->Raycast(eventData, raycastResults);
    }
    SortRaycastResults(raycastResults);
}

bool EventSystem::IsPointerOverGameObject(int32_t pointerId)
{
    // With no live current module, nothing can be under a pointer, so the answer is false.
    if (OrvexEngine::Object::op_Equality(m_CurrentInputModule, nullptr))
        return false;
    return m_CurrentInputModule->IsPointerOverGameObject(pointerId);
}

void EventSystem::OnEnable()
{
    UIBehaviour::OnEnable();
    // The first system enabled stays current. One enabled later leaves s_Current alone, and its
    // Update returns at once.
    if (OrvexEngine::Object::op_Equality(s_Current, nullptr))
        s_Current = this;
}

void EventSystem::OnDisable()
{
    if (OrvexEngine::Object::op_Inequality(m_CurrentInputModule, nullptr))
    {
        // The module is told while it is still the current one, and the field is cleared
        // afterwards.
        m_CurrentInputModule->DeactivateModule();
        m_CurrentInputModule = nullptr;
    }
    // Without this test, disabling an idle system would also stop the one that is running.
    if (s_Current == this)
        s_Current = nullptr;
    UIBehaviour::OnDisable();
}

void EventSystem::TickModules()
{
    // Ticks every live module in the list, not just the current one, so that the others can notice
    // input that should activate them.
    for (int32_t i = 0; i < m_SystemInputModules->get_Count(); ++i)
    {
        BaseInputModule* module = (*m_SystemInputModules)[i];
        if (OrvexEngine::Object::op_Inequality(module, nullptr))
            module->UpdateModule();
    }
}

void EventSystem::Update()
{
    if (s_Current != this)
        return;
    // Ticking comes first so that the activation checks below see this frame's state.
    TickModules();
    bool changedModule = false;
    for (int32_t i = 0; i < m_SystemInputModules->get_Count(); ++i)
    {
        BaseInputModule* module = (*m_SystemInputModules)[i];
        if (OrvexEngine::Object::op_Equality(module, nullptr))
            continue;
        // The first module in list order that is supported and wants to activate wins. The loop
        // ends there even if it is already current, so a later module cannot displace it.
        if (module->IsModuleSupported() && module->ShouldActivateModule())
        {
            if (OrvexEngine::Object::op_Inequality(m_CurrentInputModule, module))
            {
                ChangeEventModule(module);
                changedModule = true;
            }
            break;
        }
    }
    // With no module wanting to activate, the first supported one becomes
    // current; the frame ends there.
    if (OrvexEngine::Object::op_Equality(m_CurrentInputModule, nullptr))
    {
        for (int32_t i = 0; i < m_SystemInputModules->get_Count(); ++i)
        {
            BaseInputModule* module = (*m_SystemInputModules)[i];
            if (OrvexEngine::Object::op_Inequality(module, nullptr) && module->IsModuleSupported())
            {
                ChangeEventModule(module);
                changedModule = true;
                break;
            }
        }
    }
    // A module that became current in this frame does not process until the next Update; otherwise
    // an unchanged module processes now.
    if (!changedModule && OrvexEngine::Object::op_Inequality(m_CurrentInputModule, nullptr))
        m_CurrentInputModule->Process();
}

void EventSystem::ChangeEventModule(BaseInputModule* module)
{
    // Staying with the same module triggers neither deactivation nor activation.
    if (OrvexEngine::Object::op_Equality(m_CurrentInputModule, module))
        return;
    if (OrvexEngine::Object::op_Inequality(m_CurrentInputModule, nullptr))
        m_CurrentInputModule->DeactivateModule();
    if (OrvexEngine::Object::op_Inequality(module, nullptr))
        module->ActivateModule();
    // Stored last, so both calls above still see the outgoing module as current. A null module
    // simply leaves none current.
    m_CurrentInputModule = module;
}

System::String* EventSystem::ToString()
{
    System::String* moduleText = OrvexEngine::Object::op_Inequality(m_CurrentInputModule, nullptr)
                                     ? m_CurrentInputModule->ToString()
                                     : u"No module"_s;
    return Moxtar::Format(u"<b>Selected:</b>{0}\n\n\n{1}"_s, m_CurrentSelected, moduleText);
}

void RaycasterManager::AddRaycaster(BaseRaycaster* baseRaycaster)
{
    RaycasterList* raycasters = GetRaycasters();
    // RaycastAll casts once per entry, so a duplicate would report its hits twice.
    if (!raycasters->Contains(baseRaycaster))
        raycasters->Add(baseRaycaster);
}

RaycasterManager::RaycasterList* RaycasterManager::GetRaycasters()
{
    // Made on first use, so a raycaster can register whatever the order in which objects are
    // enabled.
    if (s_Raycasters == nullptr)
        s_Raycasters = RaycasterList::New();
    return s_Raycasters;
}

void RaycasterManager::RemoveRaycasters(BaseRaycaster* baseRaycaster)
{
    // Removing a raycaster that is not listed changes nothing.
    GetRaycasters()->Remove(baseRaycaster);
}
} // namespace OrvexEngine::EventSystems
