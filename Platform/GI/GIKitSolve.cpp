/*
 * Computes the lighting of systems and probe sets on the CPU, in steps that are cut into pieces of
 * work. For systems, lights reach the input points, the sky is added, one bounce travels between
 * points, and the result is encoded into two texel images; probe sets then gather lights, sky and
 * the systems' bounced light into L1 coefficients. BeginStep lists a step's pieces, RunPiece does
 * one of them, and Finish closes the update. Steps share the per-object work records and the
 * objects' solve states, so a step may begin only when the pieces of the one before are done.
 * Objects whose lighting barely moved are skipped.
 */
#include "Platform/GI/GIKitSolve.h"

#include "Platform/GI/GIKitSystem.h"
#include "Platform/GI/GIKitUpdateManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace GIKit
{
namespace
{
constexpr float kPi = 3.14159265358979f;
// One step of an 8-bit output: the unit of the temporal coherence threshold.
constexpr float kCoherenceStep = 1.0f / 255.0f;

// Defaults to zero, which the code below also uses to mean no direction or no light.
struct Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

Vec3 Load(const float* v)
{
    return {v[0], v[1], v[2]};
}
Vec3 operator+(const Vec3& a, const Vec3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(const Vec3& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
Vec3 operator*(const Vec3& a, const Vec3& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
float Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float Length(const Vec3& a)
{
    return std::sqrt(Dot(a, a));
}
// Zero for a vector without length.
Vec3 Normalized(const Vec3& a)
{
    const float length = Length(a);
    return length > 0.0f ? a * (1.0f / length) : Vec3();
}
void Store(const Vec3& v, float* out)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
// The weights add up to 1, so a grey of 0.5 has luminance 0.5.
float Luminance(const Vec3& color)
{
    return 0.3f * color.x + 0.59f * color.y + 0.11f * color.z;
}

// The light a surface of that normal receives from the light: the colour
// times the cosine on its front, nothing behind it.
struct Received
{
    Vec3 color;
    // The directions towards the light, weighted by how bright it is.
    Vec3 weightedDirection;
    float weight = 0.0f;

    // Adds light that comes from a unit direction. The negated test also drops a facing that is
    // not a number, which would otherwise spoil the sums for good.
    void Add(const Vec3& direction, const Vec3& incoming, const Vec3& normal)
    {
        const float facing = Dot(normal, direction);
        if (!(facing > 0.0f))
            return;
        const Vec3 arriving = incoming * facing;
        color = color + arriving;
        // A colour with negative luminance still changes the sum of colours but gets no weight, so
        // the weight cannot shrink and the mean direction stays meaningful.
        const float brightness = std::max(Luminance(arriving), 0.0f);
        weightedDirection = weightedDirection + direction * brightness;
        weight += brightness;
    }
    // Scales the weight together with the weighted direction, so the other light's mean direction
    // is kept and only its influence changes.
    void Add(const Received& other, float scale)
    {
        color = color + other.color * scale;
        weightedDirection = weightedDirection + other.weightedDirection * scale;
        weight += other.weight * scale;
    }
};

// The L1 projection of light of a colour from one direction, in the form
// the probes' coefficients take: per channel the constant term, then x, y
// and z, such that a surface of normal n receives c0 + c1 n.x + c2 n.y +
// c3 n.z.
void AddToProbe(const Vec3& direction, const Vec3& color, float* coefficients)
{
    const float channels[3] = {color.x, color.y, color.z};
    for (int c = 0; c < 3; ++c)
    {
        float* terms = coefficients + c * ProbeSet::kCoefficientsPerChannel;
        terms[0] += channels[c] * 0.25f;
        terms[1] += channels[c] * 0.5f * direction.x;
        terms[2] += channels[c] * 0.5f * direction.y;
        terms[3] += channels[c] * 0.5f * direction.z;
    }
}

// The texels of the sky of that identifier; none for an unknown one.
const std::vector<IncidentLight>& GetSkyTexels(const SolveInputs& inputs, const Guid& guid)
{
    // Static, so that the reference returned for an unknown sky stays valid after the call.
    static const std::vector<IncidentLight> noSky;
    auto found = inputs.environments.find(guid);
    return found != inputs.environments.end() ? found->second.texels : noSky;
}

// Whether any value of the range moved by more than the threshold.
bool MovedPast(const float* now, const float* before, size_t count, float threshold)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Written as a negation so that a difference that is not a number counts as moved and
        // leads to a new solve.
        if (!(std::fabs(now[i] - before[i]) <= threshold))
            return true;
    }
    return false;
}

// Turns the property, counted in steps of an 8-bit output, into a difference of light values: 2
// becomes 2 / 255, about 0.0078. Negative settings act as 0, where any change counts.
float CoherenceThreshold(const SolveInputs& inputs)
{
    return std::max(inputs.properties.temporalCoherenceThreshold, 0.0f) * kCoherenceStep;
}

// Packs a colour as RGBM: the alpha byte holds a shared multiplier and r, g, b hold shares of it.
// Rounding the multiplier up keeps the largest share at or below 1 for colours within the range. A
// grey at half the range gives ceil(127.5) = 128 as multiplier and 127.5 / 128 per channel, stored
// as 254. Brighter colours clamp at the range.
void EncodeIrradiance(const Vec3& color, uint8_t (&texel)[4])
{
    const float largest = std::max({color.x, color.y, color.z});
    const uint8_t multiplier =
        largest > 0.0f ? uint8_t(std::ceil(std::min(largest / kOutputRGBMRange, 1.0f) * 255.0f)) : 0;
    // Black, or a colour with no positive channel, takes this exit; the scale below would divide
    // by 0.
    if (multiplier == 0)
    {
        std::memset(texel, 0, sizeof(texel));
        return;
    }
    const float scale = 255.0f / (kOutputRGBMRange * float(multiplier));
    texel[0] = UnitToByte(color.x * scale);
    texel[1] = UnitToByte(color.y * scale);
    texel[2] = UnitToByte(color.z * scale);
    texel[3] = multiplier;
}

// Stores the mean direction towards the light, mapped from -1..1 to bytes, with the length of the
// mean as alpha. Light from a single direction gives a length of 1, while equal light from
// opposite sides cancels to 0. Without any weight the texel is 128, 128, 128, 0.
void EncodeDirection(const Received& received, uint8_t (&texel)[4])
{
    const Vec3 mean = received.weight > 0.0f ? received.weightedDirection * (1.0f / received.weight) : Vec3();
    const Vec3 unit = Normalized(mean);
    texel[0] = UnitToByte(unit.x * 0.5f + 0.5f);
    texel[1] = UnitToByte(unit.y * 0.5f + 0.5f);
    texel[2] = UnitToByte(unit.z * 0.5f + 0.5f);
    texel[3] = UnitToByte(Length(mean));
}

// The direction of a cube face's texel centre (u, v in -1..1), faces +X, -X,
// +Y, -Y, +Z, -Z.
Vec3 FaceDirection(int face, float u, float v)
{
    // The results lie on the cube's surface and are not unit vectors, so the caller normalises
    // them. On the four side faces y is -v, which puts the first row at the top.
    switch (face)
    {
    case 0: return {1.0f, -v, -u};
    case 1: return {-1.0f, -v, u};
    case 2: return {u, 1.0f, v};
    case 3: return {u, -1.0f, -v};
    case 4: return {u, -v, 1.0f};
    default: return {-u, -v, -1.0f};
    }
}

// The solid angle a face's rectangle from (0, 0) to (x, y) spans.
float CornerSolidAngle(float x, float y)
{
    return std::atan2(x * y, std::sqrt(x * x + y * y + 1.0f));
}

// Writes the texels of outputs 0 and 1 into the system's own copies; the
// update manager hands them to the output memory, which the caller's thread
// reads (uploads), so that the worker never writes memory it does not own.
void WriteSystemOutputs(CpuSystem& system, const std::vector<Vec3>& colors, const std::vector<Received>& received)
{
    CpuSystem::SolveState& state = system.GetSolveState();
    int width = 0, height = 0;
    if (!GetSystemOutputSize(system.GetSystemCore(), width, height))
        return;
    const size_t rowBytes = size_t(width) * 4;
    // Cleared first, since texels without a point are skipped below and must come out black rather
    // than keep an earlier solve's bytes.
    for (std::vector<uint8_t>& texels : state.solvedTexels)
        texels.assign(rowBytes * size_t(height), 0);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const int32_t point = state.texelPoints[size_t(y) * size_t(width) + size_t(x)];
            // Point numbers come straight from the system's data, so negative ones and those past
            // the last point are turned away here.
            if (point < 0 || size_t(point) >= colors.size())
                continue;
            uint8_t irradiance[4] = {}, direction[4] = {};
            EncodeIrradiance(colors[size_t(point)], irradiance);
            EncodeDirection(received[size_t(point)], direction);
            const size_t offset = size_t(y) * rowBytes + size_t(x) * 4;
            std::memcpy(&state.solvedTexels[kIrradianceOutput][offset], irradiance, 4);
            std::memcpy(&state.solvedTexels[kDirectionOutput][offset], direction, 4);
        }
    }
}
} // namespace

