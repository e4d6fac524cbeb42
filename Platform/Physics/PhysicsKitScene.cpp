/*
 * Runs a physics scene on a Bullet world: it keeps the actors, joints and cloths, steps them in a
 * task and turns the outcome into callbacks. A step has two halves. Simulate applies kinematic
 * targets and joint limits and launches the task; FetchResults takes in the finished step,
 * compares the touching shape pairs with those of the previous fetch and reports what was found,
 * kept or lost. The filter shader is asked both when Bullet pairs actors and when contacts are
 * gathered. Ray and box queries walk the scene's own actor list, not the Bullet world, and are
 * refused between the two halves.
 */
#include "Platform/Physics/PhysicsKitInternal.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace
{
// Contact points closer than this count as touching.
constexpr float kTouchDistance = 0.01f;
// How far past its end, relative to its length (at least 1), a ray still meets a surface.
constexpr float kRayEndSlack = 0.00001f;

// Used when the scene has no filter shader. No notify flag is among these, so such a scene solves
// contacts without reporting touches.
uint16_t DefaultPairFlags()
{
    return kPhysicsKitPairSolveContact | kPhysicsKitPairDetectDiscreteContact;
}

float Combine(PhysicsKitCombineMode mode, float a, float b)
{
    switch (mode)
    {
    case kPhysicsKitCombineMin: return std::min(a, b);
    case kPhysicsKitCombineMultiply: return a * b;
    case kPhysicsKitCombineMax: return std::max(a, b);
    // A mode not named above gets the average as well. For 0.8 and 0.2 the results are 0.2, 0.16,
    // 0.8 and 0.5, in the order of the cases.
    default: return 0.5f * (a + b);
    }
}

// The pair's materials combine by the higher of the two modes; friction is
// off when either material disables it.
bool CombineMaterials(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int, int,
                      const btCollisionObjectWrapper* wrap1, int, int)
{
    const PhysicsKitShape* shape0 = ShapeOfSolverShape(wrap0->getCollisionShape());
    const PhysicsKitShape* shape1 = ShapeOfSolverShape(wrap1->getCollisionShape());
    // The point then keeps the friction and restitution Bullet has already given it.
    if (shape0 == nullptr || shape1 == nullptr || shape0->GetMaterial() == nullptr || shape1->GetMaterial() == nullptr)
        return false;
    const PhysicsKitMaterial& m0 = *shape0->GetMaterial();
    const PhysicsKitMaterial& m1 = *shape1->GetMaterial();
    // Compares the enum values, so their numeric order is the precedence of the modes, and
    // reordering the enum would change how materials mix.
    const auto frictionMode = std::max(m0.GetFrictionCombineMode(), m1.GetFrictionCombineMode());
    const auto restitutionMode = std::max(m0.GetRestitutionCombineMode(), m1.GetRestitutionCombineMode());
    const bool noFriction = ((m0.GetFlags() | m1.GetFlags()) & kPhysicsKitMaterialDisableFriction) != 0;
    // Bullet takes one friction value for a point, and it comes from the dynamic friction of the
    // materials. Restitution is not affected by the disabling flag.
    point.m_combinedFriction =
        noFriction ? 0.0f : Combine(frictionMode, m0.GetDynamicFriction(), m1.GetDynamicFriction());
    point.m_combinedRestitution = Combine(restitutionMode, m0.GetRestitution(), m1.GetRestitution());
    return true;
}

bool IsTrigger(const PhysicsKitShape& shape)
{
    return (shape.GetFlags() & kPhysicsKitShapeTrigger) != 0;
}

// A shape with neither flag, such as one meant for queries alone, forms no pair in the simulation.
bool TakesPart(const PhysicsKitShape& shape)
{
    return (shape.GetFlags() & (kPhysicsKitShapeSimulation | kPhysicsKitShapeTrigger)) != 0;
}

// A kinematic actor follows its targets and not the forces, so it does not count as moving here.
bool IsMovingDynamic(PhysicsKitActor& actor)
{
    return actor.GetType() == kPhysicsKitRigidDynamic && !actor.IsKinematic();
}

// Steps the world, then its cloths, on the thread the dispatcher chose.
class StepTask : public PhysicsKitTask
{
public:
    StepTask(btDiscreteDynamicsWorld& world, const PhysicsKitVector<PhysicsKitCloth*>& cloths)
        : m_World(world), m_Cloths(cloths)
    {
    }
    void Run() override
    {
        // With zero substeps Bullet takes the whole time as a single step instead of cutting it
        // into fixed slices.
        m_World.stepSimulation(m_Dt, 0);
        const PhysicsKitVec3 gravity = FromSolver(m_World.getGravity());
        // Cloths come after the world, so the actors have already reached their new poses when a
        // cloth is stepped.
        for (PhysicsKitCloth* cloth : m_Cloths)
            PhysicsKitInternal::StepCloth(*cloth, m_Dt, gravity);
        // Must stay the last act of Run: from here on the fetching thread may read and change the
        // scene. The release order pairs with the acquire in CheckResults, so whoever sees true
        // also sees the results of the step.
        m_Done.store(true, std::memory_order_release);
    }
    const char* GetName() const override { return "PhysicsKit Step"; }

    float m_Dt = 0.0f;
    // Starts as true because no step is pending. CheckResults looks at simulating first, so this
    // is not mistaken for a finished step.
    std::atomic<bool> m_Done{true};

private:
    btDiscreteDynamicsWorld& m_World;
    const PhysicsKitVector<PhysicsKitCloth*>& m_Cloths;
};
} // namespace

// Decides actor pairs as the filter shader decides their shape pairs.
class ShaderPairFilter : public btOverlapFilterCallback
{
public:
    explicit ShaderPairFilter(const PhysicsKitSceneDesc& desc) : m_Desc(desc) {}

