/*
 * Holds the process-wide state behind the terrain renderers: shader property handles, a memory
 * pool and a zeroed table of shared records. RegisterTerrainRenderingStartup requests the handles
 * at once but only registers the pool and the table, whose create callbacks run in the start-up
 * pass and whose destroy callbacks run in the clean-up pass. The getters return the globals as
 * they stand, so callers outside that span get null for the pool and the table.
 */
#include "Runtime/Camera/Terrain/TerrainRenderingStatics.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"

#include <cstring>

namespace
{
constexpr int kQuadTreeNodeRendererBubbleSize = 16 * 1024;

// The texts must outlive start-up, which resolves the early requests.
constexpr const char* kSplatNames[] = {"_Splat0", "_Splat1", "_Splat2", "_Splat3"};
constexpr const char* kNormalNames[] = {"_Normal0", "_Normal1", "_Normal2", "_Normal3"};
constexpr const char* kSpecularNames[] = {"_Specular0", "_Specular1", "_Specular2", "_Specular3"};
constexpr const char* kMetallicNames[] = {"_Metallic0", "_Metallic1", "_Metallic2", "_Metallic3"};
constexpr const char* kSmoothnessNames[] = {"_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3"};
constexpr const char* kTreeLightDirectionNames[] = {"_TerrainTreeLightDirections0", "_TerrainTreeLightDirections1",
                                                    "_TerrainTreeLightDirections2", "_TerrainTreeLightDirections3"};
constexpr const char* kTreeLightColorNames[] = {"_TerrainTreeLightColors0", "_TerrainTreeLightColors1",
                                                "_TerrainTreeLightColors2", "_TerrainTreeLightColors3"};

// N is deduced from both arrays, so a name table whose length differs from its handle array fails
// to compile.
template<int N>
void InitAll(FastPropertyName (&properties)[N], const char* const (&names)[N])
{
    for (int i = 0; i < N; ++i)
        properties[i].Init(names[i]);
}

// Requests made before start-up remember the holder's address: p must be the
// static object itself, never a copy.
void RequestProperties(TerrainShaderProperties& p)
{
    p.mainTex.Init("_MainTex");
    p.cutoff.Init("_Cutoff");
    p.maxDistanceSqr.Init("_maxDistanceSqr");
    p.cameraPosition.Init("_CameraPosition");
    p.waveAndDistance.Init("_WaveAndDistance");
    p.wavingTint.Init("_WavingTint");
    p.cameraRight.Init("_CameraRight");
    p.cameraUp.Init("_CameraUp");
    p.control.Init("_Control");
    p.specColor.Init("_SpecColor");
    p.shininess.Init("_Shininess");
    p.smoothness.Init("_Smoothness");
    p.specularTex.Init("_SpecularTex");
    p.metallicTex.Init("_MetallicTex");
    InitAll(p.splat, kSplatNames);
    InitAll(p.normal, kNormalNames);
    InitAll(p.specular, kSpecularNames);
    InitAll(p.metallic, kMetallicNames);
    InitAll(p.layerSmoothness, kSmoothnessNames);
    p.wind.Init("_Wind");
    p.windQuality.Init("_WindQuality");
    InitAll(p.treeLightDirections, kTreeLightDirectionNames);
    InitAll(p.treeLightColors, kTreeLightColorNames);
}

// constinit rules out a run-time initialiser, which could otherwise run after the requests and
// wipe the handles they had set.
constinit TerrainShaderProperties gProperties{};

MemoryPool* gQuadTreeNodeRendererPool = nullptr;
TerrainSharedRecord* gSharedRecords = nullptr;

void CreateQuadTreeNodeRendererPool(void*)
{
    gQuadTreeNodeRendererPool =
        new MemoryPool(false, "QuadTreeNodeRenderer", kQuadTreeNodeRendererBlockSize, kQuadTreeNodeRendererBubbleSize);
}

void DestroyQuadTreeNodeRendererPool(void*)
{
    delete gQuadTreeNodeRendererPool;
    // Cleared so that the getter reports null after clean-up instead of a dangling pointer.
    gQuadTreeNodeRendererPool = nullptr;
}

void CreateSharedRecords(void*)
{
    const size_t size = sizeof(TerrainSharedRecord) * kTerrainSharedRecordCount;
    gSharedRecords =
        static_cast<TerrainSharedRecord*>(AllocateWithLabel(size, alignof(TerrainSharedRecord), kMemDefault));
    // The allocation is raw memory and no constructor runs, so this is what gives each record a
    // count of 0 and null data.
    std::memset(gSharedRecords, 0, size);
}

void FreeSharedRecords(void*)
{
    // Frees the table alone, under the label it was allocated with; the records' data pointers are
    // not followed, so whatever they refer to needs its own owner.
    FreeWithLabel(gSharedRecords, kMemDefault);
    gSharedRecords = nullptr;
}
} // namespace

const TerrainShaderProperties& GetTerrainShaderProperties()
{
    return gProperties;
}

MemoryPool* GetQuadTreeNodeRendererPool()
{
    return gQuadTreeNodeRendererPool;
}

TerrainSharedRecord* GetTerrainSharedRecords()
{
    return gSharedRecords;
}

void RegisterTerrainRenderingStartup()
{
    RequestProperties(gProperties);
    RegisterStartupCleanupCallbacks(&CreateQuadTreeNodeRendererPool, &DestroyQuadTreeNodeRendererPool, 0, nullptr);
    RegisterStartupCleanupCallbacks(&CreateSharedRecords, &FreeSharedRecords, 0, nullptr);
}
