// Reads the input manager, a scene's render and lightmap settings and its
// light probes from arbitrary bytes with the native and the byte-swapped
// binary readers, over blocks of a size the input chooses; the lightmap list
// may come from a resource image at a count and offset the input gives. The
// GI mapping and the probes then answer their lookups, and the probes are
// walked from every kind of hint.
#include "Fuzz/BlockReaderFuzzSupport.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
ResourceImageSlots gImageSlots = {};

// The mapping's lookups by what its own records name, then its scene
// ranges: appended to itself and cut out again.
void RunMappingLookups(EnlightenSceneMapping& mapping)
{
    for (int i = -1; i <= int(mapping.GetSystems().size()); ++i)
        mapping.GetRendererInformationOfSystem(i);
    for (const EnlightenRendererInformation& renderer : mapping.GetRenderers())
    {
        const InstanceID id = renderer.renderer.GetInstanceID();
        const Hash128 hash = mapping.GetInputSystemHashOfRenderer(id);
        Vector4f scaleOffset;
        mapping.GetTerrainChunkScaleOffset(id, hash, scaleOffset);
        int first = 0;
        int x = 0;
        int y = 0;
        mapping.GetTerrainChunksOfRenderer(id, first, &x, &y);
        mapping.GetTerrainChunkCounts(hash, x, y);
        mapping.FindAtlas(hash);
    }
    mapping.ResetSceneRanges(1);
    const EnlightenSceneMapping copy = mapping;
    mapping.AppendSceneMapping(2, copy);
    mapping.AppendSceneMapping(3, copy);
    for (int handle : {2, 1, 3})
    {
        const int range = mapping.FindSceneRange(handle);
        if (range >= 0)
            mapping.RemoveSceneRange(range);
    }
}

// Walks to every probe from hints before, inside and past the cells, and
// beyond the hull.
void RunProbeLookups(LightProbes& probes)
{
    probes.BuildProbeSetLookup();
    for (const ProbeSetIndex& set : probes.GetData().m_ProbeSets)
        probes.FindProbeSetOffset(set.m_Hash);
    const int cellCount = int(probes.GetData().m_Tetrahedralization.m_Tetrahedra.size());
    const int probeCount = probes.GetData().GetProbeCount();
    std::vector<SphericalHarmonicsL1> realtime(size_t(std::min(probeCount, 4096)));
    probes.SetRealtimeProbeBuffer(realtime.data(), realtime.size());
    for (int probe = 0; probe < std::min(probeCount, 64); ++probe)
    {
        const Vector3f position = probes.GetData().m_Positions[size_t(probe)];
        for (int hint : {-1, probe % std::max(cellCount, 1), cellCount})
        {
            float weights[4];
            float hullParameter = 0;
            SphericalHarmonicsL2 result;
            probes.GetInterpolatedLightProbe(position, hint, weights, hullParameter, result, 1.0f);
            probes.GetInterpolatedLightProbe(position * 3.0f + Vector3f(1, -2, 5), hint, weights, hullParameter, result,
                                             0.5f);
            probes.GetSingleProbe(probe + hint, result, 1.0f);
        }
    }
    probes.SetRealtimeProbeBuffer(nullptr, 0);
}

template<class Reader, class T>
void Read(CacheReaderBase& cacher, size_t start, size_t size, bool activeImage)
{
    T object(kMemBaseObject);
    Reader reader(0, kMemBaseObject, cacher, start, size);
    reader.GetStream().SetResourceImages(gImageSlots);
    if (activeImage)
        reader.GetStream().SetActiveResourceImage(kResourceImageDefault);
    object.VirtualSerialize(reader);
    reader.End();
    // What the loaded settings compute from what was read.
    if constexpr (requires { object.RebuildLightmapTextureIDs(); })
    {
        object.RebuildLightmapTextureIDs();
        RunMappingLookups(object.GetEnlightenSceneMapping());
    }
    if constexpr (requires { object.BuildProbeSetLookup(); })
        RunProbeLookups(object);
    if constexpr (requires { object.UpdateAmbientProbe(); })
    {
        object.CheckConsistency();
        object.UpdateAmbientProbe();
    }
    if constexpr (requires { object.ProcessInput(0.0f); })
    {
        object.ProcessInput(0.02f);
        object.GetButtonDown("Fire1");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntimeWithResourceImage(gImageSlots);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::ReadBlocks(data, size, [](CacheReaderBase& cacher, const FuzzSupport::BlockReaderInput& input) {
        const size_t start = input.start;
        const size_t rangeSize = input.rangeSize;
        const bool imageForFirstArray = input.imageForFirstArray;
        Read<BinaryObjectReader, InputManager>(cacher, start, rangeSize, false);
        Read<SwappedBinaryObjectReader, InputManager>(cacher, start, rangeSize, false);
        Read<BinaryObjectReader, RenderSettings>(cacher, start, rangeSize, false);
        Read<SwappedBinaryObjectReader, RenderSettings>(cacher, start, rangeSize, false);
        Read<BinaryObjectReader, LightmapSettings>(cacher, start, rangeSize, imageForFirstArray);
        Read<SwappedBinaryObjectReader, LightmapSettings>(cacher, start, rangeSize, imageForFirstArray);
        Read<BinaryObjectReader, LightProbes>(cacher, start, rangeSize, imageForFirstArray);
        Read<SwappedBinaryObjectReader, LightProbes>(cacher, start, rangeSize, imageForFirstArray);
    });
    return 0;
}
