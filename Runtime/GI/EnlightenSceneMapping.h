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

// What a removal leaves to shift: indices at or past firstIndex move by
// shift (minus the removed count). (0xFFFFFFFF, 0) shifts nothing.
struct IndexShift
{
    static constexpr uint32_t kNothingFollows = 0xFFFFFFFF;

    uint32_t firstIndex = kNothingFollows;
    int32_t shift = 0;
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

    // Lookups answer null, -1, false or the zero hash for what is absent,
    // and for a record whose stored index points past its table.
    const EnlightenRendererInformation* FindRendererInformation(InstanceID renderer) const;
    // The first renderer record of system i.
    const EnlightenRendererInformation* GetRendererInformationOfSystem(int systemIndex) const;
    uint32_t GetRendererCountOfSystem(int systemIndex) const;
    Hash128 GetInputSystemHashOfRenderer(InstanceID renderer) const;
    // Element i is system i's radiosity hash.
    void GetRadiositySystemHashes(dynamic_array<Hash128>& hashes) const;
    // The first system with that input system hash.
    int FindSystemIndex(const Hash128& inputSystemHash) const;
    const EnlightenSystemInformation* FindSystem(const Hash128& inputSystemHash) const;
    const EnlightenSystemAtlasInformation* GetAtlasOfSystem(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* FindAtlas(const Hash128& inputSystemHash) const;
    // The first terrain whose first system's first renderer is the terrain;
    // the counts are written when asked for.
    bool GetTerrainChunksOfRenderer(InstanceID terrain, int& firstSystemId, int* chunksInX = nullptr,
                                    int* chunksInY = nullptr) const;
    bool GetTerrainChunkCounts(const Hash128& inputSystemHash, int& chunksInX, int& chunksInY) const;
    // The chunk's part of the terrain's UV space: (1 / x count, 1 / y count,
    // column / x count, row / y count). The output stays when nothing matches.
    bool GetTerrainChunkScaleOffset(InstanceID terrain, const Hash128& inputSystemHash, Vector4f& scaleOffset) const;
    // The record's scale-offset, mapped through the renderer's own realtime
    // scale-offset when the renderer transforms its UVs itself (null when not).
    static Vector4f ComputeDynamicLightmapST(const Vector4f* rendererOwnScaleOffset,
                                             const EnlightenRendererInformation& record);
    // The first range of that scene, or -1.
    int FindSceneRange(int sceneHandle) const;

    // The whole mapping becomes one scene's (no range without systems).
    void ResetSceneRanges(int sceneHandle);
    // Appends another scene's mapping behind this one's as a new range, its
    // indices moved to the combined tables. A mapping without systems adds
    // nothing; one that points past its own records is refused (reported).
    void AppendSceneMapping(int sceneHandle, const EnlightenSceneMapping& other);
    // Cuts range k's systems, renderers, atlases and terrains out; answers
    // how the atlas indices after them move.
    IndexShift RemoveSceneRange(int rangeIndex);
    const dynamic_array<SceneRange>& GetSceneRanges() const { return m_SceneRanges; }

    const dynamic_array<EnlightenRendererInformation>& GetRenderers() const { return m_Renderers; }
    dynamic_array<EnlightenRendererInformation>& GetRenderers() { return m_Renderers; }
    const dynamic_array<EnlightenSystemInformation>& GetSystems() const { return m_Systems; }
    dynamic_array<EnlightenSystemInformation>& GetSystems() { return m_Systems; }
    const dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() const { return m_SystemAtlases; }
    dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() { return m_SystemAtlases; }
    const dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() const { return m_TerrainChunks; }
    dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() { return m_TerrainChunks; }

    // Every stored index names a record of this mapping's own arrays, and its
    // systems' renderer and atlas runs go forwards, so that its one scene can
    // be cut out again.
    bool HasValidIndices() const;

private:
    void ValidateAfterRead();

    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<SceneRange> m_SceneRanges;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    // (renderer, record index), keys strictly increasing.
    std::vector<std::pair<InstanceID, int32_t>> m_RendererMap;
};
