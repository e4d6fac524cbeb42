/*
 * Implements capsule character controllers on top of the kit's actors and Bullet's convex sweep. A
 * manager belongs to a scene and lists its controllers; each controller owns a kinematic actor
 * that stands for it in that scene, plus a separate, wider capsule used just for sweeping. Move
 * takes the stored position, works out the new one against the other actors of the scene, stores
 * it and hands it to the actor as a kinematic target. Through the manager's list a sweep tells
 * another controller's actor from ordinary ones, which decides the filter and the report that
 * apply. Controllers reach the scene and the list through their manager, so they must be released
 * before it, as its own Release does.
 */
#include "Platform/Physics/PhysicsKitInternal.h"

#include <algorithm>
#include <cmath>

// A controller moves by sweeping its capsule, grown by its contact offset,
// through the scene's query shapes: up to four times it goes as far as the
// nearest shape lets it, reports what it met, and slides on with what is
// left of the move along that surface.

namespace
{
// What is left of the move after the last slide is dropped, which bounds the work in tight
// corners.
constexpr int kMaxSlides = 4;
// Left between the capsule and what stopped it, so that the next sweep
// starts clear of it.
constexpr float kSkin = 0.001f;
// A surface whose normal is this close to square to the move is passed along.
constexpr float kTangent = 0.0001f;
// Normals steeper than this count as floor or ceiling.
constexpr float kFloorCosine = 0.7f;

// Narrows the double position to float, so a position that went through Move keeps float precision
// only.
btVector3 ToSolver(const PhysicsKitExtendedVec3& v)
{
    return btVector3(float(v.x), float(v.y), float(v.z));
}

PhysicsKitExtendedVec3 ExtendedOf(const btVector3& v)
{
    return {double(v.x()), double(v.y()), double(v.z())};
}

// The kit's capsules lie along X: the controller's stands on Y.
const PhysicsKitQuat kUpright{0.0f, 0.0f, 0.70710677f, 0.70710677f};

// The closest blocking shape found in one slide. The fraction runs from 0 to 1 along the remaining
// move, a null shape means the way is free, and controller is set only when the shape belongs to
// another controller.
struct SweepHit
{
    float fraction = 1.0f;
    btVector3 point;
    btVector3 normal;
    PhysicsKitShape* shape = nullptr;
    PhysicsKitController* controller = nullptr;
};

// The cosine 0.7 is about 45.6 degrees from vertical. A normal with y of 0.8 gives Down, one with
// -0.8 gives Up, and exactly 0.7 still counts as Sides.
uint8_t CollisionFlagOf(const btVector3& normal)
{
    if (normal.y() > kFloorCosine)
        return kPhysicsKitControllerCollisionDown;
    if (normal.y() < -kFloorCosine)
        return kPhysicsKitControllerCollisionUp;
    return kPhysicsKitControllerCollisionSides;
}
} // namespace

struct PhysicsKitControllerManager::Solver
{
    // Borrowed: releasing the manager leaves the scene alone.
    PhysicsKitScene* scene = nullptr;
    PhysicsKitVector<PhysicsKitController*> controllers;

    PhysicsKitController* ControllerOf(const PhysicsKitActor& actor) const;
};

struct PhysicsKitController::Solver
{
    // Bullet's capsule height runs between the centres of the two caps, so a radius of 0.4 and a
    // height of 1 stand 1.8 tall.
    Solver(float radius, float height) : sweepShape(radius, height) {}

    PhysicsKitControllerManager* manager = nullptr;
    PhysicsKitActor* actor = nullptr;
    PhysicsKitUserControllerHitReport* report = nullptr;
    // Upright along Y, its radius grown by the contact offset.
    btCapsuleShape sweepShape;
    // The controller's own record of where it is; GetPosition answers from here and does not ask
    // the actor.
    PhysicsKitExtendedVec3 position;
};

// Searches the list linearly and returns null for an actor that is no controller's, which Move
// takes to mean ordinary scenery.
PhysicsKitController* PhysicsKitControllerManager::Solver::ControllerOf(const PhysicsKitActor& actor) const
{
    for (PhysicsKitController* controller : controllers)
    {
        if (controller->GetActor() == &actor)
            return controller;
    }
    return nullptr;
}

PhysicsKitControllerManager* PhysicsKitCreateControllerManager(PhysicsKitScene& scene)
{
    auto* manager = new (PhysicsKitAllocateRequired(sizeof(PhysicsKitControllerManager))) PhysicsKitControllerManager();
    manager->m_Solver = PhysicsKitNew<PhysicsKitControllerManager::Solver>();
    manager->m_Solver->scene = &scene;
    return manager;
}