    // False when the shader suppresses the pair.
    bool DecideShapes(const PhysicsKitShape& a, const PhysicsKitShape& b, uint16_t& pairFlags) const
    {
        // Asked before the shader, which therefore never hears of shapes that take no part.
        if (!TakesPart(a) || !TakesPart(b))
            return false;
        if (m_Desc.filterShader == nullptr)
        {
            pairFlags = DefaultPairFlags();
            return true;
        }
        // Cleared first, so a shader that sets no flag leaves the pair without contact response or
        // reports.
        pairFlags = 0;
        const uint32_t attributes0 = IsTrigger(a) ? kPhysicsKitFilterObjectTrigger : 0;
        const uint32_t attributes1 = IsTrigger(b) ? kPhysicsKitFilterObjectTrigger : 0;
        const uint16_t answer =
            m_Desc.filterShader(attributes0, a.GetSimulationFilterData(), attributes1, b.GetSimulationFilterData(),
                                pairFlags, m_Desc.filterShaderData, m_Desc.filterShaderDataSize);
        // Only the suppress bit is looked at; a pair with any other answer passes with the flags
        // the shader wrote.
        return (answer & kPhysicsKitFilterSuppress) == 0;
    }

    // Whether some shape pair of the two actors passes; respond: one of the
    // passing pairs asks for a contact response.
    bool DecideActors(PhysicsKitActor& a, PhysicsKitActor& b, bool* respond) const
    {
        bool passes = false;
        bool response = false;
        PhysicsKitActor::Solver& solverA = PhysicsKitInternal::SolverOf(a);
        PhysicsKitActor::Solver& solverB = PhysicsKitInternal::SolverOf(b);
        // There is no early exit, because a later pair may still ask for a response after an
        // earlier one has passed. Actors with 3 and 4 shapes can cost 12 calls of the shader.
        for (PhysicsKitShape* shapeA : solverA.shapes)
        {
            for (PhysicsKitShape* shapeB : solverB.shapes)
            {
                uint16_t flags = 0;
                if (!DecideShapes(*shapeA, *shapeB, flags))
                    continue;
                passes = true;
                // A trigger never causes a response, even when the shader asks for contacts to be
                // solved.
                if (!IsTrigger(*shapeA) && !IsTrigger(*shapeB) && (flags & kPhysicsKitPairSolveContact))
                    response = true;
            }
        }
        if (respond != nullptr)
            *respond = response;
        return passes;
    }

    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        PhysicsKitActor* a = ActorOfObject(static_cast<btCollisionObject*>(proxy0->m_clientObject));
        PhysicsKitActor* b = ActorOfObject(static_cast<btCollisionObject*>(proxy1->m_clientObject));
        // At least one side must be a dynamic actor that is not kinematic. Two static or kinematic
        // actors are therefore never paired, and a trigger on one does not notice the other.
        if (a == b || (!IsMovingDynamic(*a) && !IsMovingDynamic(*b)))
            return false;
        return DecideActors(*a, *b, nullptr);
    }

private:
    // Refers to the copy held by PhysicsKitScene::Solver, not to the description the caller passed
    // in.
    const PhysicsKitSceneDesc& m_Desc;
};

// A pair responds only when its shapes ask for a contact response.
class ShaderDispatcher : public btCollisionDispatcher
{
public:
    ShaderDispatcher(btCollisionConfiguration* configuration, const ShaderPairFilter& filter)
        : btCollisionDispatcher(configuration), m_Filter(filter)
    {
    }
    bool needsResponse(const btCollisionObject* object0, const btCollisionObject* object1) override
    {
        // Bullet's own rules, such as objects marked as having no contact response, come first and
        // can only turn the answer to false.
        if (!btCollisionDispatcher::needsResponse(object0, object1))
            return false;
        bool respond = false;
        // The answer covers the whole pair of actors: one shape pair that asks for a response is
        // enough.
        m_Filter.DecideActors(*ActorOfObject(object0), *ActorOfObject(object1), &respond);
        return respond;
    }

private:
    const ShaderPairFilter& m_Filter;
};

struct PhysicsKitScene::Solver
{
    // Members are built in the order of their declaration, and each is given references to earlier
    // ones: the filter to the description, the dispatcher to the filter, the world to the parts
    // above it, the task to the world and the cloths. Destruction runs backwards, so the world
    // goes before what it points to. Reordering the members would break both.
    explicit Solver(const PhysicsKitSceneDesc& sceneDesc)
        : desc(sceneDesc), filter(desc), dispatcher(&configuration, filter),
          world(&dispatcher, &broadphase, &constraintSolver, &configuration), stepTask(world, cloths)
    {
    }

    PhysicsKitSceneDesc desc;
    ShaderPairFilter filter;
    btDefaultCollisionConfiguration configuration;
    ShaderDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver constraintSolver;
    btDiscreteDynamicsWorld world;
    PhysicsKitVector<PhysicsKitCloth*> cloths;
    StepTask stepTask;
    // True from Simulate until a fetch succeeds, which is longer than the task itself runs.
    // Another step and the queries are refused for that whole time.
    bool simulating = false;
    PhysicsKitVector<PhysicsKitActor*> actors;
    PhysicsKitVector<PhysicsKitJoint*> joints;
    // Pairs touching at the last fetch, and pairs whose shape left since.
    PhysicsKitMap<PhysicsKitShapePair, PhysicsKitPairState> touching;
    // The shapes named here may no longer exist when the pair is reported, so a receiver has to
    // look at the removed flags before it uses the pointers.
    PhysicsKitVector<std::pair<PhysicsKitShapePair, PhysicsKitPairState>> removedPairs;
};

const PhysicsKitVector<PhysicsKitActor*>& PhysicsKitInternal::ActorsOf(const PhysicsKitScene& scene)
{
    return scene.m_Solver->actors;
}

PhysicsKitScene::PhysicsKitScene(const PhysicsKitSceneDesc& desc)
    : m_TaskManager(desc.cpuDispatcher), m_EventCallback(desc.simulationEventCallback), m_Flags(desc.flags)
{
    m_Solver = PhysicsKitNew<Solver>(desc);
    // Replaces Bullet's test of groups and masks. It is set before an actor can enter, so each
    // pair goes through the filter.
    m_Solver->broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&m_Solver->filter);
    // Has Bullet refresh the boxes of sleeping and static objects in each step too, so one that
    // was moved by hand is still paired correctly.
    m_Solver->world.setForceUpdateAllAabbs(true);
    SetGravity(desc.gravity);
    SetBounceThresholdVelocity(desc.bounceThresholdVelocity);
}

// Expects the joints, actors and cloths to be gone already, which Release sees to before it gets
// here.
PhysicsKitScene::~PhysicsKitScene()
{
    PhysicsKitDelete(m_Solver);
}

