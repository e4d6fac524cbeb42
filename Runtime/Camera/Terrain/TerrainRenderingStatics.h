#pragma once

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Shaders/FastPropertyName.h"

class MemoryPool;

// Shader properties the terrain, tree, grass and wind renderers set. Requested
// by RegisterTerrainRenderingStartup; the numbers are valid once start-up ran.
struct TerrainShaderProperties
{
    static constexpr int kLayerCount = 4;
    static constexpr int kTreeLightCount = 4;

    FastPropertyName mainTex, cutoff, maxDistanceSqr, cameraPosition, waveAndDistance, wavingTint, cameraRight,
        cameraUp, control, specColor, shininess, smoothness, specularTex, metallicTex;
    FastPropertyName splat[kLayerCount], normal[kLayerCount], specular[kLayerCount], metallic[kLayerCount],
        layerSmoothness[kLayerCount];
    FastPropertyName wind, windQuality;
    FastPropertyName treeLightDirections[kTreeLightCount], treeLightColors[kTreeLightCount];
};

const TerrainShaderProperties& GetTerrainShaderProperties();

// The cell and its eight neighbours on the terrain grid: rows z = 1, 0, -1,
// each from x = -1 to 1.
inline constexpr Vector3f kTerrainGridOffsets[9] = {
    {-1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f},   {1.0f, 0.0f, 1.0f},  {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f},
    {1.0f, 0.0f, 0.0f},  {-1.0f, 0.0f, -1.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, -1.0f},
};

// One entry of the renderers' shared table: an element count and its data.
struct TerrainSharedRecord
{
    int count;
    void* data;
};

constexpr int kTerrainSharedRecordCount = 16;
constexpr int kQuadTreeNodeRendererBlockSize = 328;

// Both exist between the start-up and clean-up passes, and are null otherwise.
MemoryPool* GetQuadTreeNodeRendererPool();
TerrainSharedRecord* GetTerrainSharedRecords();

// Requests the shader properties and registers the pool and the shared table
// with the start-up and clean-up registry; runs once, before the start-up pass.
void RegisterTerrainRenderingStartup();