void PhysicsKitControllerManager::Release()
{
    // Each controller's Release erases it from this very list, so the loop takes the last one
    // until none is left instead of iterating. The solver has to live until then, because the
    // controllers reach the list through it.
    while (!m_Solver->controllers.empty())
        m_Solver->controllers.back()->Release();
    PhysicsKitDelete(m_Solver);
    this->~PhysicsKitControllerManager();
    PhysicsKitFree(this);
}

uint32_t PhysicsKitControllerManager::GetNbControllers() const
{
    return uint32_t(m_Solver->controllers.size());
}

PhysicsKitController* PhysicsKitControllerManager::GetController(uint32_t index) const
{
    // An index past the end gives null.
    return index < m_Solver->controllers.size() ? m_Solver->controllers[index] : nullptr;
}

PhysicsKitController* PhysicsKitControllerManager::CreateController(const PhysicsKitCapsuleControllerDesc& desc)
{
    PhysicsKitPhysics* physics = PhysicsKitGetPhysics();
    // The finite tests also turn away NaN. A height of zero is allowed and leaves a sphere; a
    // radius of zero is not.
    const bool valid = std::isfinite(desc.radius) && desc.radius > 0.0f && std::isfinite(desc.height) &&
                       desc.height >= 0.0f && std::isfinite(desc.contactOffset) && desc.contactOffset >= 0.0f &&
                       std::isfinite(desc.position.x) && std::isfinite(desc.position.y) &&
                       std::isfinite(desc.position.z);
    if (physics == nullptr || desc.material == nullptr || !valid)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "a controller needs a material and a valid capsule");
        return nullptr;
    }
    auto* controller = new (PhysicsKitAllocateRequired(sizeof(PhysicsKitController))) PhysicsKitController();
    // With radius 0.3 and contact offset 0.1 the sweep uses 0.4, while the actor's shape below
    // keeps 0.3. Other controllers therefore sweep against the bare capsule, without this one's
    // offset.
    auto* solver = PhysicsKitNew<PhysicsKitController::Solver>(desc.radius + desc.contactOffset, desc.height);
    controller->m_Solver = solver;
    controller->userData = desc.userData;
    solver->manager = this;
    solver->report = desc.reportCallback;
    solver->position = desc.position;
    solver->actor = physics->CreateRigidDynamic({{}, FromSolver(ToSolver(desc.position))});
    // Kinematic, so the solver does not push the actor about; it goes where the controller puts
    // it.
    solver->actor->SetKinematic(true);
    PhysicsKitShape* shape =
        solver->actor->CreateShape(PhysicsKitGeometry::Capsule(desc.radius, 0.5f * desc.height), *desc.material);
    // A quarter turn about Z takes the capsule's X axis to Y.
    shape->SetLocalPose({kUpright, {}});
    m_Solver->scene->AddActor(*solver->actor);
    m_Solver->controllers.push_back(controller);
    return controller;
}

void PhysicsKitController::Release()
{
    auto& controllers = m_Solver->manager->m_Solver->controllers;
    // Off the list first, so that no lookup finds a controller whose actor is gone. The actor goes
    // next, while the solver that holds its pointer still exists.
    controllers.erase(std::remove(controllers.begin(), controllers.end(), this), controllers.end());
    m_Solver->actor->Release();
    PhysicsKitDelete(m_Solver);
    this->~PhysicsKitController();
    PhysicsKitFree(this);
}

PhysicsKitExtendedVec3 PhysicsKitController::GetPosition() const
{
    return m_Solver->position;
}

// Places the controller directly, with no sweep and no reports, and sets the actor's pose at once
// instead of giving it a target.
void PhysicsKitController::SetPosition(const PhysicsKitExtendedVec3& position)
{
    m_Solver->position = position;
    m_Solver->actor->SetGlobalPose({{}, FromSolver(ToSolver(position))});
}

PhysicsKitActor* PhysicsKitController::GetActor() const
{
    return m_Solver->actor;
}

