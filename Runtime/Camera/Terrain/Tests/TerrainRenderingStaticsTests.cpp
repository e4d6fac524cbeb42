/*
 * Checks the terrain grid offsets and the life of the terrain statics. The second test registers,
 * runs the start-up pass and then the clean-up pass, looking at the handles, the pool and the
 * shared table after each step. That order matters: handles are unresolved and both getters null
 * before start-up, and both getters are null again after clean-up.
 */
#include "Runtime/Camera/Terrain/TerrainRenderingStatics.h"

#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "TestSupport/FreshProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// Pairs each handle with the name it should resolve to. The handles are copied, so a list made
// before start-up keeps its unresolved indices; the test calls this again afterwards to see the
// new ones.
std::vector<std::pair<FastPropertyName, std::string>> NamedProperties()
{
    const TerrainShaderProperties& p = GetTerrainShaderProperties();
    std::vector<std::pair<FastPropertyName, std::string>> named = {
        {p.mainTex, "_MainTex"},
        {p.cutoff, "_Cutoff"},
        {p.maxDistanceSqr, "_maxDistanceSqr"},
        {p.cameraPosition, "_CameraPosition"},
        {p.waveAndDistance, "_WaveAndDistance"},
        {p.wavingTint, "_WavingTint"},
        {p.cameraRight, "_CameraRight"},
        {p.cameraUp, "_CameraUp"},
        {p.control, "_Control"},
        {p.specColor, "_SpecColor"},
        {p.shininess, "_Shininess"},
        {p.smoothness, "_Smoothness"},
        {p.specularTex, "_SpecularTex"},
        {p.metallicTex, "_MetallicTex"},
        {p.wind, "_Wind"},
        {p.windQuality, "_WindQuality"},
    };
    // The tree light arrays are walked with the layer count too, which holds only while both
    // counts are 4.
    for (int i = 0; i < TerrainShaderProperties::kLayerCount; ++i)
    {
        const std::string digit = std::to_string(i);
        named.push_back({p.splat[i], "_Splat" + digit});
        named.push_back({p.normal[i], "_Normal" + digit});
        named.push_back({p.specular[i], "_Specular" + digit});
        named.push_back({p.metallic[i], "_Metallic" + digit});
        named.push_back({p.layerSmoothness[i], "_Smoothness" + digit});
        named.push_back({p.treeLightDirections[i], "_TerrainTreeLightDirections" + digit});
        named.push_back({p.treeLightColors[i], "_TerrainTreeLightColors" + digit});
    }
    return named;
}
} // namespace

TEST(TerrainRenderingStatics, GridOffsetsRunRowByRowFromPositiveZ)
{
    // The offset for (x, z) sits at index (1 - z) * 3 + x + 1: x = 1, z = 0 gives 5.
    const Vector3f expected[9] = {{-1, 0, 1}, {0, 0, 1},   {1, 0, 1},  {-1, 0, 0}, {0, 0, 0},
                                  {1, 0, 0},  {-1, 0, -1}, {0, 0, -1}, {1, 0, -1}};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(kTerrainGridOffsets[i], expected[i]) << i;
}

// The process-wide start-up pass runs each entry once, so one test walks the
// whole life, in a process of its own: requested before start-up, resolved
// and allocated by it, released by clean-up.
TEST(TerrainRenderingStatics, StartupResolvesHandlesAndCreatesWhatCleanupReleases)
{
    // True means that the body was handed to the other process, so this one must not touch the
    // start-up pass.
    if (RunTestInFreshProcess())
        return;
    RegisterTerrainRenderingStartup();
    for (const auto& [property, name] : NamedProperties())
        EXPECT_EQ(property.index, FastPropertyName::kNotInitialized) << name;
    EXPECT_EQ(GetQuadTreeNodeRendererPool(), nullptr);
    EXPECT_EQ(GetTerrainSharedRecords(), nullptr);

    RunStartupCallbacks();
    for (const auto& [property, name] : NamedProperties())
    {
        EXPECT_NE(property.index, FastPropertyName::kNotInitialized) << name;
        EXPECT_EQ(property.GetName(), name);
    }
    MemoryPool* pool = GetQuadTreeNodeRendererPool();
    ASSERT_NE(pool, nullptr);
    // The literal pins the size, so changing the constant alone makes this fail.
    EXPECT_EQ(pool->GetBlockSize(), 328);
    void* node = pool->Allocate();
    EXPECT_NE(node, nullptr);
    // The block goes back before clean-up deletes the pool.
    pool->Deallocate(node);
    TerrainSharedRecord* records = GetTerrainSharedRecords();
    ASSERT_NE(records, nullptr);
    for (int i = 0; i < kTerrainSharedRecordCount; ++i)
    {
        EXPECT_EQ(records[i].count, 0);
        EXPECT_EQ(records[i].data, nullptr);
    }

    RunCleanupCallbacks();
    EXPECT_EQ(GetQuadTreeNodeRendererPool(), nullptr);
    EXPECT_EQ(GetTerrainSharedRecords(), nullptr);
}
