#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

// The assets the build placed in its resources folders, by path, with what
// each of them depends on. Read from the main data file and only read after.
class ResourceManager : public GlobalGameManager
{
public:
    DECLARE_CLASS_CONSTANTS(ResourceManager)

    // One resource and the objects it refers to directly, in stored order.
    struct Dependency
    {
        PPtr<Object> m_Object;
        std::vector<PPtr<Object>> m_Dependencies;

        static const char* GetTypeString() { return "ResourceManager_Dependency"; }
        template<class TransferFunction>
        void Serialize(TransferFunction& transfer)
        {
            transfer.Transfer(m_Object, "m_Object");
            transfer.Transfer(m_Dependencies, "m_Dependencies");
        }
    };
    // Keys in byte order; equal keys keep the order they were read in.
    typedef std::multimap<EngineString, PPtr<Object>> Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;

    explicit ResourceManager(MemoryLabel label) : GlobalGameManager(label) {}

    DECLARE_OBJECT_SERIALIZE()
    // Resources keep what they refer to alive on their own terms: the path
    // table is no reason to keep an asset loaded.
    bool ExcludeFromReferenceTracing() const override { return true; }
    int GetClassID() const override { return kClassID; }

    // The entries stored under the path with its ASCII capitals lowered;
    // nothing else of the path changes.
    Range GetPathRange(std::string_view path) const;
    // Loads everything the resource needs, directly or through other
    // resources: every script first, then the rest. The resource itself is
    // not loaded.
    void PreloadDependencies(InstanceID instanceID);

    // The engine's built-in object of that name whose class is classID or
    // derives from it, read from the built-in file on first use; null, with
    // an error, when there is none.
    static Object* GetBuiltinResource(int classID, const char* name);
    // The instance ID of that built-in object (class classID or derived), 0
    // when there is none. Loads nothing.
    static InstanceID FindBuiltinResourceInstanceID(int classID, const char* name);

    // For building main data files.
    void AddResource(std::string_view path, PPtr<Object> object);
    void AddDependency(Dependency dependency);

    const Container& GetContainer() const { return m_Container; }
    const std::vector<Dependency>& GetDependentAssets() const { return m_DependentAssets; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    void SortDependencies();
    const Dependency* FindDependency(InstanceID instanceID) const;
    void WalkDependencies(InstanceID instanceID, bool scriptsOnly, std::set<InstanceID>& visited);

    // Sorted by the instance ID of m_Object.
    std::vector<Dependency> m_DependentAssets;
    Container m_Container;
};

inline ResourceManager* GetResourceManager()
{
    return static_cast<ResourceManager*>(GetManagerFromContext(ManagerContext::kResourceManager));
}
