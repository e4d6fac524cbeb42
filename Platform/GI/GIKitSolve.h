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

// Lights the system's input points from the lights, then, when its input
// was marked changed or some point's lighting moved by more than the
// temporal coherence threshold (in 1/255 steps) since its last solve, solves
// its outputs: each texel shows its point's light from the lights, from the
// sky and, times the bounce scale, from one bounce off the system's other
// points, all times the indirect output scale. True when it solved.
bool UpdateSystem(CpuSystem& system, const SolveInputs& inputs);
// The same for the probe set's L1 coefficients, whose bounce comes off the
// points of every system; a set is solved again also when any system was.
bool UpdateProbeSet(ProbeSet& probeSet, const SolveInputs& inputs, const std::vector<CpuSystem*>& systems,
                    bool systemsSolved);
} // namespace GIKit