// Turns a sky into one directional light per texel, in the order of the values. Fewer values than
// the resolution needs, or a resolution below 1, give an empty list, which lights nothing.
std::vector<IncidentLight> MakeEnvironmentTexels(int resolution, const std::vector<float>& values)
{
    std::vector<IncidentLight> texels;
    if (resolution < 1 || values.size() < GetEnvironmentFloatCount(resolution))
        return texels;
    texels.reserve(size_t(kEnvironmentFaceCount) * size_t(resolution) * size_t(resolution));
    const float step = 2.0f / float(resolution);
    for (int face = 0; face < kEnvironmentFaceCount; ++face)
    {
        for (int y = 0; y < resolution; ++y)
        {
            for (int x = 0; x < resolution; ++x)
            {
                const float u0 = -1.0f + step * float(x), v0 = -1.0f + step * float(y);
                const float u1 = u0 + step, v1 = v0 + step;
                // Adds and subtracts the four corner rectangles to get the texel's own solid
                // angle. Texels near a face's corner cover less of the sphere than those at its
                // centre and so count for less.
                const float solidAngle = CornerSolidAngle(u0, v0) - CornerSolidAngle(u0, v1) -
                                         CornerSolidAngle(u1, v0) + CornerSolidAngle(u1, v1);
                IncidentLight texel;
                Store(Normalized(FaceDirection(face, u0 + step * 0.5f, v0 + step * 0.5f)), texel.direction);
                // The number of texels made so far is also the index of the current one, which
                // holds only while each pass of the loop adds exactly one texel.
                const float* value = values.data() + texels.size() * kEnvironmentFloatsPerTexel;
                // Dividing by pi makes a uniform sky of value 1 give a surface a sum of 1, since
                // the cosine over a half sphere integrates to pi. At resolution 1 each face weighs
                // (2 pi / 3) / pi = 2 / 3.
                Store(Load(value) * (solidAngle / kPi), texel.color);
                texels.push_back(texel);
            }
        }
    }
    return texels;
}

