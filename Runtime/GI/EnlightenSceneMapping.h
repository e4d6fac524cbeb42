#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>
#include <utility>
#include <vector>

// Meta flag of the stored scale-offset node.
constexpr uint32_t kStoredScaleOffsetMetaFlag = 0x200000;

// A renderer that takes part in realtime GI.
struct EnlightenRendererInformation
{
    PPtr<Object> renderer;
    // Maps the renderer's realtime-lightmap UVs into its system's output rectangle.
    Vector4f dynamicLightmapSTInSystem;
    int32_t systemId = 0;
    Hash128 instanceHash;

    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
        transfer.Transfer(dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem", kStoredScaleOffsetMetaFlag);
        transfer.Transfer(systemId, "systemId");
        transfer.Transfer(instanceHash, "instanceHash");
    }
};

// One GI system: its run of renderers and its place in an atlas.
struct EnlightenSystemInformation
{
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;

    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(rendererIndex, "rendererIndex");
        transfer.Transfer(rendererSize, "rendererSize");
        transfer.Transfer(atlasIndex, "atlasIndex");
        transfer.Transfer(atlasOffsetX, "atlasOffsetX");
        transfer.Transfer(atlasOffsetY, "atlasOffsetY");
        transfer.Transfer(inputSystemHash, "inputSystemHash");
        transfer.Transfer(radiositySystemHash, "radiositySystemHash");
    }
};

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;

    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(atlasSize, "atlasSize");
        transfer.Transfer(atlasHash, "atlasHash");
        transfer.Transfer(firstSystemId, "firstSystemId");
    }
};

// A terrain split into numChunksInX x numChunksInY consecutive systems.
struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;

    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(firstSystemId, "firstSystemId");
        transfer.Transfer(numChunksInX, "numChunksInX");
        transfer.Transfer(numChunksInY, "numChunksInY");
    }
};

// Which run of a combined array came with which loaded scene.
struct SceneRange
{
    int32_t sceneHandle = 0;
    int32_t firstIndex = 0;
    int32_t count = 0;
};

// Ties the scene's renderers to the precomputed realtime-GI data: systems,
// their atlases and terrain chunks. Indices point into the combined arrays
// of all loaded scenes.
class EnlightenSceneMapping
{
public:
    static const char* GetTypeString() { return "EnlightenSceneMapping"; }
    // A reader drops a mapping whose indices point past its own tables
    // (reported), then rebuilds the renderer map.
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Renderers, "m_Renderers");
        transfer.Transfer(m_Systems, "m_Systems");
        transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
        transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
        if constexpr (TransferFunction::IsReading())
            ValidateAfterRead();
    }

    // A renderer listed twice maps to its first record.
    void RebuildRendererMap();
    // Null when the renderer has no record.
    const EnlightenRendererInformation* FindRendererInformation(InstanceID renderer) const;

    const dynamic_array<EnlightenRendererInformation>& GetRenderers() const { return m_Renderers; }
    dynamic_array<EnlightenRendererInformation>& GetRenderers() { return m_Renderers; }
    const dynamic_array<EnlightenSystemInformation>& GetSystems() const { return m_Systems; }
    dynamic_array<EnlightenSystemInformation>& GetSystems() { return m_Systems; }
    const dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() const { return m_SystemAtlases; }
    dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() { return m_SystemAtlases; }
    const dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() const { return m_TerrainChunks; }
    dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() { return m_TerrainChunks; }

private:
    bool HasValidIndices() const;
    void ValidateAfterRead();

    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<SceneRange> m_SceneRanges;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    // (renderer, record index), keys strictly increasing.
    std::vector<std::pair<InstanceID, int32_t>> m_RendererMap;
};