PhysicsKitScene* PhysicsKitPhysics::CreateScene(const PhysicsKitSceneDesc& desc)
{
    // Written as a negated comparison because each comparison with NaN is false, so NaN is refused
    // together with negative values.
    if (!IsFinite(desc.gravity) || !(desc.bounceThresholdVelocity >= 0.0f))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the scene description is not valid");
        return nullptr;
    }
    // This is a single global of Bullet, so scenes share it and each creation stores the same
    // function again. Bullet calls it for contacts in which an object carries the custom material
    // flag.
    gContactAddedCallback = &CombineMaterials;
    return new (PhysicsKitAllocateRequired(sizeof(PhysicsKitScene))) PhysicsKitScene(desc);
}

void PhysicsKitScene::Release()
{
    // A step in flight uses the world and the lists, so it is waited for first. This is a full
    // fetch, so the event callback can still be called during Release.
    if (m_Solver->simulating)
        FetchResults(true);
    // Joints go before the actors they link. This loop and the two below end only because the
    // Release of an object takes it off the list.
    while (!m_Solver->joints.empty())
        m_Solver->joints.back()->Release();
    while (!m_Solver->actors.empty())
        m_Solver->actors.back()->Release();
    while (!m_Solver->cloths.empty())
        m_Solver->cloths.back()->Release();
    this->~PhysicsKitScene();
    PhysicsKitFree(this);
}

void PhysicsKitScene::SetGravity(const PhysicsKitVec3& gravity)
{
    if (!IsFinite(gravity))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "gravity is not finite");
        return;
    }
    // Bullet also passes the new value on to the active bodies that are already in the world.
    m_Solver->world.setGravity(ToSolver(gravity));
}

PhysicsKitVec3 PhysicsKitScene::GetGravity() const
{
    return FromSolver(m_Solver->world.getGravity());
}

void PhysicsKitScene::SetBounceThresholdVelocity(float velocity)
{
    if (!(velocity >= 0.0f))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the bounce threshold must be zero or more");
        return;
    }
    // Bullet gives no bounce to a contact whose approach speed is below this threshold.
    m_Solver->world.getSolverInfo().m_restitutionVelocityThreshold = velocity;
}

float PhysicsKitScene::GetBounceThresholdVelocity() const
{
    return m_Solver->world.getSolverInfo().m_restitutionVelocityThreshold;
}

void PhysicsKitInternal::AddToWorld(PhysicsKitScene& scene, PhysicsKitActor& actor)
{
    PhysicsKitActor::Solver& solver = SolverOf(actor);
    btDiscreteDynamicsWorld& world = SolverOf(scene).world;
    // Bodies need the rigid body call to get gravity and to be moved by the step; an object
    // without a body only collides.
    if (btRigidBody* body = solver.Body())
        world.addRigidBody(body);
    else
        world.addCollisionObject(solver.object);
    // Kept apart from being in the scene, because an actor can belong to a scene without being in
    // the Bullet world.
    solver.inWorld = true;
}

void PhysicsKitInternal::RemoveFromWorld(PhysicsKitScene& scene, PhysicsKitActor& actor)
{
    PhysicsKitActor::Solver& solver = SolverOf(actor);
    btDiscreteDynamicsWorld& world = SolverOf(scene).world;
    if (btRigidBody* body = solver.Body())
        world.removeRigidBody(body);
    else
        world.removeCollisionObject(solver.object);
    solver.inWorld = false;
}

void PhysicsKitScene::AddActor(PhysicsKitActor& actor)
{
    if (actor.GetScene() != nullptr)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidOperation, "the actor is in a scene already");
        return;
    }
    PhysicsKitInternal::SetScene(actor, this);
    m_Solver->actors.push_back(&actor);
    // An actor without shapes is listed in the scene but stays out of the Bullet world, and its
    // inWorld flag stays false.
    if (PhysicsKitInternal::SolverOf(actor).compound.getNumChildShapes() > 0)
        PhysicsKitInternal::AddToWorld(*this, actor);
}

void PhysicsKitScene::RemoveActor(PhysicsKitActor& actor)
{
    auto& actors = m_Solver->actors;
    auto found = std::find(actors.begin(), actors.end(), &actor);
    if (found == actors.end())
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidOperation, "the actor is not in this scene");
        return;
    }
    // Comes first, while the actor still has its scene: it records the lost touches and takes out
    // the constraints, which must not stay in the world after their body has left. None of these
    // calls changes the actor list, so the iterator found above is still good for the erase.
    PhysicsKitInternal::ActorLeaving(*this, actor);
    if (PhysicsKitInternal::SolverOf(actor).inWorld)
        PhysicsKitInternal::RemoveFromWorld(*this, actor);
    actors.erase(found);
    PhysicsKitInternal::SetScene(actor, nullptr);
}

uint32_t PhysicsKitScene::GetNbActors(uint32_t typeMask) const
{
    const auto actors =
        std::count_if(m_Solver->actors.begin(), m_Solver->actors.end(),
                      [typeMask](const PhysicsKitActor* actor) { return (actor->GetType() & typeMask) != 0; });
    // Cloths are in a list of their own and not among the actors, so they are counted separately.
    const size_t cloths = (typeMask & kPhysicsKitActorCloth) != 0 ? m_Solver->cloths.size() : 0;
    return uint32_t(size_t(actors) + cloths);
}

void PhysicsKitScene::AddCloth(PhysicsKitCloth& cloth)
{
    if (cloth.GetScene() != nullptr)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidOperation, "the cloth is in a scene already");
        return;
    }
    PhysicsKitInternal::SetScene(cloth, this);
    // A cloth does not enter the Bullet world; being in this list is what makes StepTask step it.
    m_Solver->cloths.push_back(&cloth);
}

uint32_t PhysicsKitScene::GetCloths(PhysicsKitCloth** buffer, uint32_t bufferSize, uint32_t startIndex) const
{
    const uint32_t count = uint32_t(m_Solver->cloths.size());
    // Keeps the subtraction below from wrapping. With 5 cloths, a start of 3 and room for 4, two
    // are copied.
    if (startIndex >= count)
        return 0;
    const uint32_t copied = std::min(bufferSize, count - startIndex);
    std::copy_n(m_Solver->cloths.begin() + startIndex, copied, buffer);
    return copied;
}

void PhysicsKitInternal::ClothLeaving(PhysicsKitScene& scene, PhysicsKitCloth& cloth)
{
    auto& cloths = SolverOf(scene).cloths;
    cloths.erase(std::remove(cloths.begin(), cloths.end(), &cloth), cloths.end());
    SetScene(cloth, nullptr);
}

