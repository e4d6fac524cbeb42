/*
 * Keeps the two-way tables between names and numbers for tags and layers, plus an ordered list of
 * sorting layers. Reset empties the tables and registers the built-in names; the user tags and
 * layers are then added through the same RegisterTag and RegisterLayer. An existing entry is not
 * overwritten, so replacing a set of names needs a Reset first. Failed lookups give -1 for a
 * number and a shared empty string for a name.
 */
#include "Runtime/Core/Objects/TagManager.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>

namespace
{
struct BuiltinName
{
    unsigned number;
    const char* name;
};

// In registration order.
constexpr BuiltinName kBuiltinTags[] = {{0, "Untagged"},   {1, "Respawn"},        {2, "Finish"}, {3, "EditorOnly"},
                                        {5, "MainCamera"}, {7, "GameController"}, {6, "Player"}};
constexpr BuiltinName kBuiltinLayers[] = {
    {0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"}};

const EngineString& EmptyName()
{
    // Callers receive a reference, so the empty name must outlive the call.
    static const EngineString empty;
    return empty;
}
} // namespace

void TagManager::Reset()
{
    m_StringToTag.clear();
    m_TagToString.clear();
    m_StringToLayer.clear();
    for (EngineString& name : m_LayerNames)
        name.clear();
    m_SortingLayers.clear();
    m_SortingLayers.push_back({"Default", 0});
    m_DefaultSortingLayer = 0;
    for (const BuiltinName& tag : kBuiltinTags)
        RegisterTag(tag.number, tag.name);
    for (const BuiltinName& layer : kBuiltinLayers)
        RegisterLayer(layer.number, layer.name);
}

void TagManager::RegisterTag(unsigned tag, const EngineString& name)
{
    // The two tables are filled independently and the first entry wins in each. After Reset,
    // registering tag 8 as "Player" logs this message and StringToTag("Player") stays 6, yet
    // TagToString(8) returns "Player".
    if (!m_StringToTag.emplace(name, tag).second && !name.empty())
    {
        const EngineString message = "Default GameObject Tag: " + name + " already registered";
        ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
    }
    if (!m_TagToString.emplace(tag, name).second)
    {
        const EngineString message = "Default GameObject Tag for name: " + name + " already registered";
        ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
    }
}

void TagManager::RegisterLayer(unsigned index, const EngineString& name)
{
    if (index >= unsigned(kLayerCount))
        return;
    if (!m_StringToLayer.emplace(name, int32_t(index)).second && !name.empty())
    {
        const EngineString message = "Default GameObject BitMask: " + name + " already registered";
        ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
    }
    // The name table was already updated above. Registering "Menu" for layer 5 after Reset makes
    // NameToLayer("Menu") return 5, while the slot keeps "UI".
    if (!m_LayerNames[index].empty())
    {
        const EngineString message = "Default GameObject BitMask for name: " + name + " already registered";
        ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
        return;
    }
    m_LayerNames[index] = name;
}

const EngineString& TagManager::LayerToName(unsigned index) const
{
    if (index < unsigned(kLayerCount))
        return m_LayerNames[index];
    ErrorString("Layer index out of bounds");
    return EmptyName();
}

int TagManager::NameToLayer(const EngineString& name) const
{
    const auto found = m_StringToLayer.find(name);
    return found != m_StringToLayer.end() ? found->second : -1;
}

int TagManager::StringToTag(const EngineString& name) const
{
    const auto found = m_StringToTag.find(name);
    return found != m_StringToTag.end() ? int(found->second) : -1;
}

const EngineString& TagManager::TagToString(unsigned tag) const
{
    const auto found = m_TagToString.find(tag);
    return found != m_TagToString.end() ? found->second : EmptyName();
}

int TagManager::GetSortingLayerValueFromUniqueID(unsigned uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        // The value is the distance from the default layer, so layers listed before it are
        // negative. With IDs 7, 0, 9 the default index is 1, giving 7 the value -1 and 9 the value
        // 1. An unknown ID gets 0, like the default layer.
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return int(i) - m_DefaultSortingLayer;
    }
    return 0;
}

bool TagManager::IsValidSortingLayerUniqueID(unsigned uniqueID) const
{
    return uniqueID == 0 ||
           std::any_of(m_SortingLayers.begin(), m_SortingLayers.end(),
                       [uniqueID](const SortingLayerEntry& entry) { return entry.uniqueID == uniqueID; });
}

std::vector<EngineString> TagManager::UserTagNames() const
{
    std::vector<EngineString> names;
    // The range walk relies on the map being ordered by tag number, so names come out in ascending
    // order.
    for (auto it = m_TagToString.lower_bound(kFirstUserTag); it != m_TagToString.end() && it->first <= kLastUserTag;
         ++it)
        names.push_back(it->second);
    return names;
}

void TagManager::RegisterUserTags(const std::vector<EngineString>& names)
{
    uint32_t tag = kFirstUserTag;
    for (const EngineString& name : names)
    {
        // An empty name uses up no number: "A", "", "B" take the first two user tags, so positions
        // in the list are not tag offsets.
        if (!name.empty())
            RegisterTag(tag++, name);
    }
}

void TagManager::RegisterUserLayers(const std::vector<EngineString>& names)
{
    // The writer always stores 32 names; a shorter list names what it holds.
    const size_t count = std::min(names.size(), size_t(kLayerCount));
    // Here the position is the layer number, so gaps are kept, and entries below the first user
    // layer are skipped.
    for (size_t index = kFirstUserLayer; index < count; ++index)
        RegisterLayer(unsigned(index), names[index]);
}

void TagManager::EnsureDefaultSortingLayer()
{
    const auto isDefault = [](const SortingLayerEntry& entry) { return entry.uniqueID == 0; };
    auto found = std::find_if(m_SortingLayers.begin(), m_SortingLayers.end(), isDefault);
    // A missing default goes to the front and shifts the rest up: IDs 5 and 9 become 0, 5, 9, with
    // values 0, 1, 2. The index must be recomputed whenever the list changes, because sorting
    // values are measured from it.
    if (found == m_SortingLayers.end())
        found = m_SortingLayers.insert(m_SortingLayers.begin(), {"Default", 0});
    m_DefaultSortingLayer = int32_t(found - m_SortingLayers.begin());
}

TagManager* GetTagManager()
{
    return static_cast<TagManager*>(GetManagerFromContext(ManagerContext::kTagManager));
}

IMPLEMENT_OBJECT_SERIALIZE(TagManager)
