#include "Runtime/Core/GameObject/AwakeAfterLoadQueue.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Scripting/ScriptingBridge.h"
#include "Runtime/Core/Transform/Transform.h"

#include <algorithm>

namespace
{
// Classes with their own categories that this build does not contain.
constexpr int kAbsentLateClassID = AbsentClassID(156);
constexpr int kAbsentPhysicsClassA = AbsentClassID(50);
constexpr int kAbsentPhysicsClassB = AbsentClassID(54);

constexpr int kBehaviourCategory = 10;

// The order of the behaviour's script asset; 0 for anything else, a
// behaviour without a script and a script that cannot be found.
int ExecutionOrder(InstanceID instanceID)
{
    Object* object = PPtrToObject(instanceID);
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), ClassID::MoxtarBehaviour))
        return 0;
    ScriptingBridge& bridge = GetScriptingBridge();
    Object* script = PPtrToObject(bridge.BehaviourScriptInstanceID(object));
    if (script == nullptr || script->GetClassID() != ClassID::MoxtarScript)
        return 0;
    return bridge.GetMoxtarScriptExecutionOrder(script);
}

// A function object, not a function pointer, so that the sort inlines it.
constexpr auto ByInstanceID = [](const AwakeAfterLoadQueue::Item& a, const AwakeAfterLoadQueue::Item& b) {
    return a.instanceID < b.instanceID;
};
} // namespace

AwakeAfterLoadQueue::AwakeAfterLoadQueue(MemoryLabel label)
{
    for (dynamic_array<Item>& category : m_Categories)
        category = dynamic_array<Item>(label);
}

int AwakeAfterLoadQueue::CategoryForClass(int classID, const Object& object)
{
    if (classID == ClassID::Animator)
        return 8;
    if (classID == ClassID::MoxtarBehaviour)
        return 10;
    if (classID == kAbsentLateClassID)
        return 9;
    if (classID == kAbsentPhysicsClassA || classID == kAbsentPhysicsClassB)
        return 4;
    if (IsDerivedFrom(classID, ClassID::Collider2D))
        return 5;
    if (classID == ClassID::Canvas)
        return 2;
    if (classID == ClassID::RectTransform)
        return 3;
    if (IsDerivedFrom(classID, ClassID::Transform) && static_cast<const Transform&>(object).GetParent() == nullptr)
        return 7;
    if (classID == ClassID::GameObject || IsDerivedFrom(classID, ClassID::Component))
        return 6;
    if (IsDerivedFrom(classID, ClassID::GameManager))
        return 0;
    return 1;
}

void AwakeAfterLoadQueue::Reserve(size_t count)
{
    for (int category = 1; category < kCategoryCount; ++category)
        m_Categories[category].reserve(count);
}

void AwakeAfterLoadQueue::Add(Object& object)
{
    // The virtual class ID: a loaded object gets its class ID into the flags
    // word only when it is registered, which may come after it is queued.
    int classID = object.GetClassID();
    m_Categories[CategoryForClass(classID, object)].push_back(Item{&object, object.GetInstanceID(), classID});
}

void AwakeAfterLoadQueue::RegisterObjectsLocked()
{
    size_t count = 0;
    for (const dynamic_array<Item>& category : m_Categories)
        count += category.size();
    if (count == 0)
        return;
    ObjectMapLock lock;
    // Room for the whole batch at once: the map grows by one rebuild, not by
    // one per doubling.
    gInstanceIDToObject->ResizeDelta(count);
    for (dynamic_array<Item>& category : m_Categories)
    {
        for (Item& item : category)
            Object::RegisterWithInstanceID(item.object);
    }
}

void AwakeAfterLoadQueue::AwakeCategory(int category, int mode)
{
    // An earlier awake may destroy a later object: each one is looked up again.
    for (size_t i = 0; i < m_Categories[category].size(); ++i)
    {
        if (Object* object = PPtrToObject(m_Categories[category][i].instanceID))
            object->AwakeAfterLoad(mode);
    }
}

void AwakeAfterLoadQueue::AwakeSortedByInstanceID()
{
    for (int category = 0; category < kCategoryCount; ++category)
        AwakeCategorySortedByInstanceID(category, kDidLoadThreaded);
}

void AwakeAfterLoadQueue::AwakeCategorySortedByInstanceID(int category, int mode)
{
    std::sort(m_Categories[category].begin(), m_Categories[category].end(), ByInstanceID);
    AwakeCategory(category, mode);
}

void AwakeAfterLoadQueue::AwakeAll(int mode)
{
    for (int category = 0; category < kCategoryCount; ++category)
    {
        if (category == kBehaviourCategory)
        {
            dynamic_array<Item>& behaviours = m_Categories[category];
            std::vector<std::pair<int, size_t>> order;
            order.reserve(behaviours.size());
            for (size_t i = 0; i < behaviours.size(); ++i)
                order.emplace_back(ExecutionOrder(behaviours[i].instanceID), i);
            // Equal orders: the higher instance ID first.
            std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
                if (a.first != b.first)
                    return a.first < b.first;
                return behaviours[a.second].instanceID > behaviours[b.second].instanceID;
            });
            dynamic_array<Item> sorted(behaviours.get_memory_label());
            sorted.reserve(behaviours.size());
            for (const auto& entry : order)
                sorted.push_back(behaviours[entry.second]);
            behaviours = std::move(sorted);
        }
        AwakeCategory(category, mode);
    }
}

void AwakeAfterLoadQueue::ClearCategory(int category)
{
    m_Categories[category] = dynamic_array<Item>(m_Categories[category].get_memory_label());
}

void AwakeAfterLoadQueue::Clear()
{
    for (int category = 0; category < kCategoryCount; ++category)
        ClearCategory(category);
}