// Pairs of a leaving shape are reported lost, marked removed, at the next fetch.
void PhysicsKitInternal::ShapeLeaving(PhysicsKitScene& scene, PhysicsKitShape& shape)
{
    PhysicsKitScene::Solver& solver = SolverOf(scene);
    for (auto it = solver.touching.begin(); it != solver.touching.end();)
    {
        // Tells which side of the pair the shape is on, or -1 when the pair does not concern it.
        const int side = it->first.shapes[0] == &shape ? 0 : it->first.shapes[1] == &shape ? 1 : -1;
        if (side < 0)
        {
            ++it;
            continue;
        }
        // A copy, since the erase below destroys the entry. That erase also gives the next
        // iterator, which is why the loop header does not advance.
        PhysicsKitPairState state = it->second;
        state.removedFlags |= uint16_t(side == 0 ? kPhysicsKitPairRemovedShape0 : kPhysicsKitPairRemovedShape1);
        solver.removedPairs.emplace_back(it->first, state);
        it = solver.touching.erase(it);
    }
    // Covers two shapes of one pair that both leave before the next fetch: the first departure has
    // moved the pair here, and the second adds its own flag. Entries added just above get the same
    // bit again, which changes nothing.
    for (auto& [pair, state] : solver.removedPairs)
    {
        if (pair.shapes[0] == &shape)
            state.removedFlags |= kPhysicsKitPairRemovedShape0;
        if (pair.shapes[1] == &shape)
            state.removedFlags |= kPhysicsKitPairRemovedShape1;
    }
}

void PhysicsKitInternal::ActorLeaving(PhysicsKitScene& scene, PhysicsKitActor& actor)
{
    for (PhysicsKitShape* shape : SolverOf(actor).shapes)
        ShapeLeaving(scene, *shape);
    // Joints lose a body that leaves: their constraint leaves the solver.
    for (PhysicsKitJoint* joint : SolverOf(scene).joints)
    {
        PhysicsKitJoint::Solver& jointSolver = SolverOf(*joint);
        if (jointSolver.actors[0] != &actor && jointSolver.actors[1] != &actor)
            continue;
        if (jointSolver.actors[0] != nullptr || jointSolver.actors[1] != nullptr)
            SolverOf(scene).world.removeConstraint(jointSolver.constraint);
        // Both sides are cleared even if one actor leaves. JointLeaving reads actors[1] to learn
        // whether the constraint is still in the world, so it is not taken out twice. The joint
        // itself stays in the scene's list.
        jointSolver.actors[0] = nullptr;
        jointSolver.actors[1] = nullptr;
    }
}

void PhysicsKitInternal::AddJoint(PhysicsKitScene& scene, PhysicsKitJoint& joint)
{
    SetScene(joint, &scene);
    SolverOf(scene).joints.push_back(&joint);
    // The second argument turns off collisions between the two bodies the joint links.
    SolverOf(scene).world.addConstraint(SolverOf(joint).constraint, true);
}

void PhysicsKitInternal::JointLeaving(PhysicsKitScene& scene, PhysicsKitJoint& joint)
{
    PhysicsKitJoint::Solver& jointSolver = SolverOf(joint);
    // Null means that ActorLeaving has already taken the constraint out of the world.
    if (jointSolver.actors[1] != nullptr)
        SolverOf(scene).world.removeConstraint(jointSolver.constraint);
    auto& joints = SolverOf(scene).joints;
    joints.erase(std::remove(joints.begin(), joints.end(), &joint), joints.end());
    SetScene(joint, nullptr);
}

bool PhysicsKitScene::Simulate(float dt, PhysicsKitTask* completionTask)
{
    if (m_Solver->simulating)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidOperation, "the scene is simulating: fetch the results first");
        return false;
    }
    // The first test refuses zero, negative times and NaN, the second refuses infinity.
    if (!(dt > 0.0f) || !std::isfinite(dt))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the time step must be greater than zero");
        return false;
    }
    for (PhysicsKitActor* actor : m_Solver->actors)
    {
        PhysicsKitActor::Solver& solver = PhysicsKitInternal::SolverOf(*actor);
        // Actors without a new target are skipped. The target is composed with massFrame because
        // the transform set below is that of the Bullet body, whose origin is its centre of mass.
        if (!solver.kinematic || !solver.hasTarget)
            continue;
        // The solver moves a kinematic body by the change of its frame in the step.
        solver.object->setWorldTransform(solver.target * solver.massFrame);
        // A target serves one step; without a new one the actor is not moved in the next.
        solver.hasTarget = false;
    }
    for (PhysicsKitJoint* joint : m_Solver->joints)
    {
        PhysicsKitJoint::Solver& solver = PhysicsKitInternal::SolverOf(*joint);
        // Bullet compares impulses, which are force times duration, so the limit is set anew for
        // each step: a break force of 600 gives 12 for a step of 0.02 and 6 for one of 0.01.
        solver.constraint->setBreakingImpulseThreshold(solver.breakForce * dt);
    }
    m_Solver->simulating = true;
    StepTask& step = m_Solver->stepTask;
    step.m_Dt = dt;
    // Has to be cleared before the task is let go. Done later, it could overwrite the true that
    // the task has stored, and a blocking fetch would then wait for ever.
    step.m_Done.store(false, std::memory_order_relaxed);
    step.SetContinuation(&m_TaskManager, completionTask);
    // Comes last, since the task may run from this call on. The step's time, the flag and the
    // continuation must be in place by then.
    step.RemoveReference();
    return true;
}

bool PhysicsKitScene::CheckResults(bool block)
{
    // Without a step there is nothing to fetch, so even a blocking call returns at once.
    if (!m_Solver->simulating)
        return false;
    // Waits by giving up its time slice and does not run the task itself, so another thread has to
    // do that unless the step is already done.
    while (block && !m_Solver->stepTask.m_Done.load(std::memory_order_acquire))
        std::this_thread::yield();
    return m_Solver->stepTask.m_Done.load(std::memory_order_acquire);
}

