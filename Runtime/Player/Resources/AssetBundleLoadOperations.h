#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Objects/ConstantString.h"
#include "Runtime/Core/Scripting/ScriptingBridgeTypes.h"
#include "Runtime/Player/Loading/LoadOperation.h"

#include <string_view>
#include <vector>

class AssetBundle;

// Reads the bundle object of a bundle's serialized file on the loading
// thread; on the main thread the bundle joins the registry, recording the
// file's name as its source. The assets stay in the file until they are loaded.
class AssetBundleLoadFromFileOperation final : public LoadOperation
{
public:
    explicit AssetBundleLoadFromFileOperation(std::string_view path);

    void Perform() override;
    void IntegrateMainThread() override;

    // Once done: the registered bundle; null when the file held none or a
    // bundle of the same name is loaded already.
    AssetBundle* GetAssetBundle() const;

    // Whether the loaded bundle is to be checked for compatibility; scripts
    // can switch it off through their request.
    bool GetCompatibilityChecksEnabled() const { return m_CompatibilityChecksEnabled; }
    void DisableCompatibilityChecks() { m_CompatibilityChecksEnabled = false; }

private:
    EngineString m_Path;
    InstanceID m_BundleID = 0;
    bool m_Registered = false;
    bool m_CompatibilityChecksEnabled = true;
};

// Loads assets of a bundle by name and script type: the loading thread reads
// the assets with what they preload, in load order; the main thread keeps
// those of the requested type, as the synchronous loads do.
class AssetBundleLoadAssetOperation final : public LoadOperation
{
public:
    // An empty name with sub-assets asks for every asset of the bundle.
    AssetBundleLoadAssetOperation(const AssetBundle& bundle, std::string_view name, ScriptingClassPtr type,
                                  bool withSubAssets);

    void Perform() override;
    void IntegrateMainThread() override;

    // Once done: the first asset, or null.
    Object* GetAsset() const;
    // Once done: every asset loaded, in container order.
    std::vector<Object*> GetAllAssets() const;

private:
    InstanceID m_BundleID;
    EngineString m_Name;
    ScriptingClassPtr m_Type;
    bool m_WithSubAssets;
    std::vector<ConstantString> m_Dependencies;
    std::vector<InstanceID> m_Assets;
};