// Finds the unit direction from the position towards the light and the colour that arrives there.
// The surface's cosine is left to the caller, so points and probes can share the result. On false
// the arrival is not written.
bool GetLightArrival(const LightInput& input, const float (&position)[3], IncidentLight& arrival)
{
    const InputLight& light = input.light;
    if (light.enabled == 0)
        return false;
    const Vec3 color = Load(light.color);
    const Vec3 forward = Normalized(Load(light.direction));
    if (light.type == kDirectionalInputLight)
    {
        // A directional light with no direction cannot be placed anywhere, so it lights nothing.
        if (Length(forward) == 0.0f)
            return false;
        Store(forward * -1.0f, arrival.direction);
        Store(color, arrival.color);
        return true;
    }
    if (light.type != kPointInputLight && light.type != kSpotInputLight)
        return false;
    const Vec3 offset = Load(light.position) - Load(position);
    const float distance = Length(offset);
    // The negated tests also refuse values that are not numbers. A position exactly at the light
    // has no direction to it, and the division below would fail.
    if (!(light.range > 0.0f) || !(distance < light.range) || distance == 0.0f)
        return false;
    const Vec3 toward = offset * (1.0f / distance);
    // The distance is below the range here, so the share passed on stays within 0 up to 1.
    float attenuation = input.hasFalloff ? EvaluateLightFalloff(input.falloff.entries, distance / light.range) : 1.0f;
    if (light.type == kSpotInputLight)
    {
        // Full light inside the inner cone, none outside the outer one.
        const float along = -Dot(toward, forward);
        // The angles span the full cone, hence the halves. With 90 and 60 degrees the cosines are
        // 0.707 and 0.866; a point whose cosine to the axis is 0.787 lies about halfway between
        // and gets half the light.
        const float outer = std::cos(light.coneAngle * 0.5f), inner = std::cos(light.falloffConeAngle * 0.5f);
        if (!(along > outer))
            return false;
        // Without an inner cone narrower than the outer one the edge is hard, and the division by
        // their difference is avoided.
        if (inner > outer)
            attenuation *= std::min((along - outer) / (inner - outer), 1.0f);
    }
    Store(toward, arrival.direction);
    Store(color * attenuation, arrival.color);
    return true;
}