namespace
{
// What one fetch reports, built from the solver's contact manifolds.
struct FetchReport
{
    struct Touch
    {
        PhysicsKitPairState state;
        // The contact reports of FetchResults point into this vector instead of copying it, so the
        // report must outlive the callbacks.
        PhysicsKitVector<PhysicsKitContactPoint> contacts;
        bool responded = false;
    };
    PhysicsKitMap<PhysicsKitShapePair, Touch> touches;
};

PhysicsKitShape* ShapeAt(PhysicsKitActor& actor, int index)
{
    const auto& shapes = PhysicsKitInternal::SolverOf(actor).shapes;
    // The index is that of the child in the actor's compound, so the shape list must keep the
    // order of the compound's children. Bullet's -1 and indices past the list give null, and the
    // contact is skipped.
    return index >= 0 && size_t(index) < shapes.size() ? shapes[size_t(index)] : nullptr;
}

void CollectTouches(PhysicsKitScene::Solver& scene, FetchReport& report)
{
    btDispatcher& dispatcher = scene.dispatcher;
    for (int m = 0; m < dispatcher.getNumManifolds(); ++m)
    {
        const btPersistentManifold& manifold = *dispatcher.getManifoldByIndexInternal(m);
        PhysicsKitActor* actor0 = ActorOfObject(manifold.getBody0());
        PhysicsKitActor* actor1 = ActorOfObject(manifold.getBody1());
        // Asked once for the manifold, since the answer is the same for the whole pair of actors.
        const bool responded = scene.dispatcher.needsResponse(manifold.getBody0(), manifold.getBody1());
        for (int p = 0; p < manifold.getNumContacts(); ++p)
        {
            const btManifoldPoint& point = manifold.getContactPoint(p);
            // Bullet also keeps points where the shapes are near but still apart. At 0.005 a point
            // counts, at 0.02 it does not, and overlapping shapes have a negative distance.
            if (point.getDistance() > kTouchDistance)
                continue;
            PhysicsKitShape* shape0 = ShapeAt(*actor0, point.m_index0);
            PhysicsKitShape* shape1 = ShapeAt(*actor1, point.m_index1);
            if (shape0 == nullptr || shape1 == nullptr)
                continue;
            uint16_t pairFlags = 0;
            // A manifold belongs to two whole actors, so it can hold shape pairs that the shader
            // suppresses even though another pair let the actors through.
            if (!scene.filter.DecideShapes(*shape0, *shape1, pairFlags))
                continue;
            PhysicsKitContactPoint contact;
            contact.position = FromSolver(point.getPositionWorldOnB());
            contact.separation = point.getDistance();
            contact.normal = FromSolver(point.m_normalWorldOnB);
            contact.impulse = point.getAppliedImpulse();
            // Bullet may hand over the two bodies in either order. Without a fixed order a lasting
            // touch could return under the reversed key and be reported as both lost and found.
            PhysicsKitShapePair key{{shape0, shape1}};
            // Reports keep one order per pair: the shape made first comes first.
            if (PhysicsKitInternal::SerialOf(*shape1) < PhysicsKitInternal::SerialOf(*shape0))
            {
                std::swap(key.shapes[0], key.shapes[1]);
                // Bullet's normal points from the second body to the first. Turning it with the
                // swap keeps it pointing at shapes[0] of the report.
                contact.normal = {-contact.normal.x, -contact.normal.y, -contact.normal.z};
            }
            // The first contact of a pair creates the entry; later ones, even from another
            // manifold, add their point to it.
            FetchReport::Touch& touch = report.touches[key];
            touch.state.actors[0] = key.shapes[0]->GetActor();
            touch.state.actors[1] = key.shapes[1]->GetActor();
            touch.state.pairFlags = pairFlags;
            touch.state.trigger = IsTrigger(*shape0) || IsTrigger(*shape1);
            // Refers to the sorted key and not to Bullet's order. TriggerPairOf relies on that,
            // and when both shapes are triggers the first one takes the trigger's place.
            touch.state.triggerFirst = IsTrigger(*key.shapes[0]);
            touch.responded = responded && !touch.state.trigger && (pairFlags & kPhysicsKitPairSolveContact);
            touch.contacts.push_back(contact);
        }
    }
}

// A trigger pair names the trigger shape first.
PhysicsKitTriggerPair TriggerPairOf(const PhysicsKitShapePair& pair, const PhysicsKitPairState& state, uint32_t status)
{
    const uint16_t removedFlags = state.removedFlags;
    const bool firstIsTrigger = state.triggerFirst;
    PhysicsKitTriggerPair trigger;
    trigger.triggerShape = firstIsTrigger ? pair.shapes[0] : pair.shapes[1];
    trigger.otherShape = firstIsTrigger ? pair.shapes[1] : pair.shapes[0];
    trigger.status = status;
    // The removed flags are kept by position in the pair and are turned into roles here: if the
    // trigger is shape 1 and shape 1 has left, the report says that the trigger shape was removed.
    const uint16_t triggerRemoved = firstIsTrigger ? kPhysicsKitPairRemovedShape0 : kPhysicsKitPairRemovedShape1;
    const uint16_t otherRemoved = firstIsTrigger ? kPhysicsKitPairRemovedShape1 : kPhysicsKitPairRemovedShape0;
    if (removedFlags & triggerRemoved)
        trigger.flags |= kPhysicsKitTriggerRemovedTriggerShape;
    if (removedFlags & otherRemoved)
        trigger.flags |= kPhysicsKitTriggerRemovedOtherShape;
    return trigger;
}
} // namespace

