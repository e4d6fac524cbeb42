#pragma once

#include "Platform/GI/GIKitInput.h"
#include "Platform/GI/GIKitObjects.h"

#include <cstdint>
#include <map>
#include <vector>

namespace GIKit
{
class CpuSystem;
class ProbeSet;
struct WorkerProperties;

// A light as the kit keeps it: the record, its options and, for lights that
// brought one, a copy of its falloff table.
struct LightInput
{
    InputLight light;
    LightOptions options;
    LightFalloffTable falloff;
    bool hasFalloff = false;
};

// Light of one colour arriving at a point from one direction (unit length,
// towards where the light comes from).
struct IncidentLight
{
    float direction[3] = {};
    float color[3] = {};
};

// Sky lighting as the kit keeps it: the values copied from the caller and
// each texel as the light it sends from its direction over its solid angle,
// so that a sky of one colour lights a surface with that colour.
struct EnvironmentInput
{
    int resolution = 0;
    std::vector<float> values;
    std::vector<IncidentLight> texels;
};
// The texels of 6 faces of resolution x resolution values (r, g, b, 1 each).
std::vector<IncidentLight> MakeEnvironmentTexels(int resolution, const std::vector<float>& values);

// The light that reaches the position from the light; false when none does
// (disabled, beyond its range, outside its cone, a type the kit does not
// know).
bool GetLightArrival(const LightInput& light, const float (&position)[3], IncidentLight& arrival);

// What an update solves from: the worker's lights, sky lightings and
// properties.
struct SolveInputs
{
    const std::map<Guid, LightInput>& lights;
    const std::map<Guid, EnvironmentInput>& environments;
    const WorkerProperties& properties;
};

// A point exchanges bounced light with the points of the grid cells around
// its own (the 3 x 3 x 3 cells centred on it), so that the bounce costs
// about the same per point in a system of any size. The cells are cubes
// sized so that the occupied ones hold about kBounceCellPoints points; at
// most kBounceCellSenders points of a cell send, each for its share of the
// cell. Each point sends its light on in equal shares to the points of the
// cells around its own. A system of up to kAllPairsBouncePoints points is
// one cell and bounces between all its points.
constexpr int kAllPairsBouncePoints = 65;
constexpr int kBounceCellPoints = 4;
constexpr int kBounceCellSenders = 8;
// Points, or probes, in one piece of a step.
constexpr size_t kPointsPerPiece = 256;

// Builds the system's bounce grid; run once its points are known.
void BuildBounceGrid(CpuSystem& system);

// One update of the systems, then of the probe sets, in steps run one after
// the other; each step is split into pieces of points that threads run in
// parallel and in any order, each piece writing only its own points, so that
// the same inputs give the same bytes on any number of threads.
//
// A system's input points are lit from the lights again only when its input
// was marked changed or the lights changed since it was last lit. When its
// input was marked changed or some point's lighting moved by more than the
// temporal coherence threshold (in 1/255 steps) since its last solve, its
// outputs are solved: each texel shows its point's light from the lights,
// from the sky and, times the bounce scale, from one bounce off the points
// of the cells around it, all times the indirect output scale. A probe set's
// L1 coefficients are solved the same way from the lights, the sky and the
// points of each system's cells around the probe, and also whenever a
// system was.
class SolvePass
{
public:
    static constexpr int kStepCount = 6;

    // lightsVersion changes whenever the lights do.
    SolvePass(const std::vector<CpuSystem*>& systems, const std::vector<ProbeSet*>& probeSets,
              const SolveInputs& inputs, uint64_t lightsVersion, bool updateSystems, bool updateProbeSets);
    ~SolvePass();
    SolvePass(const SolvePass&) = delete;
    SolvePass& operator=(const SolvePass&) = delete;

    // On one thread, after every piece of the step before: the number of
    // pieces of the step.
    size_t BeginStep(int step);
    void RunPiece(int step, size_t piece);
    // On one thread after the last step: marks what was solved.
    void Finish();

private:
    struct SystemWork;
    struct ProbeSetWork;
    struct Piece
    {
        size_t object = 0;
        size_t begin = 0;
        size_t end = 0;
    };
    void AddPieces(size_t object, size_t count);

    const std::vector<CpuSystem*>& m_Systems;
    const SolveInputs& m_Inputs;
    uint64_t m_LightsVersion;
    bool m_SystemsSolved = false;
    std::vector<SystemWork> m_SystemWork;
    std::vector<ProbeSetWork> m_ProbeSetWork;
    std::vector<Piece> m_Pieces;
};
} // namespace GIKit
