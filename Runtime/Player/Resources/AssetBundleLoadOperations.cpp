/*
 * Runs the two asynchronous bundle loads, each split between Perform, which gathers instance IDs,
 * and IntegrateMainThread, which turns the loaded objects into a result. The file load finds the
 * bundle object in a serialized file, enters it in the AssetBundleManager and then makes the files
 * beside it reachable. The asset load collects IDs from a bundle's container, has the manager
 * expand and sort them, and afterwards picks the matching assets through the bundle's own
 * synchronous calls. Both keep instance IDs rather than pointers between the steps, so an object
 * destroyed in the meantime is looked up again and not dereferenced.
 */
#include "Runtime/Player/Resources/AssetBundleLoadOperations.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Player/Resources/AssetBundle.h"
#include "Runtime/Player/Resources/AssetBundleManager.h"
#include "Runtime/Player/Web/ArchiveMembers.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

#include <string>

namespace
{
// A bundle's files are its own file and those beside it that carry its name
// with an extension of their own (its resource data): each becomes reachable
// under the archive root of the bundle's file name.
void RegisterBundleFiles(const std::string& path)
{
    const std::string absolute = GetFileSystem().ToAbsolutePath(path.c_str());
    const std::string fileName = GetLastPathNameComponent(absolute);
    const std::string root = GetArchiveRootPath(fileName);
    FileEntryInfoList listing;
    if (!GetFileSystem().Enumerate(ParentPathName(absolute).c_str(), listing, false, kEnumerateSkipDirectories))
        return;
    for (const FileEntryInfo& file : listing)
    {
        const std::string name = GetLastPathNameComponent(file.path);
        // For a bundle file "chars", "chars" and "chars.extra" pass, while "chars2" fails on the
        // character after the prefix. The index is in range, because a name that starts with
        // fileName without being equal to it is longer.
        if (name == fileName || (name.starts_with(fileName) && name[fileName.size()] == '.'))
            RegisterArchiveMember(AppendPathName(root, name), file.path);
    }
}

// The class ID is compared before the static_cast, so an ID that now belongs to an object of
// another class gives null instead of a wrongly typed pointer.
AssetBundle* FindLiveBundle(InstanceID instanceID)
{
    Object* object = FindLiveObject(instanceID);
    return object != nullptr && object->GetClassID() == AssetBundle::kClassID ? static_cast<AssetBundle*>(object)
                                                                              : nullptr;
}
} // namespace

AssetBundleLoadFromFileOperation::AssetBundleLoadFromFileOperation(std::string_view path)
    : LoadOperation(dynamic_array<InstanceID>(kMemSerialization)), m_Path(path)
{
}

void AssetBundleLoadFromFileOperation::Perform()
{
    PersistentManager& manager = *GetPersistentManager();
    // One lock spans both the listing and the ID lookup, so the local identifiers are turned into
    // instance IDs against the same state of the manager they were listed from.
    manager.Lock();
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    dynamic_array<int> classIDs(kMemTempAlloc);
    manager.ListFileObjects(m_Path.c_str(), localIDs, classIDs);
    for (size_t i = 0; i < classIDs.size(); ++i)
    {
        // localIDs and classIDs run in parallel. The search stops at the first bundle object;
        // without one, m_BundleID stays 0 and the error is left to IntegrateMainThread.
        if (classIDs[i] == AssetBundle::kClassID)
        {
            m_BundleID = manager.InstanceIDFromPathAndLocalID(m_Path.c_str(), localIDs[i]);
            m_InstanceIDs.push_back(m_BundleID);
            break;
        }
    }
    manager.Unlock();
    LoadOperation::Perform();
}