bool PhysicsKitScene::FetchResults(bool block)
{
    if (!CheckResults(block))
        return false;
    Solver& solver = *m_Solver;
    // Cleared before the callbacks, so a callback may already query the scene or start from a
    // finished state.
    solver.simulating = false;

    PhysicsKitVector<PhysicsKitConstraintInfo> broken;
    for (PhysicsKitJoint* joint : solver.joints)
    {
        PhysicsKitJoint::Solver& jointSolver = PhysicsKitInternal::SolverOf(*joint);
        // Bullet disables a constraint whose impulse has passed the limit set in Simulate. The
        // reported flag makes sure that a break is told once, though the constraint stays disabled
        // in later fetches.
        if (jointSolver.reported || jointSolver.constraint->isEnabled())
            continue;
        jointSolver.broken = true;
        jointSolver.reported = true;
        broken.push_back({joint});
    }

    FetchReport report;
    CollectTouches(solver, report);

    PhysicsKitVector<PhysicsKitTriggerPair> triggers;
    struct ContactReport
    {
        PhysicsKitContactPairHeader header;
        PhysicsKitContactPair pair;
    };
    PhysicsKitVector<ContactReport> contacts;
    const auto addLost = [&](const PhysicsKitShapePair& pair, const PhysicsKitPairState& state) {
        // Uses the flags the shader gave at the last fetch in which the pair touched, as there is
        // no newer answer for a pair that has parted.
        if ((state.pairFlags & kPhysicsKitPairNotifyTouchLost) == 0)
            return;
        if (state.trigger)
        {
            triggers.push_back(TriggerPairOf(pair, state, kPhysicsKitPairNotifyTouchLost));
            return;
        }
        // A lost touch has no contact points, so the contact pointer and count of the pair are
        // left as they are constructed.
        ContactReport lost;
        lost.header.actors[0] = state.actors[0];
        lost.header.actors[1] = state.actors[1];
        if (state.removedFlags & kPhysicsKitPairRemovedShape0)
            lost.header.flags |= kPhysicsKitHeaderRemovedActor0;
        if (state.removedFlags & kPhysicsKitPairRemovedShape1)
            lost.header.flags |= kPhysicsKitHeaderRemovedActor1;
        lost.pair.shapes[0] = pair.shapes[0];
        lost.pair.shapes[1] = pair.shapes[1];
        lost.pair.flags = state.removedFlags;
        lost.pair.events = kPhysicsKitPairNotifyTouchLost;
        contacts.push_back(lost);
    };
    // ShapeLeaving has taken these pairs out of touching, so the loop after this one does not
    // report them again. They also come first, so a pair that left and touches anew is reported as
    // lost before it is found.
    for (const auto& [pair, state] : solver.removedPairs)
        addLost(pair, state);
    solver.removedPairs.clear();
    // If A-B and B-C touched at the last fetch and B-C and C-D touch now, then A-B is lost here,
    // while the loop below reports B-C as persisting and C-D as found.
    for (const auto& [pair, state] : solver.touching)
    {
        if (report.touches.find(pair) == report.touches.end())
            addLost(pair, state);
    }
    for (auto& [pair, touch] : report.touches)
    {
        const bool persists = solver.touching.find(pair) != solver.touching.end();
        const uint16_t event = persists ? kPhysicsKitPairNotifyTouchPersists : kPhysicsKitPairNotifyTouchFound;
        // The shader chooses per pair which events it wants to hear of; the pair is still
        // remembered in touching when the event is not wanted.
        if ((touch.state.pairFlags & event) == 0)
            continue;
        if (touch.state.trigger)
        {
            // Trigger pairs hear of touches found and lost only.
            if (event == kPhysicsKitPairNotifyTouchFound)
                triggers.push_back(TriggerPairOf(pair, touch.state, event));
            continue;
        }
        ContactReport found;
        found.header.actors[0] = touch.state.actors[0];
        found.header.actors[1] = touch.state.actors[1];
        found.pair.shapes[0] = pair.shapes[0];
        found.pair.shapes[1] = pair.shapes[1];
        // Points into the report, which is not changed any more and lasts until this method
        // returns. A callback that needs the contacts for longer has to copy them.
        found.pair.contacts = touch.contacts.data();
        found.pair.contactCount = uint32_t(touch.contacts.size());
        found.pair.flags = touch.responded ? kPhysicsKitPairHasImpulses : 0;
        found.pair.events = event;
        contacts.push_back(found);
    }
    // Replaced before the callbacks and not after them. A callback that removes an actor reaches
    // ShapeLeaving, which changes touching and removedPairs, and by now no loop is walking either
    // of them.
    solver.touching.clear();
    for (const auto& [pair, touch] : report.touches)
        solver.touching.emplace(pair, touch.state);

    // Checked this late because the pairs and broken joints have to be kept up to date even when
    // nobody listens.
    if (m_EventCallback == nullptr)
        return true;
    if (!broken.empty())
        m_EventCallback->OnConstraintBreak(broken.data(), uint32_t(broken.size()));
    // Contacts are passed on one pair at a time, each with its own header, while broken joints and
    // triggers go out as one batch each.
    for (const ContactReport& contact : contacts)
        m_EventCallback->OnContact(contact.header, &contact.pair, 1);
    if (!triggers.empty())
        m_EventCallback->OnTrigger(triggers.data(), uint32_t(triggers.size()));
    return true;
}

namespace
{
// The shape must be attached to an actor. The local pose applies first and the actor's pose after
// it.
btTransform WorldPoseOf(const PhysicsKitShape& shape)
{
    return ToSolver(shape.GetActor()->GetGlobalPose()) * ToSolver(shape.GetLocalPose());
}

// Whether the ray meets the box, widened a little so that flat boxes and
// grazing rays are kept: a cheap test before a shape's filter and exact cast.
bool RayMeetsBounds(const PhysicsKitVec3& origin, const PhysicsKitVec3& unitDir, float distance,
                    const PhysicsKitBounds& bounds)
{
    constexpr float kMargin = 0.001f;
    const float from[3] = {origin.x, origin.y, origin.z};
    const float along[3] = {unitDir.x, unitDir.y, unitDir.z};
    const float low[3] = {bounds.minimum.x, bounds.minimum.y, bounds.minimum.z};
    const float high[3] = {bounds.maximum.x, bounds.maximum.y, bounds.maximum.z};
    // From enter to leave is the stretch of the ray inside the slabs tested so far, and it starts
    // as the whole ray. From x = -5 along +x, a box from -1 to 1 narrows it to 3.999 and 6.001.
    // With a distance of 3, leave stays at 3, enter passes it and the box is missed. A ray that
    // starts inside keeps an enter of 0.
    float enter = 0.0f;
    float leave = distance;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float lowest = low[axis] - kMargin;
        const float highest = high[axis] + kMargin;
        // Parallel to the slab the division below would give infinities or NaN. Such a ray is
        // either between the two planes all along or never.
        if (along[axis] == 0.0f)
        {
            if (from[axis] < lowest || from[axis] > highest)
                return false;
            continue;
        }
        const float inverse = 1.0f / along[axis];
        float nearest = (lowest - from[axis]) * inverse;
        float farthest = (highest - from[axis]) * inverse;
        // Along a negative direction the upper plane is met first.
        if (nearest > farthest)
            std::swap(nearest, farthest);
        enter = std::max(enter, nearest);
        leave = std::min(leave, farthest);
        if (enter > leave)
            return false;
    }
    return true;
}