namespace
{
using BounceGrid = CpuSystem::SolveState::BounceGrid;

// The cell along one axis, clamped into the grid (not-a-number to the first).
int64_t GetCellCoordinate(const BounceGrid& grid, int axis, float value)
{
    const float cell = (value - grid.origin[axis]) / grid.cellSize;
    if (!(cell > 0.0f))
        return 0;
    // Compares as floats before converting, because turning a float too large for the integer type
    // into one is undefined. In a grid of 5 cells, 4.7 and 900 both give cell 4.
    return cell >= float(grid.dims[axis] - 1) ? grid.dims[axis] - 1 : int64_t(cell);
}

// Numbers the cells with x fastest, then y, then z. In a grid of 4 x 3 x 2 the cell (1, 2, 1) has
// the key 1 + 4 * (2 + 3 * 1) = 21. BuildBounceGrid takes keys apart again, so both must change
// together.
uint64_t GetCellKey(const BounceGrid& grid, const int64_t (&cell)[3])
{
    return uint64_t(cell[0] + grid.dims[0] * (cell[1] + grid.dims[1] * cell[2]));
}

void GetCell(const BounceGrid& grid, const float* position, int64_t (&cell)[3])
{
    for (int axis = 0; axis < 3; ++axis)
        cell[axis] = GetCellCoordinate(grid, axis, position[axis]);
}

// Calls visit(cell index) for each occupied cell of the 3 x 3 x 3 around
// the cell, in key order.
template<class Visit>
void ForEachCellAround(const BounceGrid& grid, const int64_t (&centre)[3], Visit visit)
{
    for (int64_t dz = -1; dz <= 1; ++dz)
    {
        for (int64_t dy = -1; dy <= 1; ++dy)
        {
            for (int64_t dx = -1; dx <= 1; ++dx)
            {
                const int64_t cell[3] = {centre[0] + dx, centre[1] + dy, centre[2] + dz};
                // Neighbours past the border are dropped, not clamped; clamping would visit a
                // border cell more than once and count its light again.
                if (cell[0] < 0 || cell[1] < 0 || cell[2] < 0 || cell[0] >= grid.dims[0] || cell[1] >= grid.dims[1] ||
                    cell[2] >= grid.dims[2])
                    continue;
                const uint64_t key = GetCellKey(grid, cell);
                // Only occupied cells are stored, in ascending key order, so a binary search finds
                // the cell or shows that it is empty.
                auto found = std::lower_bound(grid.cellKeys.begin(), grid.cellKeys.end(), key);
                if (found != grid.cellKeys.end() && *found == key)
                    visit(uint32_t(found - grid.cellKeys.begin()));
            }
        }
    }
}

// The points that send bounced light to a receiver in the cells around:
// every point of a system without a grid, else the first senders of each of
// those cells.
template<class Visit>
void ForEachSenderOfCell(const BounceGrid& grid, uint32_t cellIndex, Visit visit)
{
    const uint32_t begin = grid.cellStart[cellIndex];
    // Caps the work for a crowded cell. The shares set in BuildBounceGrid make up for the points
    // left out, so both must use the same limit.
    const uint32_t end = std::min(grid.cellStart[cellIndex + 1], begin + uint32_t(kBounceCellSenders));
    for (uint32_t i = begin; i < end; ++i)
        visit(size_t(grid.cellPoints[i]));
}

// The number of occupied cells when the points are put into cubes of that
// size.
size_t CountCells(const BounceGrid& grid, const std::vector<InputWorkspaceDebugPoint>& points,
                  std::vector<uint64_t>& keys)
{
    // The caller passes the key list in so that its memory is reused over the repeated counts of
    // the size search. Its contents are scratch.
    keys.resize(points.size());
    for (size_t p = 0; p < points.size(); ++p)
    {
        int64_t cell[3];
        GetCell(grid, points[p].position, cell);
        keys[p] = GetCellKey(grid, cell);
    }
    std::sort(keys.begin(), keys.end());
    return size_t(std::unique(keys.begin(), keys.end()) - keys.begin());
}

void SetCellSize(BounceGrid& grid, const float (&extent)[3], float size)
{
    grid.cellSize = size;
    // The extra cell makes room for the highest position: an extent of 10 with size 4 gives 2 + 1
    // = 3 cells, and a position at 10 falls into cell 2. A flat axis gets one cell.
    for (int axis = 0; axis < 3; ++axis)
        grid.dims[axis] = std::max<int64_t>(1, int64_t(extent[axis] / size) + 1);
}
} // namespace

