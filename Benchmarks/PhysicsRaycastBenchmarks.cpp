// The physics module's ray casts over a field of 100 static boxes: one
// batched cast of 10,000 short segments against one Raycast per segment, and
// an all-hits cast through a row of boxes against the solver's own ray test
// of the same boxes.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Core/Modules/IRaycast.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/PhysicsRegistration.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "TestSupport/TestEnvironment.h"

#include "Platform/Physics/PhysicsKit.h"

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace
{
// Sets up a field of boxes before each timed loop and only queries it inside. Three of the
// benchmarks use RaycastField, which brings the physics manager up and takes it down again around
// one benchmark; SolverRayTest places the same boxes in a Bullet world of its own. The segment
// pair shares FallingSegments and the row pair shares kRowOrigin, so each pair asks the same
// question by two routes.
constexpr int kBoxesPerSide = 10;
constexpr float kSpacing = 4.0f;
constexpr float kHalfExtent = 1.0f;
constexpr int kSegmentCount = 10000;

// Lays the index out in rows of ten on the xz plane: box 23 is at x = 12, z = 8. Boxes are 2 wide
// and 4 apart, which leaves gaps of 2.
PhysicsKitVec3 BoxPosition(int index)
{
    return {float(index % kBoxesPerSide) * kSpacing, 0.0f, float(index / kBoxesPerSide) * kSpacing};
}

// Segments falling onto the field, spread over it.
std::vector<RaySegment> FallingSegments()
{
    std::vector<RaySegment> segments(kSegmentCount);
    for (int i = 0; i < kSegmentCount; ++i)
    {
        // Segments are 0.4 apart, from 0 to 39.6 on both axes. 48 of the 100 positions on each
        // axis fall within a box, so 48 * 48 = 2,304 segments hit and the rest miss.
        const float x = float(i % 100) * kSpacing * kBoxesPerSide / 100.0f;
        const float z = float(i / 100) * kSpacing * kBoxesPerSide / 100.0f;
        segments[size_t(i)].start = Vector3f(x, 3.0f, z);
        segments[size_t(i)].end = Vector3f(x, -3.0f, z);
    }
    return segments;
}

// The engine with the physics module up and the field of boxes in its scene,
// for the life of one benchmark.
class RaycastField
{
public:
    RaycastField()
    {
        // The environment starts once per process, while the manager and the boxes below are made
        // anew for each field.
        static const bool started = [] {
            StartTestEnvironment({.registerProgram = [] { RegisterPhysics(); }});
            return true;
        }();
        (void)started;
        PhysicsManager::InitializeClass();
        m_Manager = static_cast<PhysicsManager*>(
            CreateObjectOfClass(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, m_Manager);
        PhysicsKitMaterial* material = nullptr;
        // Borrows the first material the kit already holds, so this has to come after the manager
        // is created.
        GetKitPhysics()->GetMaterials(&material, 1, 0);
        for (int i = 0; i < kBoxesPerSide * kBoxesPerSide; ++i)
        {
            PhysicsKitActor* actor = GetKitPhysics()->CreateRigidStatic({PhysicsKitQuat(), BoxPosition(i)});
            actor->CreateShape(PhysicsKitGeometry::Box({kHalfExtent, kHalfExtent, kHalfExtent}), *material);
            GetPhysicsScene()->AddActor(*actor);
        }
    }
    // Clears the context entry before deleting the manager it points at, and ends with the
    // counterpart of the constructor's InitializeClass.
    ~RaycastField()
    {
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, nullptr);
        DeleteObject(m_Manager);
        PhysicsManager::CleanupClass();
    }

    PhysicsManager& Manager() { return *m_Manager; }

private:
    PhysicsManager* m_Manager = nullptr;
};

void BatchedRaycast(benchmark::State& state)
{
    RaycastField field;
    const std::vector<RaySegment> segments = FallingSegments();
    // Has room for one result per segment; the call is given no capacity for this array, so the
    // size must not be smaller.
    std::vector<BatchedRaycastResult> results(segments.size());
    for (auto _ : state)
    {
        const size_t written = GetIPhysXRaycast()->BatchedRaycast(segments.data(), segments.size(), results.data(), ~0u,
                                                                  true, kQueryTriggerUseGlobal);
        benchmark::DoNotOptimize(written);
    }
}

void RaycastPerSegment(benchmark::State& state)
{
    RaycastField field;
    const std::vector<RaySegment> segments = FallingSegments();
    for (auto _ : state)
    {
        int hits = 0;
        for (const RaySegment& segment : segments)
        {
            RaycastHit hit;
            hits +=
                field.Manager().Raycast(Ray{segment.start, Vector3f(0, -1, 0)}, ~0u, kQueryTriggerUseGlobal, hit, 6.0f);
        }
        benchmark::DoNotOptimize(hits);
    }
}

// A ray along the first row of boxes, through all ten.
const Vector3f kRowOrigin(-5.0f, 0.0f, 0.0f);

void GlueRaycastAll(benchmark::State& state)
{
    RaycastField field;
    for (auto _ : state)
    {
        const dynamic_array<RaycastHit>& hits =
            field.Manager().RaycastAll(Ray{kRowOrigin, Vector3f(1, 0, 0)}, ~0u, kQueryTriggerUseGlobal, 100.0f);
        benchmark::DoNotOptimize(hits.size());
    }
}

// The same boxes as the kit makes them (a box in a compound) in a world of
// the solver's own, every hit gathered by the solver's ray test.
void SolverRayTest(benchmark::State& state)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    // The world keeps pointers to the three objects above, so it is declared after them and
    // destroyed before them.
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    btBoxShape box(btVector3(kHalfExtent, kHalfExtent, kHalfExtent));
    std::vector<std::unique_ptr<btCompoundShape>> compounds;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    for (int i = 0; i < kBoxesPerSide * kBoxesPerSide; ++i)
    {
        // The false turns off the compound's own bounding tree, which a single child does not
        // need. The compounds share one box, which the world outlives neither by pointer nor by
        // use, as all are local here.
        compounds.push_back(std::make_unique<btCompoundShape>(false));
        compounds.back()->addChildShape(btTransform::getIdentity(), &box);
        objects.push_back(std::make_unique<btCollisionObject>());
        objects.back()->setCollisionShape(compounds.back().get());
        const PhysicsKitVec3 position = BoxPosition(i);
        // The position is set before the object is added, since the broadphase takes its bounds
        // from the transform.
        objects.back()->getWorldTransform().setOrigin(btVector3(position.x, position.y, position.z));
        world.addCollisionObject(objects.back().get());
    }
    world.updateAabbs();
    const btVector3 from(kRowOrigin.x, kRowOrigin.y, kRowOrigin.z);
    const btVector3 to = from + btVector3(100.0f, 0, 0);
    for (auto _ : state)
    {
        // A new callback for each cast, because it collects hits in arrays that would otherwise
        // keep growing.
        btCollisionWorld::AllHitsRayResultCallback hits(from, to);
        world.rayTest(from, to, hits);
        benchmark::DoNotOptimize(hits.m_collisionObjects.size());
    }
    // The objects are declared after the world and so are destroyed first; removing them here
    // keeps the world from holding dangling pointers.
    for (auto& object : objects)
        world.removeCollisionObject(object.get());
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("RaycastPerSegment", RaycastPerSegment)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BatchedRaycast", BatchedRaycast)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("SolverRayTest", SolverRayTest)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("GlueRaycastAll", GlueRaycastAll)->Unit(benchmark::kMicrosecond);
    // Each pair names the measured benchmark first and its baseline second, spelled exactly as
    // registered above.
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the baseline",
                                   {{"BatchedRaycast", "RaycastPerSegment"}, {"GlueRaycastAll", "SolverRayTest"}});
}
