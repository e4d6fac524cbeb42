#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

// One sorting layer: its name and the ID renderers keep (0 is "Default").
struct SortingLayerEntry
{
    EngineString name;
    uint32_t uniqueID = 0;

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(uniqueID, "uniqueID");
        transfer.Align();
    }
};

// The names of tags, of the 32 layers and of the sorting layers, whose order
// decides the drawing order of renderers and canvases.
class TagManager : public GlobalGameManager
{
public:
    DECLARE_CLASS_CONSTANTS(TagManager)

    static constexpr int kLayerCount = 32;
    static constexpr int kFirstUserLayer = 8;
    static constexpr uint32_t kFirstUserTag = 20000;
    static constexpr uint32_t kLastUserTag = 30000;

    explicit TagManager(MemoryLabel label) : GlobalGameManager(label) {}

    DECLARE_OBJECT_SERIALIZE()

    int GetClassID() const override { return kClassID; }
    // The built-in tags, layers and the "Default" sorting layer.
    void Reset() override;
    bool ExcludeFromReferenceTracing() const override { return true; }

    // A name or number already registered keeps its first mapping (logged).
    void RegisterTag(unsigned tag, const EngineString& name);
    void RegisterLayer(unsigned index, const EngineString& name);

    // An empty name for indexes of 32 and above (reported).
    const EngineString& LayerToName(unsigned index) const;
    // -1 when no layer has the name.
    int NameToLayer(const EngineString& name) const;
    // -1 when no tag has the name.
    int StringToTag(const EngineString& name) const;
    // Empty when the tag has no name.
    const EngineString& TagToString(unsigned tag) const;

    // Position relative to "Default"; 0 for an unknown ID.
    int GetSortingLayerValueFromUniqueID(unsigned uniqueID) const;
    bool IsValidSortingLayerUniqueID(unsigned uniqueID) const;
    const std::vector<SortingLayerEntry>& GetSortingLayers() const { return m_SortingLayers; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        GlobalGameManager::Serialize(transfer);
        transfer.SetVersion(2);
        if constexpr (TransferFunction::IsReading())
            ReadFields(transfer);
        else
            WriteFields(transfer);
    }

private:
    static constexpr uint32_t kVectorMetaFlags = 0x800;

    template<class TransferFunction>
    void WriteFields(TransferFunction& transfer)
    {
        std::vector<EngineString> tags = UserTagNames();
        transfer.Transfer(tags, "tags", kVectorMetaFlags);
        std::vector<EngineString> layers(m_LayerNames, m_LayerNames + kLayerCount);
        transfer.Transfer(layers, "layers", kVectorMetaFlags);
        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    }

    template<class TransferFunction>
    void ReadFields(TransferFunction& transfer)
    {
        Reset();
        std::vector<EngineString> tags;
        transfer.Transfer(tags, "tags", kVectorMetaFlags);
        RegisterUserTags(tags);
        if constexpr (requires { transfer.IsStoredVersionAtMost(1); })
        {
            if (transfer.IsStoredVersionAtMost(1))
                ReadSeparateLayerFields(transfer);
            else
                ReadLayerList(transfer);
        }
        else
            ReadLayerList(transfer);
        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
        EnsureDefaultSortingLayer();
    }

    template<class TransferFunction>
    void ReadLayerList(TransferFunction& transfer)
    {
        std::vector<EngineString> layers(m_LayerNames, m_LayerNames + kLayerCount);
        transfer.Transfer(layers, "layers", kVectorMetaFlags);
        RegisterUserLayers(layers);
    }

    // The first layout: one string field per layer.
    template<class TransferFunction>
    void ReadSeparateLayerFields(TransferFunction& transfer)
    {
        for (int index = 0; index < kLayerCount; ++index)
        {
            char name[64];
            snprintf(name, sizeof(name), index < kFirstUserLayer ? "Builtin Layer %d" : "User Layer %d", index);
            EngineString layer;
            if (transfer.TransferIfStored(layer, name) && index >= kFirstUserLayer)
                RegisterLayer(unsigned(index), layer);
        }
    }

    std::vector<EngineString> UserTagNames() const;
    void RegisterUserTags(const std::vector<EngineString>& names);
    // Entries 8 to 31; the built-in layers always keep their names.
    void RegisterUserLayers(const std::vector<EngineString>& names);
    // Puts {"Default", 0} in front when no entry has ID 0, and finds its position.
    void EnsureDefaultSortingLayer();

    std::map<EngineString, uint32_t> m_StringToTag;
    std::map<uint32_t, EngineString> m_TagToString;
    std::map<EngineString, int32_t> m_StringToLayer;
    EngineString m_LayerNames[kLayerCount];
    std::vector<SortingLayerEntry> m_SortingLayers;
    int32_t m_DefaultSortingLayer = 0;
};

// The manager in the context's tag-manager slot, or null.
TagManager* GetTagManager();