// Sorts a system's points into cubes, so that the bounce looks at nearby senders instead of all
// pairs. It must run again whenever the points change, because the grid stores their indices and
// cells. Small systems keep the default grid and no lists.
void BuildBounceGrid(CpuSystem& system)
{
    CpuSystem::SolveState& state = system.GetSolveState();
    BounceGrid& grid = state.bounceGrid;
    grid = BounceGrid();
    const size_t count = state.points.size();
    if (count <= size_t(kAllPairsBouncePoints))
        return;
    grid.allPairs = false;
    float low[3] = {}, high[3] = {};
    bool any = false;
    for (const InputWorkspaceDebugPoint& point : state.points)
    {
        const float* position = point.position;
        // Positions that are not finite would ruin the bounds. Such points are still given a cell
        // later, where the clamping of GetCellCoordinate puts them into the first or last cell of
        // the axis.
        if (!std::isfinite(position[0]) || !std::isfinite(position[1]) || !std::isfinite(position[2]))
            continue;
        for (int axis = 0; axis < 3; ++axis)
        {
            low[axis] = any ? std::min(low[axis], position[axis]) : position[axis];
            high[axis] = any ? std::max(high[axis], position[axis]) : position[axis];
        }
        any = true;
    }
    float extent[3] = {}, largest = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        grid.origin[axis] = low[axis];
        // Two finite ends can be so far apart that their difference overflows to infinity; that
        // axis is then treated as flat.
        extent[axis] = std::isfinite(high[axis] - low[axis]) ? high[axis] - low[axis] : 0.0f;
        largest = std::max(largest, extent[axis]);
    }

    // The largest cube whose occupied cells hold at most kBounceCellPoints
    // points on average, down to a 1024th of the system's extent.
    std::vector<uint64_t> keys;
    // Used as it stands when the points share one place: with no extent to divide, a size of 1
    // yields a single cell.
    SetCellSize(grid, extent, largest > 0.0f ? largest : 1.0f);
    if (largest > 0.0f)
    {
        float fine = largest / 1024.0f, coarse = largest;
        SetCellSize(grid, extent, fine);
        // The cell count times the allowed points reaching the total means the average is within
        // the limit. If even the finest size fails this, the search is skipped and the finest size
        // is used.
        if (CountCells(grid, state.points, keys) * size_t(kBounceCellPoints) >= count)
        {
            // Bisection: fine is a size that passed the test, and coarse moves down to each one
            // that failed. Twelve halvings narrow the gap to about a 4096th of the largest extent.
            for (int step = 0; step < 12; ++step)
            {
                const float middle = 0.5f * (fine + coarse);
                SetCellSize(grid, extent, middle);
                if (CountCells(grid, state.points, keys) * size_t(kBounceCellPoints) >= count)
                    fine = middle;
                else
                    coarse = middle;
            }
        }
        // The last size tried may have been one that failed, so the grid is set back to the last
        // that passed.
        SetCellSize(grid, extent, fine);
    }

    std::vector<std::pair<uint64_t, int32_t>> keyed(count);
    for (size_t p = 0; p < count; ++p)
    {
        int64_t cell[3];
        GetCell(grid, state.points[p].position, cell);
        keyed[p] = {GetCellKey(grid, cell), int32_t(p)};
    }
    // Sorting by key and then by point index groups the cells and makes the order repeatable. Keys
    // 5, 2, 5 for points 0, 1, 2 give cellKeys 2, 5, cellStart 0, 1, 3, cellPoints 1, 0, 2 and
    // pointCell 1, 0, 1.
    std::sort(keyed.begin(), keyed.end());
    grid.cellPoints.resize(count);
    grid.pointCell.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        if (i == 0 || keyed[i].first != keyed[i - 1].first)
        {
            grid.cellKeys.push_back(keyed[i].first);
            grid.cellStart.push_back(uint32_t(i));
        }
        grid.cellPoints[i] = keyed[i].second;
        grid.pointCell[size_t(keyed[i].second)] = uint32_t(grid.cellKeys.size() - 1);
    }
    // An end mark, so that the range of the last cell can be read like the others, from its start
    // to the next start.
    grid.cellStart.push_back(uint32_t(count));

    // Counts the points in the cells around each cell. Being neighbours is mutual, so this is also
    // the number of points that receive light from the cell.
    std::vector<uint32_t> receivers(grid.cellKeys.size(), 0);
    for (size_t c = 0; c < grid.cellKeys.size(); ++c)
    {
        grid.neighbourStart.push_back(uint32_t(grid.neighbours.size()));
        const uint64_t key = grid.cellKeys[c];
        // Undoes GetCellKey: with dims 4 x 3 x 2, key 21 gives 21 % 4 = 1, 21 / 4 % 3 = 2 and 21 /
        // 12 = 1.
        const int64_t cell[3] = {int64_t(key % uint64_t(grid.dims[0])),
                                 int64_t(key / uint64_t(grid.dims[0]) % uint64_t(grid.dims[1])),
                                 int64_t(key / uint64_t(grid.dims[0] * grid.dims[1]))};
        ForEachCellAround(grid, cell, [&](uint32_t around) {
            grid.neighbours.push_back(around);
            receivers[c] += grid.cellStart[around + 1] - grid.cellStart[around];
        });
    }
    grid.neighbourStart.push_back(uint32_t(grid.neighbours.size()));
    grid.sendShare.assign(count, 0.0f);
    for (size_t c = 0; c < grid.cellKeys.size(); ++c)
    {
        const uint32_t points = grid.cellStart[c + 1] - grid.cellStart[c];
        const uint32_t senders = std::min(points, uint32_t(kBounceCellSenders));
        // The senders stand in for their whole cell. If 4 of 10 points send to 50 receivers, each
        // share is 10 / 4 / 50 = 0.05, and the four together give 0.2, as ten points at 1 / 50
        // would. A cell is its own neighbour, so the receivers are at least 1.
        const float share = float(points) / float(senders) / float(receivers[c]);
        for (uint32_t i = grid.cellStart[c]; i < grid.cellStart[c] + senders; ++i)
            grid.sendShare[size_t(grid.cellPoints[i])] = share;
    }
}

namespace
{
// Calls visit(sender, share) for each point that sends bounced light to a
// receiver in the system's cell of that position.
template<class Visit>
void ForEachBounceSender(const CpuSystem::SolveState& state, const float* position, Visit visit)
{
    const BounceGrid& grid = state.bounceGrid;
    const size_t count = state.points.size();
    if (grid.allPairs)
    {
        const float share = count > 0 ? 1.0f / float(count) : 0.0f;
        for (size_t q = 0; q < count; ++q)
            visit(q, share);
        return;
    }
    int64_t cell[3];
    GetCell(grid, position, cell);
    ForEachCellAround(grid, cell, [&](uint32_t around) {
        ForEachSenderOfCell(grid, around, [&](size_t q) { visit(q, grid.sendShare[q]); });
    });
}

// The same for a point of the system, through its cell's neighbours.
template<class Visit>
void ForEachBounceSenderOfPoint(const CpuSystem::SolveState& state, size_t point, Visit visit)
{
    const BounceGrid& grid = state.bounceGrid;
    if (grid.allPairs)
    {
        ForEachBounceSender(state, state.points[point].position, visit);
        return;
    }
    const uint32_t cell = grid.pointCell[point];
    for (uint32_t i = grid.neighbourStart[cell]; i < grid.neighbourStart[cell + 1]; ++i)
        ForEachSenderOfCell(grid, grid.neighbours[i], [&](size_t q) { visit(q, grid.sendShare[q]); });
}
} // namespace