// Returns the union of the sides touched over all slides, so a move that lands on the floor and
// then meets a wall gives Down and Sides together. A displacement that is not finite changes
// nothing and returns 0.
uint8_t PhysicsKitController::Move(const PhysicsKitVec3& displacement, float minDistance, float,
                                   const PhysicsKitControllerFilters& filters)
{
    if (!IsFinite(displacement))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the displacement is not finite");
        return 0;
    }
    const PhysicsKitControllerManager::Solver& manager = *m_Solver->manager->m_Solver;
    const btVector3 whole = ToSolver(displacement);
    const float wholeLength = whole.length();
    // A zero displacement would divide by zero here; it gets a zero direction and the loop ends on
    // its first pass.
    const btVector3 direction = wholeLength > 0.0f ? whole / wholeLength : btVector3(0, 0, 0);
    btVector3 position = ToSolver(m_Solver->position);
    btVector3 remaining = whole;
    uint8_t flags = 0;
    for (int slide = 0; slide < kMaxSlides; ++slide)
    {
        const float length = remaining.length();
        // Tested anew before each slide, so a short remainder ends the move as well. The skin is
        // the least limit, even when minDistance is 0.
        if (length <= std::max(minDistance, kSkin))
            break;
        const btTransform from(btQuaternion::getIdentity(), position);
        const btTransform to(btQuaternion::getIdentity(), position + remaining);
        SweepHit nearest;
        // The filter callbacks run while this list is being walked, so they must not add actors to
        // the scene or remove them.
        for (PhysicsKitActor* actor : PhysicsKitInternal::ActorsOf(*manager.scene))
        {
            if (actor == m_Solver->actor)
                continue;
            PhysicsKitController* other = manager.ControllerOf(*actor);
            // Other controllers pass through their own filter only; the general pre-filter below
            // is kept for ordinary actors.
            if (other != nullptr && filters.controllerFilterCallback != nullptr &&
                !filters.controllerFilterCallback->Filter(*this, *other))
                continue;
            for (PhysicsKitShape* shape : PhysicsKitInternal::SolverOf(*actor).shapes)
            {
                if ((shape->GetFlags() & kPhysicsKitShapeSceneQuery) == 0 ||
                    (shape->GetFlags() & kPhysicsKitShapeTrigger) != 0)
                    continue;
                if (other == nullptr && filters.filterCallback != nullptr &&
                    filters.filterCallback->PreFilter(
                        filters.filterData != nullptr ? *filters.filterData : PhysicsKitFilterData(), *shape, *actor,
                        kPhysicsKitQueryStatic | kPhysicsKitQueryDynamic | kPhysicsKitQueryPrefilter) ==
                        kPhysicsKitHitNone)
                    continue;
                // Sweeps against one shape at a time, since a hit has to be traced to its shape
                // and each shape is filtered by itself.
                btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), to.getOrigin());
                btCollisionWorld::objectQuerySingle(
                    &m_Solver->sweepShape, from, to, PhysicsKitInternal::ObjectOf(*actor),
                    PhysicsKitInternal::SolverShapeOf(*shape),
                    ToSolver(actor->GetGlobalPose()) * ToSolver(shape->GetLocalPose()), result, 0.0f);
                // The solver's normal faces the capsule; a surface the move
                // runs along or leaves does not stop it.
                if (!result.hasHit() || result.m_closestHitFraction >= nearest.fraction ||
                    result.m_hitNormalWorld.dot(remaining) >= -kTangent * length)
                    continue;
                // Only a strictly smaller fraction gets here, so of two shapes at the same
                // distance the first one found stays.
                nearest = {result.m_closestHitFraction, result.m_hitPointWorld, result.m_hitNormalWorld, shape, other};
            }
        }
        if (nearest.shape == nullptr)
        {
            position += remaining;
            break;
        }
        const float travelled = nearest.fraction * length;
        // Stops short by the skin: a hit at 0.5 of a 2 unit move advances 0.999. If the surface is
        // nearer than the skin the capsule stays put rather than backing off.
        position += remaining / length * std::max(0.0f, travelled - kSkin);
        const btVector3 normal = nearest.normal.normalized();
        flags |= CollisionFlagOf(normal);
        if (m_Solver->report != nullptr)
        {
            if (nearest.controller != nullptr)
            {
                PhysicsKitControllersHit hit;
                hit.controller = this;
                hit.worldPos = ExtendedOf(nearest.point);
                hit.worldNormal = FromSolver(normal);
                // Direction and length describe the whole move that was asked for, not the slide
                // that hit.
                hit.dir = FromSolver(direction);
                hit.length = wholeLength;
                hit.other = nearest.controller;
                m_Solver->report->OnControllerHit(hit);
            }
            else
            {
                PhysicsKitControllerShapeHit hit;
                hit.controller = this;
                hit.worldPos = ExtendedOf(nearest.point);
                hit.worldNormal = FromSolver(normal);
                hit.dir = FromSolver(direction);
                hit.length = wholeLength;
                hit.shape = nearest.shape;
                hit.actor = nearest.shape->GetActor();
                m_Solver->report->OnShapeHit(hit);
            }
        }
        // What is left goes on along the surface.
        remaining *= 1.0f - nearest.fraction;
        // Takes out just the part that points into the surface. A move of (2, -2, 0) that meets a
        // floor halfway has (1, -1, 0) left; its dot with (0, 1, 0) is -1, which leaves (1, 0, 0)
        // for the next slide.
        remaining -= normal * std::min(0.0f, remaining.dot(normal));
    }
    m_Solver->position = ExtendedOf(position);
    // GetPosition already gives the new place, while the actor receives it as a target to move to.
    m_Solver->actor->SetKinematicTarget({{}, FromSolver(position)});
    return flags;
}
