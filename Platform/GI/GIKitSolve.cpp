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

    void Add(const Vec3& direction, const Vec3& incoming, const Vec3& normal)
    {
        const float facing = Dot(normal, direction);
        if (!(facing > 0.0f))
            return;
        const Vec3 arriving = incoming * facing;
        color = color + arriving;
        const float brightness = std::max(Luminance(arriving), 0.0f);
        weightedDirection = weightedDirection + direction * brightness;
        weight += brightness;
    }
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

const EnvironmentInput* FindEnvironment(const SolveInputs& inputs, const Guid& guid)
{
    auto found = inputs.environments.find(guid);
    return found != inputs.environments.end() ? &found->second : nullptr;
}

// Whether any value moved by more than the threshold; values of another
// count always did.
bool MovedPast(const std::vector<float>& now, const std::vector<float>& before, float threshold)
{
    if (now.size() != before.size())
        return true;
    for (size_t i = 0; i < now.size(); ++i)
    {
        if (!(std::fabs(now[i] - before[i]) <= threshold))
            return true;
    }
    return false;
}

float CoherenceThreshold(const SolveInputs& inputs)
{
    return std::max(inputs.properties.temporalCoherenceThreshold, 0.0f) * kCoherenceStep;
}

void EncodeIrradiance(const Vec3& color, uint8_t (&texel)[4])
{
    const float largest = std::max({color.x, color.y, color.z});
    const uint8_t multiplier =
        largest > 0.0f ? uint8_t(std::ceil(std::min(largest / kOutputRGBMRange, 1.0f) * 255.0f)) : 0;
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
    for (std::vector<uint8_t>& texels : state.solvedTexels)
        texels.assign(rowBytes * size_t(height), 0);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const int32_t point = state.texelPoints[size_t(y) * size_t(width) + size_t(x)];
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
                const float solidAngle = CornerSolidAngle(u0, v0) - CornerSolidAngle(u0, v1) -
                                         CornerSolidAngle(u1, v0) + CornerSolidAngle(u1, v1);
                IncidentLight texel;
                Store(Normalized(FaceDirection(face, u0 + step * 0.5f, v0 + step * 0.5f)), texel.direction);
                const float* value = values.data() + texels.size() * kEnvironmentFloatsPerTexel;
                Store(Load(value) * (solidAngle / kPi), texel.color);
                texels.push_back(texel);
            }
        }
    }
    return texels;
}

