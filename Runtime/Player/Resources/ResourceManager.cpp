#include "Runtime/Player/Resources/ResourceManager.h"

#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>
#include <set>
#include <type_traits>

namespace
{
// The class of the object behind an ID without loading it: the live object's
// class, else the class its serialized file records for it; -1 when neither
// is known.
int ObjectClassID(InstanceID instanceID)
{
    if (Object* object = FindLiveObject(instanceID))
        return object->GetClassID();
    PersistentManager* manager = GetPersistentManager();
    return manager != nullptr ? manager->GetStoredClassID(instanceID) : -1;
}

bool LessByObject(const ResourceManager::Dependency& a, const ResourceManager::Dependency& b)
{
    return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
}
} // namespace

template<class TransferFunction>
void ResourceManager::Serialize(TransferFunction& transfer)
{
    GlobalGameManager::Serialize(transfer);
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    // Remapping changes the IDs that the records are sorted by.
    if constexpr (TransferFunction::IsReading() || std::is_same_v<TransferFunction, PPtrRemapper>)
        SortDependencies();
}

IMPLEMENT_OBJECT_SERIALIZE(ResourceManager)

ResourceManager::Range ResourceManager::GetPathRange(std::string_view path) const
{
    EngineString key(path);
    for (char& c : key)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return m_Container.equal_range(key);
}

void ResourceManager::AddResource(std::string_view path, PPtr<Object> object)
{
    m_Container.emplace(EngineString(path), object);
}

void ResourceManager::AddDependency(Dependency dependency)
{
    m_DependentAssets.push_back(std::move(dependency));
    SortDependencies();
}

void ResourceManager::SortDependencies()
{
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(), &LessByObject);
}

const ResourceManager::Dependency* ResourceManager::FindDependency(InstanceID instanceID) const
{
    Dependency key;
    key.m_Object.SetInstanceID(instanceID);
    auto it = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), key, &LessByObject);
    if (it == m_DependentAssets.end() || it->m_Object.GetInstanceID() != instanceID)
        return nullptr;
    return &*it;
}

void ResourceManager::PreloadDependencies(InstanceID instanceID)
{
    // Scripts first, so that no behaviour is read before its script class is known.
    std::set<InstanceID> visited;
    WalkDependencies(instanceID, true, visited);
    visited.clear();
    WalkDependencies(instanceID, false, visited);
}

// Depth first in stored order; an explicit stack, because a file decides how
// deep the chain of dependencies goes.
void ResourceManager::WalkDependencies(InstanceID instanceID, bool scriptsOnly, std::set<InstanceID>& visited)
{
    struct Step
    {
        const Dependency* record;
        size_t next;
    };
    std::vector<Step> stack;
    auto enter = [&](InstanceID id) {
        if (visited.contains(id))
            return;
        if (const Dependency* record = FindDependency(id))
        {
            visited.insert(id);
            stack.push_back({record, 0});
        }
    };
    enter(instanceID);
    while (!stack.empty())
    {
        Step& step = stack.back();
        if (step.next == step.record->m_Dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        const InstanceID dependency = step.record->m_Dependencies[step.next++].GetInstanceID();
        if (!scriptsOnly || ObjectClassID(dependency) == ClassID::MoxtarScript)
            PPtrToObject(dependency);
        enter(dependency);
    }
}
