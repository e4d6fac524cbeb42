#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Moxtar/CommonScriptingClasses.h"
#include "Runtime/Moxtar/ScriptCacheRegistry.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

class MoxtarScript;

struct ScriptReferenceOrder
{
    bool operator()(const PPtr<MoxtarScript>& a, const PPtr<MoxtarScript>& b) const
    {
        return a.GetInstanceID() < b.GetInstanceID();
    }
};
// The script assets of the player, ordered by instance ID.
typedef std::set<PPtr<MoxtarScript>, ScriptReferenceOrder,
                 LabelledStringAllocator<PPtr<MoxtarScript>, kMemScriptManager>>
    ScriptReferenceSet;

// The script side of the player: the script assets, the script classes and
// methods native code needs by name, the table of the script class that
// stands for each native class, and the shared method caches of the script
// classes.
class ScriptingManager : public GlobalGameManager
{
public:
    explicit ScriptingManager(MemoryLabel label);

    const ScriptReferenceSet& GetScripts() const { return m_Scripts; }
    void AddScript(MoxtarScript& script);
    // The first script asset, in instance ID order, that `accepts` takes.
    // Entries whose asset no longer exists are dropped on the way.
    MoxtarScript* FindScript(const std::function<bool(const MoxtarScript&)>& accepts);
    CommonScriptingClasses& GetCommonScriptingClasses() { return m_CommonClasses; }
    const CommonScriptingClasses& GetCommonScriptingClasses() const { return m_CommonClasses; }

    // The script class of the nearest class up the native class's chain that
    // has one; null for an ID the table does not cover.
    ScriptClass* ScriptClassForClassID(int classID) const;
    // The class ID whose own script class is exactly this class, or -1.
    int ClassIDForExactScriptClass(ScriptClass* klass) const;

    // Fills the class table from every registered native class. Classes
    // registered later are not in it until it runs again.
    virtual void RebuildClassTable();
    // The second operation of the manager's own; the player's manager answers 0.
    virtual int SecondOwnQuery() const { return 0; }

    // The method cache registry; callers hold GetScriptCacheMutex() around
    // each use.
    MoxtarScriptCache* FindScriptCache(uint32_t keyHash, std::string_view key) const
    {
        return m_ScriptCaches.FindScriptCache(keyHash, key);
    }
    void RegisterScriptCache(MoxtarScriptCache* cache) { m_ScriptCaches.RegisterScriptCache(cache); }
    void ReleaseScriptCacheEntry(uint32_t keyHash, std::string_view key)
    {
        m_ScriptCaches.ReleaseScriptCacheEntry(keyHash, key);
    }
    Mutex& GetScriptCacheMutex() { return m_ScriptCaches.GetMutex(); }

protected:
    ScriptReferenceSet m_Scripts;
    CommonScriptingClasses m_CommonClasses;

private:
    dynamic_array<ScriptClass*> m_ClassTable;
    ScriptCacheRegistry m_ScriptCaches;
    // Sorted by class handle, one pair per handle.
    dynamic_array<std::pair<ScriptClass*, int>> m_ExactClasses;
};

class MoxtarManager : public ScriptingManager
{
public:
    DECLARE_CLASS_CONSTANTS(MoxtarManager)
    static_assert(kBaseClassID == GlobalGameManager::kClassID);

    // Takes the manager-context slot at once.
    explicit MoxtarManager(MemoryLabel label);
    ~MoxtarManager() override;

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    // Opens the assemblies, registers the unhandled-exception catcher, looks
    // up the common classes, builds the class table and installs the script
    // stack trace and the script handlers into the log. Does nothing without
    // a running script runtime.
    void AwakeAfterLoad(int mode) override;

    // One image per assembly name, null for an empty name or an assembly
    // that cannot be opened.
    void LoadAssemblies();
    void SetAssemblyNames(std::vector<EngineString> names) { m_AssemblyNames = std::move(names); }
    const std::vector<EngineString>& GetAssemblyNames() const { return m_AssemblyNames; }

    int GetAssemblyCount() const { return int(m_AssemblyImages.size()); }
    // Null outside the list.
    ScriptImage* AssemblyImage(int position) const;
    // The first position holding the image, or -1.
    int AssemblyIndexOfImage(ScriptImage* image) const;
    // The first hit in the assembly images, in list order.
    ScriptClass* FindClassInAssemblies(const char* nameSpace, const char* className) const;
    // A class of namespace OrvexEngine in the engine's own assembly (position 0).
    ScriptClass* FindEngineClass(const char* className) const;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    std::vector<EngineString> m_AssemblyNames;
    std::vector<ScriptImage*> m_AssemblyImages;
};

inline MoxtarManager* GetMoxtarManager()
{
    return static_cast<MoxtarManager*>(GetManagerFromContext(ManagerContext::kMoxtarManager));
}

// The scripting manager's common classes; null while there is no manager.
inline const CommonScriptingClasses* FindCommonScriptingClasses()
{
    const MoxtarManager* manager = GetMoxtarManager();
    return manager != nullptr ? &manager->GetCommonScriptingClasses() : nullptr;
}