namespace
{
// What a system or probe set does in this update, and which pieces of its
// lighting step found some value moved past the threshold.
struct LightingWork
{
    // Set by BeginStep: relight asks for new direct lighting, solve for the steps after it.
    // Systems are solved only if they were relit, while probe sets can be solved without it.
    bool relight = false;
    bool solve = false;
    // One flag per piece of the lighting step, from its first one on.
    std::vector<uint8_t> moved;
    // Piece numbers run across all objects of a step, so the flags are indexed from here. If an
    // object's pieces start at 3, piece 4 sets its flag 1.
    size_t firstPiece = 0;

    // The object's pieces of the lighting step are those from first to end.
    void TrackPieces(size_t first, size_t end)
    {
        firstPiece = first;
        moved.assign(end - first, 0);
    }
    // Flags the piece when the lit values of its range moved past the
    // threshold since the solved ones (of the same count) were kept.
    void CheckMoved(size_t piece, const std::vector<float>& lit, const std::vector<float>& solved, size_t first,
                    size_t count, float threshold)
    {
        // Lists of different length cannot be compared and set no flag; BeginStep tests for that
        // case itself and solves.
        if (solved.size() == lit.size() && MovedPast(&lit[first], &solved[first], count, threshold))
            moved[piece - firstPiece] = 1;
    }
    bool AnyMoved() const { return std::find(moved.begin(), moved.end(), 1) != moved.end(); }
};
} // namespace

// The received light is kept over the lighting, gather and bounce steps, each adding to it; the
// colours are the final values that the output step encodes.
struct SolvePass::SystemWork : LightingWork
{
    CpuSystem* system = nullptr;
    std::vector<Received> received;
    std::vector<Vec3> colors;
};

struct SolvePass::ProbeSetWork : LightingWork
{
    ProbeSet* probeSet = nullptr;
};

// Leaving systems out of the update empties just their work list. The systems themselves are still
// kept, so probes go on receiving the bounce of their latest exitance.
SolvePass::SolvePass(const std::vector<CpuSystem*>& systems, const std::vector<ProbeSet*>& probeSets,
                     const SolveInputs& inputs, uint64_t lightsVersion, bool updateSystems, bool updateProbeSets)
    : m_Systems(systems), m_Inputs(inputs), m_LightsVersion(lightsVersion)
{
    m_SystemWork.resize(updateSystems ? systems.size() : 0);
    for (size_t i = 0; i < m_SystemWork.size(); ++i)
        m_SystemWork[i].system = systems[i];
    m_ProbeSetWork.resize(updateProbeSets ? probeSets.size() : 0);
    for (size_t i = 0; i < m_ProbeSetWork.size(); ++i)
        m_ProbeSetWork[i].probeSet = probeSets[i];
}

// Defined here, where the work records are complete types, as destroying the lists that hold them
// requires.
SolvePass::~SolvePass() = default;

// Splits an object's points into ranges whose last one may be shorter. With 100 points per piece,
// 250 points would give 0-100, 100-200 and 200-250; no points give no piece.
void SolvePass::AddPieces(size_t object, size_t count)
{
    for (size_t begin = 0; begin < count; begin += kPointsPerPiece)
        m_Pieces.push_back({object, begin, std::min(begin + kPointsPerPiece, count)});
}

namespace
{
// The steps must run in this order, since each relies on the values or flags left by earlier ones.
enum SolveStep
{
    // The systems' input points from the lights.
    kLightPointsStep,
    // The sky on the points of the systems being solved, and what each sends on.
    kGatherStep,
    // Apart from the gather step because a point reads what other points send on, which must be
    // complete for the whole system first.
    kBounceStep,
    // One piece per system solved.
    kWriteOutputsStep,
    kLightProbesStep,
    kSolveProbesStep,
};
} // namespace

