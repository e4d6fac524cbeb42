/*
 * Keeps the registry of loaded bundles and works out what a load has to read, and in which order.
 * Bundles sit in a vector sorted by name, searched by bisection, and the scenes of streamed-scene
 * bundles in a map beside it; one mutex guards both. For a load, the given IDs are expanded
 * through the named bundles under that mutex, then filtered and sorted by stored file position
 * after it is released. The registry holds plain pointers and does not own the bundles, so a
 * bundle must be unregistered before it is destroyed.
 */
#include "Runtime/Player/Resources/AssetBundleManager.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ClassList.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace
{
AssetBundleManager* gAssetBundleManager = nullptr;

void CreateAssetBundleManager(void*)
{
    gAssetBundleManager = new AssetBundleManager();
}

void DestroyAssetBundleManager(void*)
{
    delete gAssetBundleManager;
    gAssetBundleManager = nullptr;
}

// The order objects are read in: scripts first, then file by file in
// identifier order, which reads each file front to back.
struct PreloadSortKey
{
    InstanceID instanceID;
    int32_t fileIndex;
    int64_t localIdentifier;
    int32_t scriptRank;

    bool operator<(const PreloadSortKey& other) const
    {
        // A script in file 2 with identifier 50 has the key (-1, 2, 50) and precedes a texture in
        // file 1 with identifier 10, whose key is (0, 1, 10): the rank outweighs the position.
        return std::tie(scriptRank, fileIndex, localIdentifier) <
               std::tie(other.scriptRank, other.fileIndex, other.localIdentifier);
    }
};

int StoredClassID(InstanceID instanceID)
{
    PersistentManager* manager = GetPersistentManager();
    return manager != nullptr ? manager->GetStoredClassID(instanceID) : -1;
}

PreloadSortKey MakeSortKey(InstanceID instanceID, int classID)
{
    ObjectLocation location;
    PersistentManager* manager = GetPersistentManager();
    // An object without a known file location is not dropped; it sorts as if it were at identifier
    // 0 of file 0.
    if (manager == nullptr || !manager->LookupFileLocation(instanceID, location))
        location = ObjectLocation{0, 0};
    return {instanceID, location.m_FileIndex, location.m_LocalID, classID == ClassID::MoxtarScript ? -1 : 0};
}

// Insertion and lookup must share this order, or the binary searches over m_Bundles would miss
// entries.
bool NameLess(const std::string& a, const char* b)
{
    return strcmp(a.c_str(), b) < 0;
}
} // namespace

bool AssetBundleManager::RegisterBundle(AssetBundle& bundle)
{
    MutexLock lock(m_Mutex);
    const char* name = bundle.GetAssetBundleName();
    // One search serves both purposes: it finds an equal name if there is one, and otherwise the
    // place that keeps the vector sorted. With "a" and "c" registered, "b" lands on "c" and is
    // inserted before it.
    auto it = std::lower_bound(m_Bundles.begin(), m_Bundles.end(), name,
                               [](const BundleEntry& entry, const char* key) { return NameLess(entry.name, key); });
    if (it != m_Bundles.end() && it->name == name)
    {
        ErrorString((std::string("The asset bundle '") + name +
                     "' can't be loaded because another asset bundle with the same name is already loaded.")
                        .c_str());
        return false;
    }
    m_Bundles.insert(it, BundleEntry{name, &bundle});
    if (bundle.IsStreamedSceneAssetBundle())
    {
        // A streamed-scene bundle lists its scenes by path; scenes are loaded by name.
        for (const auto& [path, info] : bundle.GetContainer())
            m_Scenes.emplace(DeletePathNameExtension(GetLastPathNameComponent(path)), &bundle);
    }
    return true;
}

void AssetBundleManager::UnregisterBundle(AssetBundle& bundle)
{
    MutexLock lock(m_Mutex);
    // Entries are matched by address, not by name. Destroying a bundle that was refused for a
    // duplicate name therefore leaves the registered one in place.
    std::erase_if(m_Bundles, [&](const BundleEntry& entry) { return entry.bundle == &bundle; });
    std::erase_if(m_Scenes, [&](const auto& scene) { return scene.second == &bundle; });
}

AssetBundle* AssetBundleManager::FindBundle(const char* name)
{
    MutexLock lock(m_Mutex);
    return FindBundleLocked(name);
}

