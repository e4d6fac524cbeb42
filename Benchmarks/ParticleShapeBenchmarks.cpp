// Starting 10,000 particles on a cone and on a mesh of 200 triangles, and one
// force step of 10,000 particles, each against a plain loop of the same
// draws and sums on the same arrays.
#include "BenchmarkRatios.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticlesRegistration.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Times three module calls, each beside a hand-written loop over the same particle buffer, all on
// one scene that GetScene builds once. Positions are never reset, since both sides only add to
// them. Velocities do matter between runs: the plain cone and mesh loops carry over each
// particle's old speed, while the force runs change it. Each force run therefore puts the
// velocities back to unit speed before it returns.
constexpr size_t kParticleCount = 10000;
constexpr int kGridSize = 10;
constexpr float kStep = 1.0f / 60.0f;

// A grid of 10 x 10 quads, each of two triangles, facing +z.
Mesh& MakeGridMesh()
{
    // Built in place rather than through the class registry, so the instance ID has to be assigned
    // by hand on the next line.
    Mesh& mesh = *new (AllocateObjectStorage(sizeof(Mesh), kMemBaseObject)) Mesh(kMemBaseObject);
    Object::AllocateAndAssignInstanceID(&mesh);
    std::vector<Vector3f> positions;
    // 11 x 11 vertices make the 10 x 10 quads. Heights grow with x, by a factor of 1 at the left
    // edge and 2 at the right, so triangle areas run from 0.5 to 1.0 and picking by area differs
    // from picking by index.
    for (int y = 0; y <= kGridSize; ++y)
        for (int x = 0; x <= kGridSize; ++x)
            positions.push_back(Vector3f(float(x), float(y) * (1.0f + 0.1f * float(x)), 0.0f));
    std::vector<uint32_t> indices;
    for (int y = 0; y < kGridSize; ++y)
        for (int x = 0; x < kGridSize; ++x)
        {
            // A row holds 11 vertices, so the vertex above is 11 further on. The first quad gives
            // the triangles 0, 1, 11 and 1, 12, 11, both counter-clockwise seen from +z.
            const uint32_t corner = uint32_t(y * (kGridSize + 1) + x);
            const uint32_t quad[] = {
                corner, corner + 1, corner + kGridSize + 1, corner + 1, corner + kGridSize + 2, corner + kGridSize + 1};
            indices.insert(indices.end(), std::begin(quad), std::end(quad));
        }
    const std::vector<Vector3f> normals(positions.size(), Vector3f(0.0f, 0.0f, 1.0f));
    mesh.SetVertices(positions.data(), uint32_t(positions.size()));
    mesh.SetNormals(normals.data(), uint32_t(normals.size()));
    mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, false);
    return mesh;
}

// A system whose shape emits onto a buffer of 10,000 particles at unit speed.
struct ShapeScene
{
    // The comma expression starts the environment before the mesh is made. As mesh is the first
    // member declared, this also happens before system is constructed; declaring system above mesh
    // would break that order.
    ShapeScene() : mesh((StartTestEnvironment({.registerProgram = &RegisterParticles}), MakeGridMesh()))
    {
        identity.SetIdentity();
        particles.Resize(kParticleCount);
        ResetVelocities();
        ShapeModule& shape = system.GetShapeModule();
        shape.m_Mesh = &mesh;
        shape.placementMode = ShapeModule::kTriangle;
        // Comes after the mesh and the placement mode are set, so that the module wakes with both
        // in place.
        shape.AwakeFromLoad(system.GetReadOnlyState());
    }

    void ResetVelocities() { std::fill(particles.velocity.begin(), particles.velocity.end(), Vector3f(0, 0, 1)); }

    Mesh& mesh;
    ParticleSystem system{kMemBaseObject};
    // A buffer separate from the system's own; the benchmarks hand it to the modules explicitly.
    ParticleSystemParticles particles;
    Matrix4x4f identity;
};

ShapeScene& GetScene()
{
    static ShapeScene scene;
    return scene;
}

// Sets the type on each entry because the cone and mesh runs share one shape module.
void StartShape(benchmark::State& state, int type)
{
    ShapeScene& scene = GetScene();
    ShapeModule& shape = scene.system.GetShapeModule();
    shape.type = type;
    for (auto _ : state)
    {
        shape.Start(scene.system.GetState(), scene.particles, scene.identity, 0);
        benchmark::DoNotOptimize(scene.particles.position.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kParticleCount));
}

// The cone's draws and sums written out: two draws, the disc point, the
// direction, the offset and the velocity.
void ConePlainLoop(benchmark::State& state)
{
    ShapeScene& scene = GetScene();
    ParticleSystemParticles& particles = scene.particles;
    // The fixed seed repeats the same draws on every run, while the sequence carries on from one
    // iteration to the next.
    ParticleRandom random(1);
    const float sinAngle = std::sin(0.4363323f);
    const float cosAngle = std::cos(0.4363323f);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticleCount; ++i)
        {
            const float phi = 6.2831855f * (1.0f - random.GetFloat());
            // The square root spreads points evenly over the disc: a value of 0.25 gives radius
            // 0.5, and that inner circle holds a quarter of the area.
            const float rho = std::sqrt(1.0f - random.GetFloat());
            const float c = std::cos(phi);
            const float s = std::sin(phi);
            // The tilt grows with the radius, from straight along z at the centre to the full
            // angle at the rim. The vector is shorter than 1 inside the rim, so it is normalised
            // before it takes on the old speed.
            const Vector3f direction(sinAngle * rho * c, sinAngle * rho * s, cosAngle);
            particles.position[i] = particles.position[i] + Vector3f(rho * c, rho * s, 0.0f);
            particles.velocity[i] = direction / Magnitude(direction) * Magnitude(particles.velocity[i]);
        }
        benchmark::DoNotOptimize(particles.position.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kParticleCount));
}