// Clears what the caller did not ask for; distance, actor, shape and face index stay in any case.
// Raycast calls it after the post filter, which therefore sees the complete hit.
void KeepAskedFields(uint16_t hitFlags, PhysicsKitRaycastHit& hit)
{
    if ((hitFlags & kPhysicsKitHitPosition) == 0)
        hit.position = PhysicsKitVec3();
    if ((hitFlags & kPhysicsKitHitNormal) == 0)
        hit.normal = PhysicsKitVec3();
    if ((hitFlags & kPhysicsKitHitUV) == 0)
        hit.u = hit.v = 0.0f;
}
} // namespace

bool PhysicsKitScene::Raycast(const PhysicsKitVec3& origin, const PhysicsKitVec3& unitDir, float distance,
                              PhysicsKitRaycastCallback& hits, uint16_t hitFlags,
                              const PhysicsKitFilterData& filterData, uint16_t queryFlags,
                              PhysicsKitQueryFilterCallback* filter) const
{
    // Reset before the checks, so a refused query does not leave the hits of an earlier one
    // standing. The block itself is not cleared and means something only when hasBlock is true.
    hits.hasBlock = false;
    hits.nbTouches = 0;
    if (m_Solver->simulating)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidOperation, "the scene cannot be queried during a step");
        return false;
    }
    if (!IsFinite(origin) || !IsFinite(unitDir) || !(distance >= 0.0f))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the ray is not finite");
        return false;
    }
    // A filter is used only if its query flag is set as well. With neither in use, each hit counts
    // as a block.
    const bool preFilter = filter != nullptr && (queryFlags & kPhysicsKitQueryPrefilter) != 0;
    const bool postFilter = filter != nullptr && (queryFlags & kPhysicsKitQueryPostfilter) != 0;
    PhysicsKitVector<PhysicsKitRaycastHit> touchHits;
    for (PhysicsKitActor* actor : m_Solver->actors)
    {
        // Anything that is not static counts as dynamic here, kinematic actors included.
        const uint16_t typeFlag =
            actor->GetType() == kPhysicsKitRigidStatic ? kPhysicsKitQueryStatic : kPhysicsKitQueryDynamic;
        if ((queryFlags & typeFlag) == 0)
            continue;
        for (PhysicsKitShape* shape : PhysicsKitInternal::SolverOf(*actor).shapes)
        {
            if ((shape->GetFlags() & kPhysicsKitShapeSceneQuery) == 0 ||
                !RayMeetsBounds(origin, unitDir, distance, shape->GetWorldBounds()))
                continue;
            PhysicsKitQueryHitType type =
                preFilter ? filter->PreFilter(filterData, *shape, *actor, queryFlags) : kPhysicsKitHitBlock;
            if (type == kPhysicsKitHitNone)
                continue;
            PhysicsKitRaycastHit hit;
            if (!shape->Raycast(origin, unitDir, distance, hit))
                continue;
            // The answer replaces that of the pre filter entirely. A hit answered with none fits
            // neither branch below and is dropped.
            if (postFilter)
                type = filter->PostFilter(filterData, hit);
            KeepAskedFields(hitFlags, hit);
            // Of two blocks at the same distance the earlier one stays.
            if (type == kPhysicsKitHitBlock && (!hits.hasBlock || hit.distance < hits.block.distance))
            {
                hits.block = hit;
                hits.hasBlock = true;
            }
            else if (type == kPhysicsKitHitTouch)
                touchHits.push_back(hit);
        }
    }
    bool touched = false;
    if (hits.maxTouches > 0)
    {
        // Touches wait in a list until now because the nearest block is known only after the last
        // actor. With a block at 5, a touch at 3 is passed on and one at 7 is not. They come in
        // the order of actors and shapes, not by distance.
        for (const PhysicsKitRaycastHit& hit : touchHits)
        {
            if (hits.hasBlock && hit.distance > hits.block.distance)
                continue;
            touched = true;
            hits.touches[hits.nbTouches++] = hit;
            if (hits.nbTouches < hits.maxTouches)
                continue;
            // The buffer is handed over each time it fills up: 5 touches with room for 2 arrive as
            // 2, 2 and 1.
            const bool goOn = hits.ProcessTouches(hits.touches, hits.nbTouches);
            // Reset before the answer is looked at, so after a stop the call below the loop has
            // nothing left to deliver.
            hits.nbTouches = 0;
            if (!goOn)
                break;
        }
        if (hits.nbTouches > 0)
            hits.ProcessTouches(hits.touches, hits.nbTouches);
    }
    hits.FinalizeQuery();
    // Touches count only when the caller gave room for them; with maxTouches at zero the result
    // depends on the block alone.
    return hits.hasBlock || touched;
}

PhysicsKitBounds PhysicsKitShape::GetWorldBounds() const
{
    btVector3 minimum;
    btVector3 maximum;
    // Worked out from the current poses on each call, so it holds for a moved actor even before
    // the next step.
    PhysicsKitInternal::SolverShapeOf(*this)->getAabb(WorldPoseOf(*this), minimum, maximum);
    return {FromSolver(minimum), FromSolver(maximum)};
}

