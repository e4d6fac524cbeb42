#pragma once

#include "Runtime/Core/Objects/ConstantString.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Player/Resources/AssetBundle.h"
#include "Runtime/Player/Web/ArchiveMembers.h"

#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The loaded asset bundles: by bundle name, and by the names of the scenes
// that streamed-scene bundles carry. Loaders register a bundle once it is
// read; a bundle leaves the registry when it is destroyed. Lookups may run on
// the loading thread, hence the lock.
class AssetBundleManager
{
public:
    // False, with an error, when a bundle of that name is registered already.
    bool RegisterBundle(AssetBundle& bundle);
    void UnregisterBundle(AssetBundle& bundle);

    // The registered bundle of exactly that name, or null.
    AssetBundle* FindBundle(const char* name);

    // Rewrites the IDs a load must bring in into load order: the objects that
    // the named bundles preload with them are added (when names are given,
    // each ID once), non-scripts are dropped when scriptsOnly, and the rest
    // are sorted scripts first, then by file and identifier within the file.
    void CollectPreloadDependencies(std::span<const ConstantString> dependencyNames, std::vector<InstanceID>& list,
                                    bool scriptsOnly);

    // The path of the scene's file inside the streamed-scene bundle that
    // carries it; empty when no registered bundle does.
    std::string GetStreamedScenePath(const std::string& sceneName);

private:
    struct BundleEntry
    {
        std::string name;
        AssetBundle* bundle;
    };

    AssetBundle* FindBundleLocked(const char* name) const;
    void CollectBundleDependencies(const std::vector<InstanceID>& ids, std::span<const ConstantString> names,
                                   std::set<InstanceID>& visited) const;

    Mutex m_Mutex;
    // Sorted by name in byte order.
    std::vector<BundleEntry> m_Bundles;
    std::map<std::string, AssetBundle*> m_Scenes;
};

// The one registry of the process; created by the start-up pass.
AssetBundleManager& GetAssetBundleManager();
// Null outside start-up .. clean-up.
AssetBundleManager* GetAssetBundleManagerIfCreated();
// For the player's registration: creates the registry at start-up and destroys it at clean-up.
void RegisterAssetBundleManagerStartup();