// Decides which objects take part in the step and lists their pieces. The decisions rest on flags
// that the pieces of the step before have written, so those must be finished. Returns the number
// of pieces; 0 means there is nothing to run, as for an unknown step.
size_t SolvePass::BeginStep(int step)
{
    m_Pieces.clear();
    switch (step)
    {
    case kLightPointsStep:
        for (size_t i = 0; i < m_SystemWork.size(); ++i)
        {
            SystemWork& work = m_SystemWork[i];
            CpuSystem::SolveState& state = work.system->GetSolveState();
            state.solvedInLastUpdate = false;
            // Unchanged lights light unchanged points as they did.
            work.relight = state.inputChanged || state.litVersion != m_LightsVersion;
            if (!work.relight)
                continue;
            // Starts from zero, as the lighting, gather and bounce pieces only add to it.
            work.received.assign(state.points.size(), Received());
            const size_t first = m_Pieces.size();
            AddPieces(i, state.points.size());
            work.TrackPieces(first, m_Pieces.size());
        }
        break;
    case kGatherStep:
        for (size_t i = 0; i < m_SystemWork.size(); ++i)
        {
            SystemWork& work = m_SystemWork[i];
            if (!work.relight)
                continue;
            CpuSystem::SolveState& state = work.system->GetSolveState();
            state.litVersion = m_LightsVersion;
            // The comparison is with the lighting of the last solve, not of the last update, so
            // slow drift adds up. With a threshold of 0.004, a light rising by 0.003 per update is
            // skipped once and then solved at 0.006.
            work.solve = state.inputChanged || state.solvedLighting.size() != work.system->GetInputLighting().size() ||
                         work.AnyMoved();
            if (!work.solve)
                continue;
            work.colors.assign(state.points.size(), Vec3());
            AddPieces(i, state.points.size());
        }
        break;
    case kBounceStep:
        for (size_t i = 0; i < m_SystemWork.size(); ++i)
        {
            if (m_SystemWork[i].solve)
                AddPieces(i, m_SystemWork[i].system->GetSolveState().points.size());
        }
        break;
    case kWriteOutputsStep:
        for (size_t i = 0; i < m_SystemWork.size(); ++i)
        {
            // The output step handles a system whole and ignores the range, hence the zeros.
            if (m_SystemWork[i].solve)
                m_Pieces.push_back({i, 0, 0});
        }
        break;
    case kLightProbesStep:
        // Taken once the system steps are over: a solve changes what the systems' points send, so
        // the probe sets have to be solved again even under unchanged lights.
        for (const SystemWork& work : m_SystemWork)
            m_SystemsSolved |= work.solve;
        for (size_t i = 0; i < m_ProbeSetWork.size(); ++i)
        {
            ProbeSetWork& work = m_ProbeSetWork[i];
            ProbeSet::SolveState& state = work.probeSet->GetSolveState();
            work.relight = state.inputChanged || state.litVersion != m_LightsVersion;
            if (!work.relight)
                continue;
            // Cleared because the pieces add light after light onto it.
            state.litDirect.assign(state.positions.size() * ProbeSet::kFloatsPerProbe, 0.0f);
            const size_t first = m_Pieces.size();
            AddPieces(i, state.positions.size());
            work.TrackPieces(first, m_Pieces.size());
        }
        break;
    case kSolveProbesStep:
        for (size_t i = 0; i < m_ProbeSetWork.size(); ++i)
        {
            ProbeSetWork& work = m_ProbeSetWork[i];
            ProbeSet::SolveState& state = work.probeSet->GetSolveState();
            if (work.relight)
                state.litVersion = m_LightsVersion;
            work.solve = state.inputChanged || m_SystemsSolved || state.solvedDirect.size() != state.litDirect.size() ||
                         work.AnyMoved();
            if (!work.solve)
                continue;
            // Becomes both the start value of this solve and the baseline for later comparisons.
            // For a probe set that was not relit, litDirect still holds the light of an earlier
            // update.
            state.solvedDirect = state.litDirect;
            AddPieces(i, state.positions.size());
        }
        break;
    default: break;
    }
    return m_Pieces.size();
}

