/*
 * Stores an asset bundle's table of contents and answers lookups in it. The container maps a path
 * to an asset and to a slice, start and length, of one shared preload table. Serialize moves both
 * between the object and a file and empties slices that do not fit the table. GetPathRange then
 * goes from a name to container entries, GetPreloadRange from an entry to its slice, and
 * AppendPreloadForAsset from an instance ID to the slices of its entries.
 */
#include "Runtime/Player/Resources/AssetBundle.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Player/Resources/AssetBundleManager.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <string>
#include <type_traits>

namespace
{
constexpr int kFirstLayoutVersion = 1;

// The sum is taken in 64 bits, since two large 32-bit values could overflow and pass as negative.
// With a table of 5, start 3 and length 2 fit, while start 3 and length 3 end at 6 and do not. An
// empty slice at start 5 still fits.
bool LiesInside(const AssetBundle::AssetInfo& info, size_t tableSize)
{
    return info.preloadIndex >= 0 && info.preloadSize >= 0 &&
           int64_t(info.preloadIndex) + int64_t(info.preloadSize) <= int64_t(tableSize);
}
} // namespace

AssetBundle::AssetBundle(MemoryLabel label) : NamedObject(label), m_PreloadTable(label)
{
    SetHideFlags(kHideFlags);
}

void AssetBundle::CleanupBeforeDelete()
{
    // Asks only for an existing manager, so deleting a bundle does not create one.
    if (AssetBundleManager* manager = GetAssetBundleManagerIfCreated())
        manager->UnregisterBundle(*this);
    NamedObject::CleanupBeforeDelete();
}

template<class TransferFunction>
void AssetBundle::Serialize(TransferFunction& transfer)
{
    NamedObject::Serialize(transfer);
    transfer.SetVersion(3);
    // A new bundle starts at 1, but one being read starts at 0, and keeps it when the first layout
    // returns before the field is transferred.
    if constexpr (TransferFunction::IsReading())
        m_RuntimeCompatibility = 0;
    if constexpr (std::is_same_v<TransferFunction, TypeTreeMatchingReader>)
    {
        if (transfer.IsStoredVersion(kFirstLayoutVersion))
        {
            // The early return also skips the range check below, which is harmless because
            // ReadFirstLayout gives its entries empty ranges.
            ReadFirstLayout(transfer);
            return;
        }
    }
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_MainAsset, "m_MainAsset");
    transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
    TransferNames(transfer);
    transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
    transfer.Align();

    // A range outside the table would index past it; such an asset loads
    // without preloading anything.
    if constexpr (TransferFunction::IsReading())
    {
        bool rejected = false;
        for (auto& [path, info] : m_Container)
        {
            if (!LiesInside(info, m_PreloadTable.size()))
            {
                info.preloadIndex = 0;
                info.preloadSize = 0;
                rejected = true;
            }
        }
        if (rejected)
            ErrorString((std::string("The asset bundle '") + GetName() +
                         "' has preload ranges outside its preload table; those assets preload nothing.")
                            .c_str());
    }
}

IMPLEMENT_OBJECT_SERIALIZE(AssetBundle)

template<class TransferFunction>
void AssetBundle::TransferNames(TransferFunction& transfer)
{
    // The names travel through temporary strings: filled from the members before a write, and
    // copied back into them after a read.
    EngineString name = m_AssetBundleName.c_str();
    transfer.Transfer(name, "m_AssetBundleName");
    std::vector<EngineString> dependencies;
    if constexpr (!TransferFunction::IsReading())
    {
        for (const ConstantString& dependency : m_Dependencies)
            dependencies.emplace_back(dependency.c_str());
    }
    transfer.Transfer(dependencies, "m_Dependencies");
    if constexpr (TransferFunction::IsReading())
    {
        SetAssetBundleName(name.c_str());
        m_Dependencies.assign(dependencies.size(), ConstantString());
        for (size_t i = 0; i < dependencies.size(); ++i)
            m_Dependencies[i].Assign(dependencies[i].c_str(), kMemString);
    }
}

void AssetBundle::ReadFirstLayout(TypeTreeMatchingReader& transfer)
{
    std::multimap<EngineString, PPtr<Object>> assets;
    if (transfer.TransferIfStored(assets, "m_Container"))
    {
        m_Container.clear();
        // The source map is already in key order, so each entry belongs at the end, and assets
        // sharing a key keep their order.
        for (auto& [path, asset] : assets)
            m_Container.emplace_hint(m_Container.end(), path, AssetInfo{0, 0, asset});
    }
    PPtr<Object> mainAsset;
    if (transfer.TransferIfStored(mainAsset, "m_MainAsset"))
        m_MainAsset = AssetInfo{0, 0, mainAsset};
}

void AssetBundle::SetAssetBundleName(const char* name)
{
    m_AssetBundleName.Assign(name, kMemString);
}

void AssetBundle::SetDependencies(const std::vector<std::string_view>& names)
{
    m_Dependencies.assign(names.size(), ConstantString());
    // A string_view need not end in a null character, so each name is copied into a string before
    // c_str() is taken.
    for (size_t i = 0; i < names.size(); ++i)
        m_Dependencies[i].Assign(std::string(names[i]).c_str(), kMemString);
}

AssetBundle::Range AssetBundle::GetPathRange(std::string_view name) const
{
    EngineString query(name);
    for (char& c : query)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        else if (c == '\\')
            c = '/';
    }
    // A bare name is swapped for a full key: "Hero" becomes "hero", matches "assets/hero.prefab"
    // and takes that key, so equal_range returns all entries under it. Without a match the range
    // is empty. A name with a slash skips this search and must equal a key in full, extension
    // included.
    if (query.find('/') == EngineString::npos)
    {
        const bool hasExtension = !GetPathNameExtension(query).empty();
        for (const auto& [key, info] : m_Container)
        {
            const std::string candidate = hasExtension ? std::string(key) : DeletePathNameExtension(key);
            if (std::string_view(GetLastPathNameComponent(candidate)) == std::string_view(query))
            {
                query = key;
                break;
            }
        }
    }
    return m_Container.equal_range(query);
}

std::span<const PPtr<Object>> AssetBundle::GetPreloadRange(const AssetInfo& info) const
{
    // Checked again here because entries added through AddAsset, and the main asset, do not pass
    // the check in Serialize.
    if (!LiesInside(info, m_PreloadTable.size()))
        return {};
    return std::span<const PPtr<Object>>(m_PreloadTable).subspan(size_t(info.preloadIndex), size_t(info.preloadSize));
}

// Scans the whole container, as one asset may be listed under several paths. Objects shared by
// their ranges are then appended more than once, and an entry with an empty range still counts as
// found.
bool AssetBundle::AppendPreloadForAsset(InstanceID instanceID, std::vector<InstanceID>& list) const
{
    bool found = false;
    for (const auto& [key, info] : m_Container)
    {
        if (info.asset.GetInstanceID() != instanceID)
            continue;
        found = true;
        for (const PPtr<Object>& entry : GetPreloadRange(info))
            list.push_back(entry.GetInstanceID());
    }
    return found;
}