bool GetLightArrival(const LightInput& input, const float (&position)[3], IncidentLight& arrival)
{
    const InputLight& light = input.light;
    if (light.enabled == 0)
        return false;
    const Vec3 color = Load(light.color);
    const Vec3 forward = Normalized(Load(light.direction));
    if (light.type == kDirectionalInputLight)
    {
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
    if (!(light.range > 0.0f) || !(distance < light.range) || distance == 0.0f)
        return false;
    const Vec3 toward = offset * (1.0f / distance);
    float attenuation = input.hasFalloff ? EvaluateLightFalloff(input.falloff.entries, distance / light.range) : 1.0f;
    if (light.type == kSpotInputLight)
    {
        // Full light inside the inner cone, none outside the outer one.
        const float along = -Dot(toward, forward);
        const float outer = std::cos(light.coneAngle * 0.5f), inner = std::cos(light.falloffConeAngle * 0.5f);
        if (!(along > outer))
            return false;
        if (inner > outer)
            attenuation *= std::min((along - outer) / (inner - outer), 1.0f);
    }
    Store(toward, arrival.direction);
    Store(color * attenuation, arrival.color);
    return true;
}

bool UpdateSystem(CpuSystem& system, const SolveInputs& inputs)
{
    CpuSystem::SolveState& state = system.GetSolveState();
    std::vector<float>& lighting = system.GetInputLighting();
    const size_t count = state.points.size();
    std::vector<Received> received(count);
    for (size_t p = 0; p < count; ++p)
    {
        const InputWorkspaceDebugPoint& point = state.points[p];
        for (const auto& [guid, light] : inputs.lights)
        {
            IncidentLight arrival;
            if (GetLightArrival(light, point.position, arrival))
                received[p].Add(Load(arrival.direction), Load(arrival.color), Load(point.normal));
        }
        Store(received[p].color, &lighting[p * 4]);
        lighting[p * 4 + 3] = 1.0f;
    }
    state.solvedInLastUpdate = false;
    if (!state.inputChanged && !MovedPast(lighting, state.solvedLighting, CoherenceThreshold(inputs)))
        return false;

    if (const EnvironmentInput* sky = FindEnvironment(inputs, system.GetEnvironmentGuid()))
    {
        for (size_t p = 0; p < count; ++p)
        {
            for (const IncidentLight& texel : sky->texels)
                received[p].Add(Load(texel.direction), Load(texel.color), Load(state.points[p].normal));
        }
    }
    for (size_t p = 0; p < count; ++p)
        Store(Load(&state.albedo[p * 3]) * received[p].color + Load(&state.emission[p * 3]), &state.exitance[p * 3]);

    // One bounce: every point shares what it sends on equally among the
    // system's points, weighted by how squarely the two face each other.
    const float share = count > 0 ? 1.0f / float(count) : 0.0f;
    const WorkerProperties& properties = inputs.properties;
    std::vector<Vec3> colors(count);
    for (size_t p = 0; p < count; ++p)
    {
        const Vec3 position = Load(state.points[p].position), normal = Load(state.points[p].normal);
        Received bounced;
        for (size_t q = 0; q < count; ++q)
        {
            const Vec3 toward = Normalized(Load(state.points[q].position) - position);
            const float sending = -Dot(Load(state.points[q].normal), toward);
            if (q != p && sending > 0.0f)
                bounced.Add(toward, Load(&state.exitance[q * 3]) * (sending * share), normal);
        }
        received[p].Add(bounced, properties.bounceScale);
        colors[p] = received[p].color * properties.indirectOutputScale;
    }
    WriteSystemOutputs(system, colors, received);
    state.solvedLighting = lighting;
    state.inputChanged = false;
    state.solvedInLastUpdate = true;
    ++state.solveCount;
    return true;
}

bool UpdateProbeSet(ProbeSet& probeSet, const SolveInputs& inputs, const std::vector<CpuSystem*>& systems,
                    bool systemsSolved)
{
    ProbeSet::SolveState& state = probeSet.GetSolveState();
    const size_t count = state.positions.size();
    std::vector<float> direct(count * ProbeSet::kFloatsPerProbe, 0.0f);
    for (size_t probe = 0; probe < count; ++probe)
    {
        for (const auto& [guid, light] : inputs.lights)
        {
            IncidentLight arrival;
            if (GetLightArrival(light, state.positions[probe].position, arrival))
                AddToProbe(Load(arrival.direction), Load(arrival.color), &direct[probe * ProbeSet::kFloatsPerProbe]);
        }
    }
    if (!state.inputChanged && !systemsSolved && !MovedPast(direct, state.solvedDirect, CoherenceThreshold(inputs)))
        return false;
    state.solvedDirect = std::move(direct);

    const EnvironmentInput* sky = FindEnvironment(inputs, probeSet.GetEnvironmentGuid());
    const std::vector<IncidentLight> noSky;
    const WorkerProperties& properties = inputs.properties;
    for (size_t probe = 0; probe < count; ++probe)
    {
        const Vec3 position = Load(state.positions[probe].position);
        float coefficients[ProbeSet::kFloatsPerProbe];
        std::memcpy(coefficients, &state.solvedDirect[probe * ProbeSet::kFloatsPerProbe], sizeof(coefficients));
        for (const IncidentLight& texel : sky != nullptr ? sky->texels : noSky)
            AddToProbe(Load(texel.direction), Load(texel.color), coefficients);
        float bounced[ProbeSet::kFloatsPerProbe] = {};
        for (const CpuSystem* system : systems)
        {
            const CpuSystem::SolveState& points = system->GetSolveState();
            const float share = points.points.empty() ? 0.0f : 1.0f / float(points.points.size());
            for (size_t q = 0; q < points.points.size(); ++q)
            {
                const Vec3 toward = Normalized(Load(points.points[q].position) - position);
                const float sending = -Dot(Load(points.points[q].normal), toward);
                if (sending > 0.0f)
                    AddToProbe(toward, Load(&points.exitance[q * 3]) * (sending * share), bounced);
            }
        }
        float* output = state.solvedCoefficients.data() + probe * ProbeSet::kFloatsPerProbe;
        for (int i = 0; i < ProbeSet::kFloatsPerProbe; ++i)
            output[i] = (coefficients[i] + bounced[i] * properties.bounceScale) * properties.indirectOutputScale;
    }
    state.inputChanged = false;
    ++state.solveCount;
    state.solvedInLastUpdate = true;
    return true;
}
} // namespace GIKit
