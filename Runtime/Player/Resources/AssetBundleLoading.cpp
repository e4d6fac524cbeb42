/*
 * Loads assets of a bundle synchronously. The public calls choose a range of container entries and
 * hand it to LoadMatchingAssets, which loads each asset, compares its script class with the
 * requested one and brings in the remaining preloads only for a match.
 */
#include "Runtime/Core/Scripting/ScriptingBridge.h"
#include "Runtime/Player/Resources/AssetBundle.h"
#include "Runtime/Player/Resources/AssetBundleManager.h"

void AssetBundle::PreloadAssetInfo(const AssetInfo& info, bool scriptsOnly) const
{
    std::vector<InstanceID> list;
    for (const PPtr<Object>& entry : GetPreloadRange(info))
        list.push_back(entry.GetInstanceID());
    // The entry's own asset is not in the list, only what it preloads; the manager adds what other
    // bundles contribute and puts the IDs into load order.
    GetAssetBundleManager().CollectPreloadDependencies(m_Dependencies, list, scriptsOnly);
    for (InstanceID instanceID : list)
        PPtrToObject(instanceID);
}

Object* AssetBundle::LoadAsset(std::string_view name, ScriptingClassPtr type) const
{
    std::vector<Object*> found = LoadMatchingAssets(GetPathRange(name), type, true);
    return found.empty() ? nullptr : found.front();
}

std::vector<Object*> AssetBundle::LoadAssetWithSubAssets(std::string_view name, ScriptingClassPtr type) const
{
    // An empty name means every entry here, whereas LoadAsset passes it to GetPathRange.
    const Range range = name.empty() ? Range(m_Container.begin(), m_Container.end()) : GetPathRange(name);
    return LoadMatchingAssets(range, type, false);
}

// The scripts of an entry's range are loaded before its asset, so that the
// asset's script type can be known; the rest only for an asset of the type.
std::vector<Object*> AssetBundle::LoadMatchingAssets(Range range, ScriptingClassPtr type, bool firstOnly) const
{
    ScriptingBridge& bridge = GetScriptingBridge();
    std::vector<Object*> result;
    for (auto it = range.first; it != range.second; ++it)
    {
        const AssetInfo& info = it->second;
        PreloadAssetInfo(info, true);
        Object* asset = PPtrToObject(info.asset.GetInstanceID());
        if (asset == nullptr)
            continue;
        ScriptingObjectPtr scriptObject = bridge.GetOrCreateScriptObject(asset);
        if (scriptObject == nullptr)
            continue;
        ScriptingClassPtr assetClass = bridge.ScriptObjectClass(scriptObject);
        // The class itself or a subclass of it is accepted. A rejected asset has been loaded by
        // now, but its non-script preloads have not.
        if (assetClass != type && !bridge.ScriptClassIsSubclassOf(assetClass, type))
            continue;
        PreloadAssetInfo(info, false);
        result.push_back(asset);
        if (firstOnly)
            break;
    }
    return result;
}
