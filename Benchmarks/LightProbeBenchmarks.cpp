// 10,000 light probe interpolations along a path through a grid of 12 x 12 x
// 12 probes (7,986 cells): the cell walk that starts from the previous
// position's cell, against finding each cell by scanning every tetrahedron
// and blending the same way.
#include "BenchmarkRatios.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/Tests/LightProbeGrid.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Interpolates probes at the same precomputed positions in two ways and sums the first coefficient
// of each result. One benchmark passes a cell hint from position to position, while the other
// tests cells in order until one contains the point. Both share a grid and path built once on
// first use, outside the timed loops. The order of the positions matters, because the hint only
// helps when neighbours in the list are close together.
const int kGridSize = 12;
const int kPathLength = 10000;

struct ProbePath
{
    ProbePath()
    {
        BuildLightProbeGrid(*probes, kGridSize);
        // A slow spiral through the inside of the grid.
        const float centre = float(kGridSize - 1) / 2;
        // With 12 probes per side the centre is 5.5 and the radius 4.4, so x and y stay within 1.1
        // to 9.9 while z climbs from 0.5 to just under 10.5. Each step turns 0.004 radians, about
        // 0.018 units along the circle.
        for (int i = 0; i < kPathLength; ++i)
        {
            const float t = float(i) / kPathLength;
            const float angle = t * 40.0f;
            positions.push_back(Vector3f(centre + std::cos(angle) * centre * 0.8f,
                                         centre + std::sin(angle) * centre * 0.8f, 0.5f + t * (kGridSize - 2)));
        }
    }

    ScopedObject<LightProbes> probes;
    std::vector<Vector3f> positions;
};

ProbePath& GetPath()
{
    static ProbePath path;
    return path;
}

void HintedWalk(benchmark::State& state)
{
    ProbePath& path = GetPath();
    for (auto _ : state)
    {
        // Reset for each pass, so every pass starts without a known cell. It is declared outside
        // the inner loop so that it carries over between positions.
        int hint = -1;
        float sum = 0;
        for (const Vector3f& position : path.positions)
        {
            float weights[4];
            float hullParameter = 0;
            SphericalHarmonicsL2 result;
            path.probes->GetInterpolatedLightProbe(position, hint, weights, hullParameter, result, 1.0f);
            sum += result.sh[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPathLength);
}

void ScanEveryTetrahedron(benchmark::State& state)
{
    ProbePath& path = GetPath();
    const LightProbeData& data = path.probes->GetData();
    const dynamic_array<Tetrahedron>& cells = data.m_Tetrahedralization.m_Tetrahedra;
    for (auto _ : state)
    {
        float sum = 0;
        for (const Vector3f& position : path.positions)
        {
            for (const Tetrahedron& cell : cells)
            {
                // The cell's matrix works on offsets from its fourth corner, and its three rows
                // give the weights of the first three corners.
                const Vector3f d = position - data.m_Positions[size_t(cell.indices[3])];
                float weights[4];
                for (int row = 0; row < 3; ++row)
                    weights[row] =
                        cell.matrix.Get(row, 0) * d.x + cell.matrix.Get(row, 1) * d.y + cell.matrix.Get(row, 2) * d.z;
                // The four weights sum to 1, so first weights of 0.2, 0.3 and 0.4 leave 0.1. A
                // negative weight means the point lies outside the cell.
                weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
                if (weights[0] < 0 || weights[1] < 0 || weights[2] < 0 || weights[3] < 0)
                    continue;
                SphericalHarmonicsL2 result;
                for (int i = 0; i < 4; ++i)
                    result.AddWeighted(path.probes->GetBakedCoefficients()[size_t(cell.indices[i])], weights[i]);
                sum += result.sh[0];
                // The first match wins, so a point on a face shared by two cells is counted once.
                break;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPathLength);
}
} // namespace

int main(int argc, char** argv)
{
    // Has to run before the benchmarks, whose first call to GetPath creates the probes object.
    StartTestEnvironment({});
    benchmark::RegisterBenchmark("ScanEveryTetrahedron", ScanEveryTetrahedron)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("HintedWalk", HintedWalk)->Unit(benchmark::kMillisecond);
    return RunBenchmarksWithRatios(argc, argv,
                                   "10,000 light probe interpolations along a path, time relative to scanning every "
                                   "tetrahedron",
                                   {{"HintedWalk", "ScanEveryTetrahedron"}});
}