// The caller must hold m_Mutex. CollectBundleDependencies uses this form because it already runs
// under the lock.
AssetBundle* AssetBundleManager::FindBundleLocked(const char* name) const
{
    auto it = std::lower_bound(m_Bundles.begin(), m_Bundles.end(), name,
                               [](const BundleEntry& entry, const char* key) { return NameLess(entry.name, key); });
    return it != m_Bundles.end() && it->name == name ? it->bundle : nullptr;
}

void AssetBundleManager::CollectPreloadDependencies(std::span<const ConstantString> dependencyNames,
                                                    std::vector<InstanceID>& list, bool scriptsOnly)
{
    if (list.empty())
        return;
    std::vector<InstanceID> ids;
    if (dependencyNames.empty())
        ids = list;
    else
    {
        std::set<InstanceID> visited;
        {
            // Only the walk over the bundles needs the lock. The class and location lookups below
            // ask the PersistentManager and run without it.
            MutexLock lock(m_Mutex);
            CollectBundleDependencies(list, dependencyNames, visited);
        }
        ids.assign(visited.begin(), visited.end());
    }

    std::vector<PreloadSortKey> keys;
    keys.reserve(ids.size());
    for (InstanceID instanceID : ids)
    {
        const int classID = StoredClassID(instanceID);
        // Filtering comes after the expansion, so scripts that are reached only through non-script
        // objects are still found.
        if (scriptsOnly && classID != ClassID::MoxtarScript)
            continue;
        keys.push_back(MakeSortKey(instanceID, classID));
    }
    std::sort(keys.begin(), keys.end());
    list.clear();
    for (const PreloadSortKey& key : keys)
        list.push_back(key.instanceID);
}

// Depth first: each ID, when first seen, brings in what the first named
// bundle offering it preloads, expanded through that bundle's own
// dependencies. An explicit stack, because bundle files decide the depth.
void AssetBundleManager::CollectBundleDependencies(const std::vector<InstanceID>& ids,
                                                   std::span<const ConstantString> names,
                                                   std::set<InstanceID>& visited) const
{
    // One level of the walk: the IDs to visit, the bundles to search for them, and the position of
    // the next ID. The names are only a view, so the storage behind them must outlast the step.
    struct Step
    {
        std::vector<InstanceID> ids;
        std::span<const ConstantString> names;
        size_t next;
    };
    std::vector<Step> stack;
    stack.push_back({ids, names, 0});
    while (!stack.empty())
    {
        Step& step = stack.back();
        if (step.next == step.ids.size())
        {
            stack.pop_back();
            continue;
        }
        const InstanceID instanceID = step.ids[step.next++];
        // Marking an ID on first sight ends cycles between bundles. Say 7 is looked up in bundle
        // "a", which preloads 3 and 7 for it and depends on "b": 3 is then searched for in "b",
        // and the second 7 is skipped.
        if (!visited.insert(instanceID).second)
            continue;
        for (const ConstantString& name : step.names)
        {
            const AssetBundle* bundle = FindBundleLocked(name.c_str());
            std::vector<InstanceID> appended;
            if (bundle != nullptr && bundle->AppendPreloadForAsset(instanceID, appended))
            {
                // The push can move the stack's elements and leave step dangling, so the loop is
                // left at once and step is fetched anew on the next round.
                stack.push_back({std::move(appended), bundle->GetDependencies(), 0});
                break;
            }
        }
    }
}

std::string AssetBundleManager::GetStreamedScenePath(const std::string& sceneName)
{
    MutexLock lock(m_Mutex);
    auto it = m_Scenes.find(sceneName);
    if (it == m_Scenes.end() || it->second->GetSourceName().empty())
        return std::string();
    // For scene "Intro" in a bundle whose source name is "levels", this is "BuildPlayer-Intro"
    // under the archive root of "levels", the same root that the file load registers the bundle's
    // files under.
    return AppendPathName(GetArchiveRootPath(it->second->GetSourceName()), "BuildPlayer-" + sceneName);
}

AssetBundleManager& GetAssetBundleManager()
{
    // Valid only between start-up and clean-up; code that may run outside that span has to use
    // GetAssetBundleManagerIfCreated and test for null.
    return *gAssetBundleManager;
}

AssetBundleManager* GetAssetBundleManagerIfCreated()
{
    return gAssetBundleManager;
}

void RegisterAssetBundleManagerStartup()
{
    RegisterStartupCleanupCallbacks(&CreateAssetBundleManager, &DestroyAssetBundleManager, 0, nullptr);
}