// Does one piece of the step last begun; the index must be below the count BeginStep returned. A
// piece writes the values of its own range and, in the lighting steps, its own flag, while it may
// read other points' values that earlier steps finished.
void SolvePass::RunPiece(int step, size_t index)
{
    const Piece& piece = m_Pieces[index];
    const WorkerProperties& properties = m_Inputs.properties;
    if (step == kLightPointsStep || step == kGatherStep || step == kBounceStep)
    {
        SystemWork& work = m_SystemWork[piece.object];
        CpuSystem& system = *work.system;
        CpuSystem::SolveState& state = system.GetSolveState();
        std::vector<Received>& received = work.received;
        if (step == kLightPointsStep)
        {
            std::vector<float>& lighting = system.GetInputLighting();
            for (size_t p = piece.begin; p < piece.end; ++p)
            {
                const InputWorkspaceDebugPoint& point = state.points[p];
                for (const auto& [guid, light] : m_Inputs.lights)
                {
                    IncidentLight arrival;
                    if (GetLightArrival(light, point.position, arrival))
                        received[p].Add(Load(arrival.direction), Load(arrival.color), Load(point.normal));
                }
                // Keeps the light from the light sources alone as the system's input lighting. The
                // sky and the bounce go to the received sum later and so do not disturb the
                // comparison with the last solve.
                Store(received[p].color, &lighting[p * 4]);
                lighting[p * 4 + 3] = 1.0f;
            }
            work.CheckMoved(index, lighting, state.solvedLighting, piece.begin * 4, (piece.end - piece.begin) * 4,
                            CoherenceThreshold(m_Inputs));
        }
        else if (step == kGatherStep)
        {
            const std::vector<IncidentLight>& sky = GetSkyTexels(m_Inputs, system.GetEnvironmentGuid());
            for (size_t p = piece.begin; p < piece.end; ++p)
            {
                for (const IncidentLight& texel : sky)
                    received[p].Add(Load(texel.direction), Load(texel.color), Load(state.points[p].normal));
                // What leaves the point: the share its albedo reflects plus its emission. It is
                // taken before the bounce is added, which limits the result to one bounce.
                Store(Load(&state.albedo[p * 3]) * received[p].color + Load(&state.emission[p * 3]),
                      &state.exitance[p * 3]);
            }
        }
        else
        {
            // One bounce: every point sends on what leaves it in equal shares
            // to the points of the cells around it, weighted by how squarely
            // the two face each other.
            for (size_t p = piece.begin; p < piece.end; ++p)
            {
                const Vec3 position = Load(state.points[p].position), normal = Load(state.points[p].normal);
                Received bounced;
                ForEachBounceSenderOfPoint(state, p, [&](size_t q, float share) {
                    if (q == p)
                        return;
                    // Points at the same place give a zero direction, so sending is 0 and they
                    // exchange nothing.
                    const Vec3 toward = Normalized(Load(state.points[q].position) - position);
                    // The cosine at the sender; Received::Add applies the one at the receiver. Two
                    // points squarely facing each other with a share of 1 / 2 pass on half of the
                    // exitance. Distance does not weaken the light.
                    const float sending = -Dot(Load(state.points[q].normal), toward);
                    if (sending > 0.0f)
                        bounced.Add(toward, Load(&state.exitance[q * 3]) * (sending * share), normal);
                });
                received[p].Add(bounced, properties.bounceScale);
                // Scales the colour only: the direction output is a ratio of received sums, which
                // a common factor would not change.
                work.colors[p] = received[p].color * properties.indirectOutputScale;
            }
        }
        return;
    }
    if (step == kWriteOutputsStep)
    {
        SystemWork& work = m_SystemWork[piece.object];
        CpuSystem::SolveState& state = work.system->GetSolveState();
        WriteSystemOutputs(*work.system, work.colors, work.received);
        // Makes this lighting the baseline for the next change test, and clears the input flag
        // only after the steps that read it.
        state.solvedLighting = work.system->GetInputLighting();
        state.inputChanged = false;
        state.solvedInLastUpdate = true;
        ++state.solveCount;
        return;
    }
    ProbeSetWork& work = m_ProbeSetWork[piece.object];
    ProbeSet& probeSet = *work.probeSet;
    ProbeSet::SolveState& state = probeSet.GetSolveState();
    if (step == kLightProbesStep)
    {
        for (size_t probe = piece.begin; probe < piece.end; ++probe)
        {
            for (const auto& [guid, light] : m_Inputs.lights)
            {
                IncidentLight arrival;
                if (GetLightArrival(light, state.positions[probe].position, arrival))
                    AddToProbe(Load(arrival.direction), Load(arrival.color),
                               &state.litDirect[probe * ProbeSet::kFloatsPerProbe]);
            }
        }
        work.CheckMoved(index, state.litDirect, state.solvedDirect, piece.begin * ProbeSet::kFloatsPerProbe,
                        (piece.end - piece.begin) * ProbeSet::kFloatsPerProbe, CoherenceThreshold(m_Inputs));
        return;
    }
    const std::vector<IncidentLight>& sky = GetSkyTexels(m_Inputs, probeSet.GetEnvironmentGuid());
    for (size_t probe = piece.begin; probe < piece.end; ++probe)
    {
        const Vec3 position = Load(state.positions[probe].position);
        float coefficients[ProbeSet::kFloatsPerProbe];
        // Works on a copy, so the stored direct light stays free of sky and bounce and can start
        // the next solve as well.
        std::memcpy(coefficients, &state.solvedDirect[probe * ProbeSet::kFloatsPerProbe], sizeof(coefficients));
        for (const IncidentLight& texel : sky)
            AddToProbe(Load(texel.direction), Load(texel.color), coefficients);
        // The bounce off the points of each system's cells around the probe.
        float bounced[ProbeSet::kFloatsPerProbe] = {};
        for (const CpuSystem* system : m_Systems)
        {
            const CpuSystem::SolveState& points = system->GetSolveState();
            // The shares come from each system's own grid, and the contributions of the systems
            // add up. Systems not solved in this update supply the exitance of an earlier one.
            ForEachBounceSender(points, state.positions[probe].position, [&](size_t q, float share) {
                const Vec3 toward = Normalized(Load(points.points[q].position) - position);
                const float sending = -Dot(Load(points.points[q].normal), toward);
                if (sending > 0.0f)
                    AddToProbe(toward, Load(&points.exitance[q * 3]) * (sending * share), bounced);
            });
        }
        float* output = state.solvedCoefficients.data() + probe * ProbeSet::kFloatsPerProbe;
        // The bounce scale applies to light off the systems' points, the output scale to the whole
        // sum, as for the systems' own outputs.
        for (int i = 0; i < ProbeSet::kFloatsPerProbe; ++i)
            output[i] = (coefficients[i] + bounced[i] * properties.bounceScale) * properties.indirectOutputScale;
    }
}

// To be called after the last probe piece. A probe set is spread over several pieces, so its flags
// and counter change here once, while a system's change in its single output piece.
void SolvePass::Finish()
{
    for (ProbeSetWork& work : m_ProbeSetWork)
    {
        if (!work.solve)
            continue;
        ProbeSet::SolveState& state = work.probeSet->GetSolveState();
        state.inputChanged = false;
        ++state.solveCount;
        state.solvedInLastUpdate = true;
    }
}
} // namespace GIKit
