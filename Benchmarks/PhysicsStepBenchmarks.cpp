// The physics glue's fixed step (one kit step run as an engine job, then the
// write-back of every body's pose into its transform) with 1,000 awake
// bodies, against the solver's own step of the same bodies.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsRegistration.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/Rigidbody.h"
#include "TestSupport/TestEnvironment.h"

#include "Platform/Physics/PhysicsKit.h"

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace
{
// Builds the same 1,000 falling spheres twice, once through the engine's objects and managers and
// once straight in Bullet, and times one step of each. GridPosition and the constants here keep
// the two layouts alike. Each benchmark builds its world before its timed loop and takes it apart
// afterwards, so only the step itself is measured. main registers both and asks for the glue's
// time divided by the solver's.
constexpr int kBodiesPerSide = 10;
constexpr float kSpacing = 3.0f;
constexpr float kRadius = 0.5f;
// Goes only to stepSimulation in the solver's benchmark. FixedUpdate takes no step argument, so
// changing this value alone would alter one side of the ratio.
constexpr float kStep = 0.02f;

// The bodies stand apart in a 10 x 10 x 10 grid and fall: all awake, no contacts.
Vector3f GridPosition(int index)
{
    // Reads the index as three decimal digits: units give x, tens y and hundreds z. Index 257
    // becomes cell (7, 5, 2) and position (21, 15, 6).
    return Vector3f(float(index % kBodiesPerSide) * kSpacing, float(index / kBodiesPerSide % kBodiesPerSide) * kSpacing,
                    float(index / (kBodiesPerSide * kBodiesPerSide)) * kSpacing);
}

void EnsureEngine()
{
    // The benchmark library may call a benchmark function several times while it settles on an
    // iteration count; the static makes this set-up run on the first call only.
    static const bool started = [] {
        StartTestEnvironment({.registerProgram = [] {
            RegisterPhysics();
            RegisterObjectClassCallbacks<Rigidbody>();
        }});
        GameObject::InitializeClass();
        BuildMessageRegistry();
        FinalizeMessageHandlers();
        return true;
    }();
    (void)started;
}

void GlueFixedStep(benchmark::State& state)
{
    EnsureEngine();
    // From here on everything is made anew for each call and undone at the end, unlike the set-up
    // in EnsureEngine.
    CreateJobScheduler(2);
    PhysicsManager::InitializeClass();
    auto* time =
        static_cast<TimeManager*>(CreateObjectOfClass(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerPtrInContext(ManagerContext::kTimeManager, time);
    auto* manager = static_cast<PhysicsManager*>(
        CreateObjectOfClass(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerPtrInContext(ManagerContext::kPhysicsManager, manager);
    // One material, taken from index 0, serves every sphere. It is dereferenced below, so the kit
    // must already hold at least one material at this point.
    PhysicsKitMaterial* material = nullptr;
    GetKitPhysics()->GetMaterials(&material, 1, 0);

    std::vector<GameObject*> objects;
    for (int i = 0; i < kBodiesPerSide * kBodiesPerSide * kBodiesPerSide; ++i)
    {
        auto* gameObject = static_cast<GameObject*>(
            CreateObjectOfClass(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
        auto* transform =
            static_cast<Transform*>(CreateObjectOfClass(Transform::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        transform->Reset();
        gameObject->AddComponentInternal(transform);
        transform->SetPosition(GridPosition(i));
        gameObject->Activate();
        auto* body =
            static_cast<Rigidbody*>(CreateObjectOfClass(Rigidbody::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->AddComponentInternal(body);
        // GetActor is dereferenced on the next line, so the body must have its actor by the time
        // this call returns.
        body->AwakeAfterLoad(0);
        body->GetActor()->CreateShape(PhysicsKitGeometry::Sphere(kRadius), *material);
        // Comes after CreateShape so that the mass distribution can take the sphere into account.
        body->UpdateMassDistribution();
        objects.push_back(gameObject);
    }

    for (auto _ : state)
        manager->FixedUpdate();

    for (GameObject* gameObject : objects)
    {
        // Takes components off from the highest index down. The pointer is read before the removal
        // because that index is no longer valid afterwards, and the game object is deleted only
        // once it holds no components.
        while (gameObject->GetComponentCount() > 0)
        {
            Component* component = gameObject->GetComponentAtIndex(gameObject->GetComponentCount() - 1);
            gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
            DeleteObject(component);
        }
        DeleteObject(gameObject);
    }
    // Undoes the set-up in reverse: the managers go before the physics class clean-up, and the job
    // scheduler goes last.
    DeleteObject(manager);
    DeleteObject(time);
    PhysicsManager::CleanupClass();
    DestroyJobScheduler();
}

// The same bodies as the kit makes them (a sphere in a compound, unit mass)
// in a world of the solver's own, stepped directly.
void SolverStepSimulation(benchmark::State& state)
{
    // The world keeps pointers to these four objects without owning them. They are declared before
    // it so that they are destroyed after it.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    // One sphere is shared by all the compounds, which do not own their child shapes, so it must
    // outlive them.
    btSphereShape sphere(kRadius);
    std::vector<std::unique_ptr<btCompoundShape>> compounds;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (int i = 0; i < kBodiesPerSide * kBodiesPerSide * kBodiesPerSide; ++i)
    {
        // Passing false leaves out the compound's own bounding-volume tree, which would bring
        // nothing for a single child.
        compounds.push_back(std::make_unique<btCompoundShape>(false));
        compounds.back()->addChildShape(btTransform::getIdentity(), &sphere);
        btVector3 inertia;
        compounds.back()->calculateLocalInertia(1.0f, inertia);
        // With no motion state, the body takes its starting pose from m_startWorldTransform, which
        // is therefore filled in before the body is made.
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, compounds.back().get(), inertia);
        const Vector3f position = GridPosition(i);
        info.m_startWorldTransform.setOrigin(btVector3(position.x, position.y, position.z));
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
    }
    // With zero as the maximum number of substeps, Bullet advances by the whole kStep in a single
    // step instead of dividing it into fixed substeps.
    for (auto _ : state)
        world.stepSimulation(kStep, 0);
    // The vector of bodies is destroyed before the world, so without this the world's destructor
    // would reach bodies that are already freed.
    for (auto& body : bodies)
        world.removeRigidBody(body.get());
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("SolverStepSimulation", SolverStepSimulation)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("GlueFixedStep", GlueFixedStep)->Unit(benchmark::kMicrosecond);
    // The first name of the pair is divided by the second, and both must match the names
    // registered above.
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the solver's own step",
                                   {{"GlueFixedStep", "SolverStepSimulation"}});
}