// The mesh's draws and sums written out: a triangle by a walk of the area
// sums, two weights and the weighted corners.
void MeshPlainLoop(benchmark::State& state)
{
    ShapeScene& scene = GetScene();
    ParticleSystemParticles& particles = scene.particles;
    const StrideIterator<Vector3f> vertices = scene.mesh.GetVertexBegin();
    const uint16_t* indices = scene.mesh.GetSubMeshIndexPointer(0);
    const size_t triangles = scene.mesh.GetSubMesh(0).indexCount / 3;
    std::vector<float> areas(triangles);
    float total = 0.0f;
    for (size_t t = 0; t < triangles; ++t)
    {
        const Vector3f& a = vertices[indices[3 * t]];
        // Half the length of the cross product of two edges is the triangle's area. The table is
        // built once, outside the timed loop.
        areas[t] = 0.5f * Magnitude(Cross(vertices[indices[3 * t + 1]] - a, vertices[indices[3 * t + 2]] - a));
        total += areas[t];
    }
    ParticleRandom random(1);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticleCount; ++i)
        {
            const float target = (1.0f - random.GetFloat()) * total;
            size_t picked = 0;
            // Steps on until the running sum reaches the target. The first areas are 0.5 and 0.55,
            // so a target of 0.7 passes triangle 0 and stops at triangle 1, where the sum is 1.05.
            // The bound on picked keeps the walk on the last triangle if rounding leaves the
            // target above the sum.
            for (float sum = areas[0]; target > sum && picked + 1 < triangles; sum += areas[++picked])
            {
            }
            float m = random.GetFloat();
            float o = random.GetFloat();
            // Folds the far half of the unit square back into the triangle. Weights 0.8 and 0.6
            // become 0.2 and 0.4, leaving 0.4 for the third corner instead of -0.4, which would
            // lie outside.
            if (m + o > 1.0f)
            {
                m = 1.0f - m;
                o = 1.0f - o;
            }
            const uint16_t* corner = indices + 3 * picked;
            const Vector3f point =
                vertices[corner[0]] * m + vertices[corner[1]] * o + vertices[corner[2]] * (1.0f - m - o);
            particles.position[i] = particles.position[i] + point;
            particles.velocity[i] = Vector3f(0.0f, 0.0f, 1.0f) * Magnitude(particles.velocity[i]);
        }
        benchmark::DoNotOptimize(particles.position.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kParticleCount));
}

void ForceStep(benchmark::State& state)
{
    ShapeScene& scene = GetScene();
    ForceModule& force = scene.system.GetForceModule();
    force.y.SetScalar(-2.0f);
    for (auto _ : state)
    {
        force.Update(scene.system.GetReadOnlyState(), scene.system.GetState(), scene.particles, 0, kParticleCount,
                     kStep);
        benchmark::DoNotOptimize(scene.particles.velocity.data());
    }
    // Undoes the velocity built up over the iterations, which would otherwise reach the next
    // benchmark through the shared buffer.
    scene.ResetVelocities();
    state.SetItemsProcessed(state.iterations() * int64_t(kParticleCount));
}

// The force's sums written out: the constant force times the step added to every velocity.
void ForcePlainLoop(benchmark::State& state)
{
    ShapeScene& scene = GetScene();
    // Must equal the module's force: y is the -2 set in ForceStep, while x and z, which ForceStep
    // leaves alone, count as 1 here.
    const Vector3f push = Vector3f(1.0f, -2.0f, 1.0f) * kStep;
    for (auto _ : state)
    {
        for (Vector3f& velocity : scene.particles.velocity)
            velocity = velocity + push;
        benchmark::DoNotOptimize(scene.particles.velocity.data());
    }
    scene.ResetVelocities();
    state.SetItemsProcessed(state.iterations() * int64_t(kParticleCount));
}
} // namespace

int main(int argc, char** argv)
{
    GetScene();
    benchmark::RegisterBenchmark("ConePlainLoop", ConePlainLoop)->Unit(benchmark::kMicrosecond);
    // The extra argument is passed on to StartShape as its type, so one function serves both
    // shapes.
    benchmark::RegisterBenchmark("ConeStart", StartShape, int(ShapeModule::kCone))->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("MeshPlainLoop", MeshPlainLoop)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("MeshStart", StartShape, int(ShapeModule::kMesh))->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ForcePlainLoop", ForcePlainLoop)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ForceStep", ForceStep)->Unit(benchmark::kMicrosecond);
    return RunBenchmarksWithRatios(
        argc, argv, "Particle shapes and forces on 10,000 particles, relative to plain loops",
        {{"ConeStart", "ConePlainLoop"}, {"MeshStart", "MeshPlainLoop"}, {"ForceStep", "ForcePlainLoop"}});
}
