/*
 * Fills meshes with values that follow from the vertex index, so tests can work out results by
 * hand, and reads a submesh's indices back for comparison.
 */
#pragma once

#include "Runtime/Mesh/Mesh.h"

#include <vector>

// A mesh of count positions (i, 2i, -i) and, when asked, colours (i, i, i, 255).
inline void FillMesh(Mesh& mesh, uint32_t count, bool colors = false)
{
    std::vector<Vector3f> positions;
    std::vector<ColorRGBA32> colorValues;
    for (uint32_t i = 0; i < count; ++i)
    {
        positions.push_back(Vector3f(float(i), float(2 * i), -float(i)));
        colorValues.push_back(ColorRGBA32(uint8_t(i), uint8_t(i), uint8_t(i), 255));
    }
    mesh.SetVertices(positions.data(), count);
    if (colors)
        mesh.SetColors32(colorValues.data(), count);
}

inline std::vector<uint32_t> Indices(const Mesh& mesh, uint32_t subMesh)
{
    // GetIndices fills an engine array in temporary memory; the returned vector is a separate copy
    // that outlives it.
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh.GetIndices(subMesh, indices);
    return std::vector<uint32_t>(indices.begin(), indices.end());
}
