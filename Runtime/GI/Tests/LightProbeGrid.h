/*
 * Builds a regular light probe set whose right answers are easy to compute, for tests that walk
 * from cell to cell. The probes are laid out first, then each unit cube gets its cells with their
 * weight matrices, and a last pass links the cells through shared faces, which needs all of them
 * in place. The probe set must be empty on entry, as indices are counted from zero.
 */
#pragma once

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/GI/LightProbes.h"

#include <algorithm>
#include <array>
#include <map>

// Fills a light probe set with probes on a size x size x size grid of unit
// spacing, each cube split into six tetrahedra along its main diagonal, so
// that neighbouring cubes share their faces. Faces on the hull have no
// neighbour (-1). Probe i's coefficients are all i.
inline void BuildLightProbeGrid(LightProbes& probes, int size)
{
    LightProbeData& data = probes.GetData();
    // x runs fastest, matching the push order below: at size 5, (1, 2, 3) is probe (3 * 5 + 2) * 5
    // + 1 = 86.
    auto probeIndex = [size](int x, int y, int z) { return (z * size + y) * size + x; };
    for (int z = 0; z < size; ++z)
    {
        for (int y = 0; y < size; ++y)
        {
            for (int x = 0; x < size; ++x)
            {
                data.m_Positions.push_back(Vector3f(float(x), float(y), float(z)));
                // One ray per probe keeps the tables equally long. The grid has no outer cells, so
                // the rays carry no direction.
                data.m_Tetrahedralization.m_HullRays.push_back(Vector3f());
                SphericalHarmonicsL2 coefficients;
                std::fill(std::begin(coefficients.sh), std::end(coefficients.sh), float(probeIndex(x, y, z)));
                probes.GetBakedCoefficients().push_back(coefficients);
            }
        }
    }
    static const int kAxisOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    dynamic_array<Tetrahedron>& cells = data.m_Tetrahedralization.m_Tetrahedra;
    for (int z = 0; z + 1 < size; ++z)
    {
        for (int y = 0; y + 1 < size; ++y)
        {
            for (int x = 0; x + 1 < size; ++x)
            {
                for (const auto& order : kAxisOrders)
                {
                    Tetrahedron cell;
                    int corner[3] = {x, y, z};
                    cell.indices[0] = probeIndex(corner[0], corner[1], corner[2]);
                    for (int i = 0; i < 3; ++i)
                    {
                        // Steps along one axis at a time from the cube's low corner to its high
                        // one: the order 1, 0, 2 visits (0,0,0), (0,1,0), (1,1,0) and (1,1,1).
                        ++corner[order[i]];
                        cell.indices[i + 1] = probeIndex(corner[0], corner[1], corner[2]);
                    }
                    // The columns are the first three corners relative to the last, so the inverse
                    // turns a position minus that last corner into three weights. The fourth
                    // weight is 1 minus their sum.
                    Matrix3x3f toWeights;
                    const Vector3f last = data.m_Positions[size_t(cell.indices[3])];
                    for (int i = 0; i < 3; ++i)
                        toWeights.SetColumn(i, data.m_Positions[size_t(cell.indices[i])] - last);
                    toWeights.Invert();
                    for (int row = 0; row < 3; ++row)
                    {
                        for (int column = 0; column < 3; ++column)
                            cell.matrix.Get(row, column) = toWeights.Get(row, column);
                    }
                    cells.push_back(cell);
                }
            }
        }
    }
    // Each face, by its sorted corners, joins the cells that share it.
    auto faceOf = [](const Tetrahedron& cell, int opposite) {
        std::array<int32_t, 3> face;
        for (int i = 0, n = 0; i < 4; ++i)
        {
            if (i != opposite)
                face[size_t(n++)] = cell.indices[i];
        }
        // Two cells may list the corners of their shared face in different orders; sorting gives
        // both the same key.
        std::sort(face.begin(), face.end());
        return face;
    };
    std::map<std::array<int32_t, 3>, std::pair<int32_t, int32_t>> faces;
    for (size_t c = 0; c < cells.size(); ++c)
    {
        for (int opposite = 0; opposite < 4; ++opposite)
        {
            const std::array<int32_t, 3> face = faceOf(cells[c], opposite);
            // The first cell to show a face stores itself with -1 as its partner, and the second
            // one replaces that -1. A hull face is met only once and keeps it.
            auto [entry, added] = faces.try_emplace(face, int32_t(c), -1);
            if (!added)
                entry->second.second = int32_t(c);
        }
    }
    for (size_t c = 0; c < cells.size(); ++c)
    {
        for (int opposite = 0; opposite < 4; ++opposite)
        {
            const std::array<int32_t, 3> face = faceOf(cells[c], opposite);
            const auto& [first, second] = faces[face];
            // The pair holds both sides of the face, so each cell takes the one that is not
            // itself, stored under the corner opposite the face.
            cells[c].neighbors[opposite] = first == int32_t(c) ? second : first;
        }
    }
}