void AssetBundleLoadFromFileOperation::IntegrateMainThread()
{
    LoadOperation::IntegrateMainThread();
    AssetBundle* bundle = FindLiveBundle(m_BundleID);
    if (bundle == nullptr)
    {
        const std::string error = GetPersistentManager()->LoadErrorMessage(m_Path.c_str());
        ErrorString(error.empty() ? ("The file '" + std::string(m_Path) + "' holds no asset bundle.").c_str()
                                  : error.c_str());
        return;
    }
    // This test has to come before RegisterBundle, which would refuse the bundle because of its
    // own entry. The failure branch below would then delete an object that the registry still
    // points to.
    AssetBundleManager& manager = GetAssetBundleManager();
    // The same file read twice gives the same, already registered object.
    if (manager.FindBundle(bundle->GetAssetBundleName()) == bundle)
    {
        ErrorString(("The asset bundle '" + std::string(m_Path) + "' is loaded already.").c_str());
        return;
    }
    // The file name, whose archive root its files are registered under below.
    bundle->SetSourceName(GetLastPathNameComponent(GetFileSystem().ToAbsolutePath(m_Path.c_str())));
    // The source name is set before this call because GetStreamedScenePath can read it as soon as
    // the bundle is registered, and returns an empty path while it is empty.
    m_Registered = manager.RegisterBundle(*bundle);
    if (!m_Registered)
    {
        // The name belongs to a different bundle object here, so this newly read one is dropped.
        // Returning now also keeps its files from being registered under an archive root.
        DeleteObject(bundle);
        return;
    }
    RegisterBundleFiles(m_Path.c_str());
}

AssetBundle* AssetBundleLoadFromFileOperation::GetAssetBundle() const
{
    // m_Registered is also false when the file's bundle was loaded already, so that request yields
    // null even though the bundle is live.
    return m_Registered ? FindLiveBundle(m_BundleID) : nullptr;
}

AssetBundleLoadAssetOperation::AssetBundleLoadAssetOperation(const AssetBundle& bundle, std::string_view name,
                                                             ScriptingClassPtr type, bool withSubAssets)
    : LoadOperation(dynamic_array<InstanceID>(kMemSerialization)), m_BundleID(bundle.GetInstanceID()), m_Name(name),
      m_Type(type), m_WithSubAssets(withSubAssets), m_Dependencies(bundle.GetDependencies())
{
    const AssetBundle::Container& container = bundle.GetContainer();
    // Only an empty name together with withSubAssets selects the whole container; an empty name
    // alone goes through GetPathRange like any other.
    const AssetBundle::Range range = withSubAssets && name.empty()
                                         ? AssetBundle::Range(container.begin(), container.end())
                                         : bundle.GetPathRange(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        // Preload entries go in ahead of their asset: an asset 7 that preloads 3 and 4 adds 3, 4,
        // 7. Entries shared by several assets are added again for each one.
        for (const PPtr<Object>& entry : bundle.GetPreloadRange(it->second))
            m_InstanceIDs.push_back(entry.GetInstanceID());
        m_InstanceIDs.push_back(it->second.asset.GetInstanceID());
    }
}

void AssetBundleLoadAssetOperation::Perform()
{
    std::vector<InstanceID> ordered(m_InstanceIDs.begin(), m_InstanceIDs.end());
    // Passing false keeps objects of all classes, not just scripts. The result replaces
    // m_InstanceIDs before the base class performs the load, so that the load sees the expanded,
    // sorted list.
    GetAssetBundleManager().CollectPreloadDependencies(m_Dependencies, ordered, false);
    m_InstanceIDs.assign(ordered.begin(), ordered.end());
    LoadOperation::Perform();
}

// Everything is live by now: the synchronous load only tests the types.
void AssetBundleLoadAssetOperation::IntegrateMainThread()
{
    LoadOperation::IntegrateMainThread();
    AssetBundle* bundle = FindLiveBundle(m_BundleID);
    // A bundle destroyed while the load ran leaves m_Assets empty, without an error: GetAsset then
    // returns null and GetAllAssets an empty vector.
    if (bundle == nullptr)
        return;
    std::vector<Object*> assets;
    if (m_WithSubAssets)
        assets = bundle->LoadAssetWithSubAssets(m_Name, m_Type);
    else if (Object* asset = bundle->LoadAsset(m_Name, m_Type))
        assets.push_back(asset);
    for (Object* asset : assets)
        m_Assets.push_back(asset->GetInstanceID());
}

Object* AssetBundleLoadAssetOperation::GetAsset() const
{
    return m_Assets.empty() ? nullptr : PPtrToObject(m_Assets.front());
}

std::vector<Object*> AssetBundleLoadAssetOperation::GetAllAssets() const
{
    std::vector<Object*> assets;
    for (InstanceID instanceID : m_Assets)
    {
        // IDs that no longer resolve to an object are left out, so the result can be shorter than
        // m_Assets.
        if (Object* asset = PPtrToObject(instanceID))
            assets.push_back(asset);
    }
    return assets;
}