namespace
{
// The closest hit of a ray against one shape, with the triangle it met.
struct ShapeRayResult : btCollisionWorld::ClosestRayResultCallback
{
    ShapeRayResult(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        // Bullet reports a hit only if it is no farther than the closest so far, so the last index
        // stored belongs to the closest hit. Shapes that give no part information leave -1.
        triangleIndex = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }
    int triangleIndex = -1;
};

// Barycentric coordinates of a point on a triangle of a mesh shape: the
// point is (1 - u - v) a + u b + v c.
void SetBarycentric(const PhysicsKitShape& shape, uint32_t triangle, const btVector3& point, PhysicsKitRaycastHit& hit)
{
    const PhysicsKitGeometry& geometry = shape.GetGeometry();
    // Only for shapes whose geometry is a triangle mesh; the caller checks that, and the
    // triangle's number too.
    const PhysicsKitTriangleMesh& mesh = *geometry.triangleMesh;
    const uint32_t* corners = mesh.GetTriangles() + 3 * size_t(triangle);
    const btTransform pose = WorldPoseOf(shape);
    const btVector3 scale = ToSolver(geometry.scale);
    // The corners are scaled and then posed, because the hit point is given in the world.
    const btVector3 a = pose(ToSolver(mesh.GetVertices()[corners[0]]) * scale);
    const btVector3 b = pose(ToSolver(mesh.GetVertices()[corners[1]]) * scale);
    const btVector3 c = pose(ToSolver(mesh.GetVertices()[corners[2]]) * scale);
    const btVector3 e1 = b - a;
    const btVector3 e2 = c - a;
    const btVector3 p = point - a;
    const float d11 = e1.dot(e1);
    const float d12 = e1.dot(e2);
    const float d22 = e2.dot(e2);
    const float denominator = d11 * d22 - d12 * d12;
    // Zero when the corners fall on a line, for instance under a scale that flattens the mesh. The
    // coordinates then keep the zeros set by the caller.
    if (denominator == 0.0f)
        return;
    // Solves the two equations got by projecting the point on both edges. With a = (0,0,0), b =
    // (2,0,0), c = (0,2,0) and the point (1,0.5,0), the denominator is 16, u is 4 * 2 / 16 = 0.5
    // and v is 4 * 1 / 16 = 0.25, which leaves 0.25 for a.
    hit.u = (d22 * p.dot(e1) - d12 * p.dot(e2)) / denominator;
    hit.v = (d11 * p.dot(e2) - d12 * p.dot(e1)) / denominator;
}
} // namespace

bool PhysicsKitShape::Raycast(const PhysicsKitVec3& origin, const PhysicsKitVec3& unitDir, float distance,
                              PhysicsKitRaycastHit& hit) const
{
    btCollisionShape* solverShape = PhysicsKitInternal::SolverShapeOf(*this);
    const btTransform pose = WorldPoseOf(*this);
    btVector3 boundsMin;
    btVector3 boundsMax;
    solverShape->getAabb(pose, boundsMin, boundsMax);
    // The solver works on a segment's fraction, which loses all precision on
    // the longest distances: the segment stops just past the shape.
    const btVector3 from = ToSolver(origin);
    const btVector3 centre = (boundsMin + boundsMax) * 0.5f;
    // The distance to the centre plus half the diagonal is enough to pass any point of the box,
    // and 1 is added as a reserve. From 10 away, a box of 2 x 2 x 2 gives about 10 + 1.73 + 1 =
    // 12.73, however long the ray is.
    const float reach = (from - centre).length() + (boundsMax - boundsMin).length() * 0.5f + 1.0f;
    const float length = std::min(distance, reach);
    // A surface exactly at the end of the ray is met: the solver reports only
    // hits before the segment's end, so the segment goes a rounding error
    // further, and a hit there counts as one at the end.
    const float slack = kRayEndSlack * std::max(1.0f, length);
    const btVector3 to = from + ToSolver(unitDir) * (length + slack);
    ShapeRayResult result(from, to);
    const bool triangles = m_Geometry.type == kPhysicsKitGeometryTriangleMesh;
    // Triangles met from behind are ignored, so the winding chosen when cooking decides from which
    // side a mesh can be hit.
    if (triangles)
        result.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    // Only the origins of the two transforms matter for a ray. The hit point and normal come back
    // in the world because the shape's pose is passed along.
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to),
                                    PhysicsKitInternal::ObjectOf(*m_Actor), solverShape, pose, result);
    if (!result.hasHit())
        return false;
    // The fraction refers to the lengthened segment, so the slack has to be part of the product.
    const float hitDistance = result.m_closestHitFraction * (length + slack);
    hit.actor = m_Actor;
    hit.shape = const_cast<PhysicsKitShape*>(this);
    hit.faceIndex = kPhysicsKitNoFace;
    hit.position = FromSolver(result.m_hitPointWorld);
    // Normalizing a vector of almost no length would give garbage, so such a normal is reported as
    // zero.
    hit.normal =
        FromSolver(result.m_hitNormalWorld.fuzzyZero() ? btVector3(0, 0, 0) : result.m_hitNormalWorld.normalized());
    // A hit within the slack is pulled back to the end of the ray: with a distance of 5, one at
    // 5.00002 is given as 5.
    hit.distance = std::min(hitDistance, distance);
    hit.u = 0.0f;
    hit.v = 0.0f;
    // Without a usable triangle the hit keeps kPhysicsKitNoFace and zero coordinates. The face
    // index counts the cooked triangles; GetTrianglesRemap leads back to the number in the
    // description.
    if (triangles && result.triangleIndex >= 0 &&
        uint32_t(result.triangleIndex) < m_Geometry.triangleMesh->GetNbTriangles())
    {
        hit.faceIndex = uint32_t(result.triangleIndex);
        SetBarycentric(*this, hit.faceIndex, result.m_hitPointWorld, hit);
    }
    return true;
}

// Compares boxes and not exact shapes, so a shape can be returned whose surface does not reach
// into the given box.
uint32_t PhysicsKitScene::OverlapBounds(const PhysicsKitBounds& box, PhysicsKitOverlapHit* buffer, uint32_t capacity,
                                        const PhysicsKitFilterData& filterData, uint16_t queryFlags,
                                        PhysicsKitQueryFilterCallback* filter) const
{
    if (m_Solver->simulating)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidOperation, "the scene cannot be queried during a step");
        return 0;
    }
    uint32_t count = 0;
    for (PhysicsKitActor* actor : m_Solver->actors)
    {
        const uint16_t typeFlag =
            actor->GetType() == kPhysicsKitRigidStatic ? kPhysicsKitQueryStatic : kPhysicsKitQueryDynamic;
        if ((queryFlags & typeFlag) == 0)
            continue;
        for (PhysicsKitShape* shape : PhysicsKitInternal::SolverOf(*actor).shapes)
        {
            // Tested before each write, so a capacity of zero never touches the buffer. A result
            // equal to the capacity can mean that more shapes would have followed.
            if (count == capacity)
                return count;
            if ((shape->GetFlags() & kPhysicsKitShapeSceneQuery) == 0 ||
                !PhysicsKitBoundsMeet(box, shape->GetWorldBounds()))
                continue;
            // Unlike in Raycast, a filter that is given is always asked, without a query flag for
            // it. Touch and block both count as an overlap.
            if (filter != nullptr && filter->PreFilter(filterData, *shape, *actor, queryFlags) == kPhysicsKitHitNone)
                continue;
            buffer[count++] = {actor, shape};
        }
    }
    return count;
}
