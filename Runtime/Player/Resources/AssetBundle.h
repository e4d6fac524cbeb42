#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/ConstantString.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Scripting/ScriptingBridgeTypes.h"

#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

// The object at the heart of an asset bundle: the assets it offers by path,
// for each the range of objects to load with it, its main asset and the
// names of the bundles it depends on.
class AssetBundle : public NamedObject
{
public:
    DECLARE_CLASS_CONSTANTS(AssetBundle)

    struct AssetInfo
    {
        int32_t preloadIndex = 0;
        int32_t preloadSize = 0;
        PPtr<Object> asset;

        static const char* GetTypeString() { return "AssetInfo"; }
        template<class TransferFunction>
        void Serialize(TransferFunction& transfer)
        {
            transfer.Transfer(preloadIndex, "preloadIndex");
            transfer.Transfer(preloadSize, "preloadSize");
            transfer.Transfer(asset, "asset");
        }
    };
    // Keys in byte order; an asset and its sub-assets share one key and keep
    // the order they were read in.
    typedef std::multimap<EngineString, AssetInfo> Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;

    static constexpr int kHideFlags = 61;

    explicit AssetBundle(MemoryLabel label);

    DECLARE_OBJECT_SERIALIZE()
    // Leaves the bundle registry.
    void CleanupBeforeDelete() override;
    bool ExcludeFromReferenceTracing() const override { return true; }
    int GetClassID() const override { return kClassID; }

    // The entries the name selects: it is lowered and its back slashes become
    // slashes; a bare file name stands for the first key in key order whose
    // last component matches it (without extension when the name has none).
    Range GetPathRange(std::string_view name) const;
    const Container& GetContainer() const { return m_Container; }
    // The preload table entries of an asset; empty when the stored range does
    // not lie inside the table.
    std::span<const PPtr<Object>> GetPreloadRange(const AssetInfo& info) const;
    // Appends the preload ranges of every entry whose asset is instanceID, in
    // key order; true when there was such an entry.
    bool AppendPreloadForAsset(InstanceID instanceID, std::vector<InstanceID>& list) const;

    // Loads the objects of the asset's preload range in load order.
    void PreloadAssetInfo(const AssetInfo& info, bool scriptsOnly) const;
    // The first asset under the name whose script class is type or derives
    // from it, loaded with its preload range; null when there is none.
    Object* LoadAsset(std::string_view name, ScriptingClassPtr type) const;
    // Every such asset under the name (of the whole bundle when the name is
    // empty), each loaded with its preload range, in container order.
    std::vector<Object*> LoadAssetWithSubAssets(std::string_view name, ScriptingClassPtr type) const;

    const char* GetAssetBundleName() const { return m_AssetBundleName.c_str(); }
    const std::vector<ConstantString>& GetDependencies() const { return m_Dependencies; }
    const AssetInfo& GetMainAsset() const { return m_MainAsset; }
    uint32_t GetRuntimeCompatibility() const { return m_RuntimeCompatibility; }
    bool IsStreamedSceneAssetBundle() const { return m_IsStreamedSceneAssetBundle; }
    // The name of the file the bundle was read from, when its loader records one.
    const EngineString& GetSourceName() const { return m_SourceName; }

    // For building bundles and for their loaders.
    void SetAssetBundleName(const char* name);
    void SetDependencies(const std::vector<std::string_view>& names);
    void SetPreloadTable(const std::vector<PPtr<Object>>& table) { m_PreloadTable.assign(table.begin(), table.end()); }
    void AddAsset(std::string_view path, const AssetInfo& info) { m_Container.emplace(EngineString(path), info); }
    void SetMainAsset(const AssetInfo& info) { m_MainAsset = info; }
    void SetIsStreamedSceneAssetBundle(bool streamed) { m_IsStreamedSceneAssetBundle = streamed; }
    void SetSourceName(std::string_view name) { m_SourceName = EngineString(name); }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    template<class TransferFunction>
    void TransferNames(TransferFunction& transfer);
    // Bundles stored in the first layout: assets without preload ranges.
    void ReadFirstLayout(TypeTreeMatchingReader& transfer);
    std::vector<Object*> LoadMatchingAssets(Range range, ScriptingClassPtr type, bool firstOnly) const;

    uint32_t m_RuntimeCompatibility = 1;
    AssetInfo m_MainAsset;
    dynamic_array<PPtr<Object>> m_PreloadTable;
    Container m_Container;
    EngineString m_SourceName;
    ConstantString m_AssetBundleName;
    std::vector<ConstantString> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle = false;
};
