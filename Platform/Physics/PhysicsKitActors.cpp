/*
 * Keeps rigid actors, their collision shapes and fixed joints in step with the Bullet objects that
 * simulate them. An actor owns a btCollisionObject, a btRigidBody when dynamic, whose shape is a
 * compound; its kit shapes become children placed relative to the centre of mass, not to the
 * actor's origin. Bad input is refused before the solver is touched, and changes that can affect
 * collision pairs take the actor out of the world and back through RejoinWorld. Mass, inertia and
 * the kinematic state are stored beside the body and copied to it by ApplyMassProperties. Actors,
 * shapes and joints are built in kit memory with placement new, so they must end through Release
 * or DetachShape, not delete.
 */
#include "Platform/Physics/PhysicsKitInternal.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>

namespace
{
// CreateShape hands these out in rising order. SetGeometry swaps the solver shape but keeps the
// serial.
uint64_t gNextShapeSerial = 1;

// Zero counts as a failure, so flat boxes and mirrored or collapsed mesh scales are refused.
bool IsPositive(const PhysicsKitVec3& v)
{
    return IsFinite(v) && v.x > 0.0f && v.y > 0.0f && v.z > 0.0f;
}

// Checks just the fields that the geometry's type uses. A capsule may have a halfHeight of 0,
// which leaves a sphere. Unknown types fail here, which lets MakeSolverShape treat its default
// case as the box.
bool IsValidGeometry(const PhysicsKitGeometry& geometry)
{
    switch (geometry.type)
    {
    case kPhysicsKitGeometrySphere: return std::isfinite(geometry.radius) && geometry.radius > 0.0f;
    case kPhysicsKitGeometryCapsule:
        return std::isfinite(geometry.radius) && geometry.radius > 0.0f && std::isfinite(geometry.halfHeight) &&
               geometry.halfHeight >= 0.0f;
    case kPhysicsKitGeometryBox: return IsPositive(geometry.halfExtents);
    case kPhysicsKitGeometryConvexMesh: return geometry.convexMesh != nullptr && IsPositive(geometry.scale);
    case kPhysicsKitGeometryTriangleMesh: return geometry.triangleMesh != nullptr && IsPositive(geometry.scale);
    case kPhysicsKitGeometryHeightField:
        return geometry.heightField != nullptr &&
               IsPositive({geometry.rowScale, geometry.heightScale, geometry.columnScale});
    default: return false;
    }
}

// The solver's terrain centres itself on its bounds: a compound holds it
// where the field's first sample is at the shape's origin.
btCollisionShape* NewHeightFieldShape(const PhysicsKitGeometry& geometry)
{
    const PhysicsKitHeightField::Solver& field = PhysicsKitInternal::SolverOf(*geometry.heightField);
    // The stored samples are 16-bit integers, so their range is scaled to world units here. With a
    // lowest of -100, a highest of 300 and a heightScale of 0.01, the terrain spans -1 to 3.
    const float lowest = float(field.lowest) * geometry.heightScale;
    const float highest = float(field.highest) * geometry.heightScale;
    // Bullet reads the samples in place and does not copy them, so the height field must outlive
    // this shape; the reference taken in MakeSolverShape covers that.
    auto* terrain = new btHeightfieldTerrainShape(int(field.rows), int(field.columns), field.heights.data(),
                                                  geometry.heightScale, lowest, highest, 1, PHY_SHORT, false);
    // The vertical scale stays 1 because the terrain already multiplies its samples by
    // heightScale; scaling y as well would apply it twice.
    terrain->setLocalScaling(btVector3(geometry.rowScale, 1.0f, geometry.columnScale));
    // Half the extent on each axis. Five rows with a rowScale of 2 span 4 * 2 = 8 units, so x
    // moves by 4; heights from -1 to 3 move y by 1.
    const btVector3 centre(0.5f * float(field.rows - 1) * geometry.rowScale, 0.5f * (lowest + highest),
                           0.5f * float(field.columns - 1) * geometry.columnScale);
    // A compound does not own its children, so DeleteSolverShape has to delete the terrain itself.
    // With a single child, the bounds tree is not worth building, hence false.
    auto* holder = new btCompoundShape(false);
    holder->addChildShape(btTransform(btQuaternion::getIdentity(), centre), terrain);
    return holder;
}

btCollisionShape* MakeSolverShape(const PhysicsKitGeometry& geometry)
{
    // Taken before the shape is built and paired with the ReleaseMeshReference in
    // DeleteSolverShape.
    PhysicsKitInternal::AddMeshReference(geometry);
    switch (geometry.type)
    {
    case kPhysicsKitGeometrySphere: return new btSphereShape(geometry.radius);
    // Bullet's capsule height is the distance between the two cap centres, without the caps. A
    // halfHeight of 0.5 and a radius of 0.25 give a height of 1.0 and a total length of 1.5 along
    // x.
    case kPhysicsKitGeometryCapsule: return new btCapsuleShapeX(geometry.radius, 2.0f * geometry.halfHeight);
    case kPhysicsKitGeometryConvexMesh:
    {
        const auto& vertices = PhysicsKitInternal::SolverOf(*geometry.convexMesh).vertices;
        // The stride tells Bullet that the points are packed as kit vectors and not as its own
        // wider btVector3. The hull needs at least one vertex, because the address of the first is
        // taken.
        auto* hull = new btConvexHullShape(&vertices[0].x, int(vertices.size()), sizeof(PhysicsKitVec3));
        // Rays and contacts meet the hull itself, not a margin around it.
        hull->setMargin(0.0f);
        // Scaling comes after the margin because it recomputes the hull's cached bounds, and those
        // include the margin.
        hull->setLocalScaling(ToSolver(geometry.scale));
        return hull;
    }
    case kPhysicsKitGeometryTriangleMesh:
        // The wrapper adds a scale to the triangle shape owned by the mesh, so actors can share
        // one tree at different scales. Deleting the wrapper leaves the mesh's shape alone.
        return new btScaledBvhTriangleMeshShape(PhysicsKitInternal::SolverOf(*geometry.triangleMesh).shape,
                                                ToSolver(geometry.scale));
    case kPhysicsKitGeometryHeightField: return NewHeightFieldShape(geometry);
    default: return new btBoxShape(ToSolver(geometry.halfExtents));
    }
}

// The solver's shape of a geometry, and of any shape inside it, answering to
// the kit's shape; a mesh or height-field geometry holds a reference to it
// until DeleteSolverShape.
btCollisionShape* NewSolverShape(const PhysicsKitGeometry& geometry, PhysicsKitShape& owner)
{
    btCollisionShape* shape = MakeSolverShape(geometry);
    shape->setUserPointer(&owner);
    // A collision result may name the terrain inside the holder, so that one must lead back to the
    // kit's shape as well.
    if (geometry.type == kPhysicsKitGeometryHeightField)
        static_cast<btCompoundShape*>(shape)->getChildShape(0)->setUserPointer(&owner);
    return shape;
}

// The geometry must be the one the shape was built from: its type decides whether an inner terrain
// is deleted, and its mesh is the one released. The release comes last because the solver shape
// may still point into the mesh's data.
void DeleteSolverShape(btCollisionShape* shape, const PhysicsKitGeometry& geometry)
{
    if (geometry.type == kPhysicsKitGeometryHeightField)
        delete static_cast<btCompoundShape*>(shape)->getChildShape(0);
    delete shape;
    PhysicsKitInternal::ReleaseMeshReference(geometry);
}

// Volume of a shape, the weight of its share of an actor's mass; a convex
// mesh weighs as its bounds.
float VolumeOf(const PhysicsKitGeometry& geometry, const btCollisionShape& solverShape)
{
    constexpr float kPi = 3.14159265f;
    const float r = geometry.radius;
    switch (geometry.type)
    {
    case kPhysicsKitGeometrySphere: return 4.0f / 3.0f * kPi * r * r * r;
    // A cylinder of length 2 * halfHeight plus the two caps, which together make one sphere.
    // Radius 1 and halfHeight 1 give about 6.28 + 4.19 = 10.47.
    case kPhysicsKitGeometryCapsule: return kPi * r * r * 2.0f * geometry.halfHeight + 4.0f / 3.0f * kPi * r * r * r;
    case kPhysicsKitGeometryBox: return 8.0f * geometry.halfExtents.x * geometry.halfExtents.y * geometry.halfExtents.z;
    default:
    {
        btVector3 minimum;
        btVector3 maximum;
        // The bounds are taken in the shape's own frame and include its scale, so turning the
        // shape on the actor does not change its weight. A hull measuring 2 by 1 by 3 weighs 6,
        // however little of that box it fills.
        solverShape.getAabb(btTransform::getIdentity(), minimum, maximum);
        const btVector3 size = maximum - minimum;
        return size.x() * size.y() * size.z();
    }
    }
}

// Triangle meshes and height fields do not move: on a dynamic actor they
// answer queries only.
bool IsRefusedOn(const PhysicsKitActor& actor, const PhysicsKitGeometry& geometry, uint32_t flags)
{
    // The check needs the actor type and the new flags together, so both CreateShape and SetFlags
    // call it. The actor type counts even while the actor is kinematic.
    const bool still =
        geometry.type == kPhysicsKitGeometryTriangleMesh || geometry.type == kPhysicsKitGeometryHeightField;
    if (!still || actor.GetType() != kPhysicsKitRigidDynamic ||
        (flags & (kPhysicsKitShapeSimulation | kPhysicsKitShapeTrigger)) == 0)
        return false;
    PHYSICS_KIT_REPORT(kPhysicsKitInvalidOperation,
                       "a triangle mesh or height field on a dynamic actor can only be a query shape");
    return true;
}

// upcast goes by the object's internal type and gives null for the plain collision object of a
// static actor.
void DeleteObject(btCollisionObject* object)
{
    if (btRigidBody* body = btRigidBody::upcast(object))
        delete body;
    else
        delete object;
}
} // namespace

// ---- Actors ----------------------------------------------------------------

PhysicsKitActor::PhysicsKitActor(PhysicsKitActorType type) : m_Type(type)
{
    m_Solver = PhysicsKitNew<Solver>();
    if (type == kPhysicsKitRigidDynamic)
    {
        // The nonzero mass makes Bullet treat the body as movable from the start. There is no
        // motion state, so poses are read from and written to the body directly.
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &m_Solver->compound, btVector3(1, 1, 1));
        m_Solver->object = new btRigidBody(info);
    }
    else
    {
        m_Solver->object = new btCollisionObject();
        m_Solver->object->setCollisionShape(&m_Solver->compound);
        m_Solver->object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    }
    btCollisionObject& object = *m_Solver->object;
    // Added to the existing flags so that the static flag set above survives. It makes Bullet call
    // the contact-added callback for this object's contacts.
    object.setCollisionFlags(object.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    object.setUserPointer(this);
}

// The actor must already be out of its scene, which Release sees to. Each solver shape goes before
// its kit shape, whose geometry is still needed, and the collision object goes before m_Solver,
// which holds the compound it points to.
PhysicsKitActor::~PhysicsKitActor()
{
    for (PhysicsKitShape* shape : m_Solver->shapes)
    {
        DeleteSolverShape(PhysicsKitInternal::SolverShapeOf(*shape), shape->GetGeometry());
        shape->~PhysicsKitShape();
        PhysicsKitFree(shape);
    }
    DeleteObject(m_Solver->object);
    PhysicsKitDelete(m_Solver);
}

// A pose that is not finite yields null before anything is allocated. The new actor has no shapes,
// so RejoinWorld would not put it in a world yet.
PhysicsKitActor* PhysicsKitPhysics::CreateRigidStatic(const PhysicsKitTransform& pose)
{
    if (!IsFinite(pose))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the actor's pose is not finite");
        return nullptr;
    }
    auto* actor = new (PhysicsKitAllocateRequired(sizeof(PhysicsKitActor))) PhysicsKitActor(kPhysicsKitRigidStatic);
    actor->SetGlobalPose(pose);
    return actor;
}

// The solver body starts with mass 1 and inertia (1, 1, 1). CreateShape does not derive mass from
// shapes, so callers who want that call SetMassAndUpdateInertia once the shapes are attached.
PhysicsKitActor* PhysicsKitPhysics::CreateRigidDynamic(const PhysicsKitTransform& pose)
{
    if (!IsFinite(pose))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the actor's pose is not finite");
        return nullptr;
    }
    auto* actor = new (PhysicsKitAllocateRequired(sizeof(PhysicsKitActor))) PhysicsKitActor(kPhysicsKitRigidDynamic);
    actor->SetGlobalPose(pose);
    return actor;
}

// Leaves the scene first so that the world holds no pointer to a destroyed object. Attached shapes
// are destroyed with the actor, and pointers to them become invalid too.
void PhysicsKitActor::Release()
{
    if (m_Scene != nullptr)
        m_Scene->RemoveActor(*this);
    this->~PhysicsKitActor();
    PhysicsKitFree(this);
}

// The body's transform is that of the centre of mass, so the mass frame is taken off again. A body
// at x = 5 whose mass frame is at x = 1 belongs to an actor at x = 4.
PhysicsKitTransform PhysicsKitActor::GetGlobalPose() const
{
    return FromSolver(m_Solver->object->getWorldTransform() * m_Solver->massFrame.inverse());
}

void PhysicsKitActor::SetGlobalPose(const PhysicsKitTransform& pose, bool wake)
{
    if (!IsFinite(pose))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the actor's pose is not finite");
        return;
    }
    const btTransform frame = ToSolver(pose) * m_Solver->massFrame;
    m_Solver->object->setWorldTransform(frame);
    // Bullet derives a kinematic body's velocity from the step between this transform and the
    // current one. Left behind, it would turn a teleport into a burst of speed.
    m_Solver->object->setInterpolationWorldTransform(frame);
    if (wake && m_Type == kPhysicsKitRigidDynamic)
        WakeUp();
}

// Shapes sit in the compound in the body frame, which is the centre of mass.
static btTransform ChildFrame(const PhysicsKitActor::Solver& solver, const PhysicsKitShape& shape)
{
    // With the mass frame at x = 1, a shape at local x = 3 becomes a child at x = 2. Body times
    // child then equals actor pose times local pose, so the shape stays where the caller put it.
    return solver.massFrame.inverse() * ToSolver(shape.GetLocalPose());
}

// The world decides the actor's pairs when it enters; it enters only with
// shapes, so that it never has an empty bound.
static void RejoinWorld(PhysicsKitActor& actor)
{
    PhysicsKitActor::Solver& solver = PhysicsKitInternal::SolverOf(actor);
    PhysicsKitScene* scene = actor.GetScene();
    // Runs even when no shapes remain, so an actor that lost its last one leaves the world and
    // stays out until another is created. Without a scene, nothing enters.
    if (solver.inWorld)
        PhysicsKitInternal::RemoveFromWorld(*scene, actor);
    if (scene != nullptr && solver.compound.getNumChildShapes() > 0)
        PhysicsKitInternal::AddToWorld(*scene, actor);
}

// Both refusals come before any allocation, so a null result leaves the actor as it was. The shape
// belongs to the actor from here on, and mass and inertia stay unchanged. The material is kept by
// address and must outlive its use by the shape.
PhysicsKitShape* PhysicsKitActor::CreateShape(const PhysicsKitGeometry& geometry, PhysicsKitMaterial& material,
                                              uint32_t flags)
{
    if (!IsValidGeometry(geometry))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the shape's size is not valid");
        return nullptr;
    }
    if (IsRefusedOn(*this, geometry, flags))
        return nullptr;
    auto* shape = new (PhysicsKitAllocateRequired(sizeof(PhysicsKitShape))) PhysicsKitShape();
    shape->m_Actor = this;
    shape->m_Geometry = geometry;
    shape->m_Flags = flags;
    shape->m_Material = &material;
    shape->m_Serial = gNextShapeSerial++;
    btCollisionShape* solverShape = NewSolverShape(geometry, *shape);
    shape->m_SolverShape = solverShape;
    m_Solver->shapes.push_back(shape);
    m_Solver->compound.addChildShape(ChildFrame(*m_Solver, *shape), solverShape);
    RejoinWorld(*this);
    return shape;
}

// Detaching also destroys the shape, so the caller's reference is dead on return. A shape of
// another actor is reported and left alone.
void PhysicsKitActor::DetachShape(PhysicsKitShape& shape)
{
    auto& shapes = m_Solver->shapes;
    auto found = std::find(shapes.begin(), shapes.end(), &shape);
    if (found == shapes.end())
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidOperation, "the shape is not attached to this actor");
        return;
    }
    // The scene is told while the shape is still attached and intact.
    if (m_Scene != nullptr)
        PhysicsKitInternal::ShapeLeaving(*m_Scene, shape);
    btCollisionShape* solverShape = PhysicsKitInternal::SolverShapeOf(shape);
    m_Solver->compound.removeChildShape(solverShape);
    shapes.erase(found);
    RejoinWorld(*this);
    // The geometry is read from the shape, so this must come before its destructor.
    DeleteSolverShape(solverShape, shape.GetGeometry());
    shape.~PhysicsKitShape();
    PhysicsKitFree(&shape);
}

uint32_t PhysicsKitActor::GetNbShapes() const
{
    return uint32_t(m_Solver->shapes.size());
}

// Copies at most bufferSize pointers in creation order. With 5 shapes, a startIndex of 3 and room
// for 10, it copies 2. The early return for a startIndex past the end also keeps count -
// startIndex from wrapping round.
uint32_t PhysicsKitActor::GetShapes(PhysicsKitShape** buffer, uint32_t bufferSize, uint32_t startIndex) const
{
    const uint32_t count = GetNbShapes();
    if (startIndex >= count)
        return 0;
    const uint32_t copied = std::min(bufferSize, count - startIndex);
    std::copy_n(m_Solver->shapes.begin() + startIndex, copied, buffer);
    return copied;
}

static void ApplyMassProperties(PhysicsKitActor::Solver& solver)
{
    btRigidBody* body = solver.Body();
    // Bullet expects a kinematic body to have zero mass. The wanted mass and inertia stay in the
    // Solver, so leaving the kinematic state restores them. Callers must have made sure that there
    // is a body.
    if (solver.kinematic)
        body->setMassProps(0.0f, btVector3(0, 0, 0));
    else
        body->setMassProps(solver.mass, solver.inertia);
    // setMassProps changes the inertia in the body's own axes; this carries it over to world axes
    // at the current orientation.
    body->updateInertiaTensor();
}

// Bullet takes a mass of zero as a body that forces cannot move. The inertia is not rescaled to
// match; SetMassAndUpdateInertia sets both together.
void PhysicsKitActor::SetMass(float mass)
{
    if (m_Type != kPhysicsKitRigidDynamic)
        return;
    if (!(mass >= 0.0f) || !std::isfinite(mass))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the mass must be zero or more");
        return;
    }
    m_Solver->mass = mass;
    ApplyMassProperties(*m_Solver);
}

float PhysicsKitActor::GetMass() const
{
    return m_Type == kPhysicsKitRigidDynamic ? m_Solver->mass : 0.0f;
}

// Moves the centre of mass without moving the actor or its shapes in the world. With the actor at
// x = 10, shifting the mass frame from 0 to 1 moves the body from 10 to 11, while a shape at local
// x = 3 goes from child x = 3 to 2 and so stays at 13.
void PhysicsKitActor::SetCMassLocalPose(const PhysicsKitTransform& pose)
{
    if (m_Type != kPhysicsKitRigidDynamic)
        return;
    if (!IsFinite(pose))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the centre of mass pose is not finite");
        return;
    }
    // Must be read before massFrame changes, since GetGlobalPose removes the frame that the body
    // was placed with.
    const PhysicsKitTransform actorPose = GetGlobalPose();
    m_Solver->massFrame = ToSolver(pose);
    for (int i = 0; i < m_Solver->compound.getNumChildShapes(); ++i)
        m_Solver->compound.updateChildTransform(i, ChildFrame(*m_Solver, *m_Solver->shapes[size_t(i)]), false);
    // The loop passes false to skip the bounds for each child, and they are computed once here.
    m_Solver->compound.recalculateLocalAabb();
    SetGlobalPose(actorPose, false);
}

PhysicsKitTransform PhysicsKitActor::GetCMassLocalPose() const
{
    return FromSolver(m_Solver->massFrame);
}

// The values are the diagonal of the tensor along the mass frame's axes. Bullet turns a zero
// component into a zero inverse, so torque cannot turn the body about that axis.
void PhysicsKitActor::SetMassSpaceInertiaTensor(const PhysicsKitVec3& inertia)
{
    if (m_Type != kPhysicsKitRigidDynamic)
        return;
    if (!IsFinite(inertia) || inertia.x < 0.0f || inertia.y < 0.0f || inertia.z < 0.0f)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the inertia must be zero or more");
        return;
    }
    m_Solver->inertia = ToSolver(inertia);
    ApplyMassProperties(*m_Solver);
}

PhysicsKitVec3 PhysicsKitActor::GetMassSpaceInertiaTensor() const
{
    return m_Type == kPhysicsKitRigidDynamic ? FromSolver(m_Solver->inertia) : PhysicsKitVec3{};
}

// Spreads the mass over the simulated shapes by volume, then takes the centre of mass, principal
// axes and inertia from the result. Returns false with nothing changed for a static actor, a mass
// that is not above zero, or an actor without simulated shapes.
bool PhysicsKitActor::SetMassAndUpdateInertia(float mass)
{
    if (m_Type != kPhysicsKitRigidDynamic || !(mass > 0.0f))
        return false;
    // A scratch compound in the actor's frame, not the body's, so the result is in the frame
    // SetCMassLocalPose expects. It does not own the solver shapes, so they survive it.
    btCompoundShape solids(false);
    PhysicsKitVector<btScalar> masses;
    float volume = 0.0f;
    for (PhysicsKitShape* shape : m_Solver->shapes)
    {
        // Triggers and shapes used just for queries add no weight.
        if ((shape->GetFlags() & kPhysicsKitShapeSimulation) == 0 || (shape->GetFlags() & kPhysicsKitShapeTrigger))
            continue;
        btCollisionShape* solverShape = PhysicsKitInternal::SolverShapeOf(*shape);
        solids.addChildShape(ToSolver(shape->GetLocalPose()), solverShape);
        masses.push_back(VolumeOf(shape->GetGeometry(), *solverShape));
        volume += masses.back();
    }
    if (masses.empty() || !(volume > 0.0f))
        return false;
    // Volumes 1 and 3 with a mass of 8 become shares of 2 and 6.
    for (btScalar& share : masses)
        share = share / volume * mass;
    btTransform principal;
    btVector3 inertia;
    solids.calculatePrincipalAxisTransform(masses.data(), principal, inertia);
    // The mass is just stored here; SetMassSpaceInertiaTensor below hands it to the body together
    // with the new inertia.
    m_Solver->mass = mass;
    SetCMassLocalPose(FromSolver(principal));
    SetMassSpaceInertiaTensor(FromSolver(inertia));
    return true;
}

// This is the velocity of the centre of mass, where the body's origin lies. Static actors report
// zero.
PhysicsKitVec3 PhysicsKitActor::GetLinearVelocity() const
{
    btRigidBody* body = m_Solver->Body();
    return body != nullptr ? FromSolver(body->getLinearVelocity()) : PhysicsKitVec3{};
}

// Ignored without a report on static and kinematic actors; the latter are moved through
// SetKinematicTarget.
void PhysicsKitActor::SetLinearVelocity(const PhysicsKitVec3& velocity, bool wake)
{
    btRigidBody* body = m_Solver->Body();
    if (body == nullptr || m_Solver->kinematic)
        return;
    if (!IsFinite(velocity))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the velocity is not finite");
        return;
    }
    body->setLinearVelocity(ToSolver(velocity));
    if (wake)
        WakeUp();
}

PhysicsKitVec3 PhysicsKitActor::GetAngularVelocity() const
{
    btRigidBody* body = m_Solver->Body();
    return body != nullptr ? FromSolver(body->getAngularVelocity()) : PhysicsKitVec3{};
}

void PhysicsKitActor::SetAngularVelocity(const PhysicsKitVec3& velocity, bool wake)
{
    btRigidBody* body = m_Solver->Body();
    if (body == nullptr || m_Solver->kinematic)
        return;
    if (!IsFinite(velocity))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the velocity is not finite");
        return;
    }
    body->setAngularVelocity(ToSolver(velocity));
    if (wake)
        WakeUp();
}

// Kinematic bodies run with DISABLE_DEACTIVATION, so they do not count as asleep.
bool PhysicsKitActor::IsSleeping() const
{
    btRigidBody* body = m_Solver->Body();
    return body != nullptr && body->getActivationState() == ISLAND_SLEEPING;
}

void PhysicsKitActor::WakeUp()
{
    // activate does not override DISABLE_DEACTIVATION, so waking a kinematic body leaves that
    // state in place.
    if (btRigidBody* body = m_Solver->Body())
        body->activate(true);
}

// Clears the velocities so that the body does not resume its old motion when something wakes it.
void PhysicsKitActor::PutToSleep()
{
    btRigidBody* body = m_Solver->Body();
    if (body == nullptr || m_Solver->kinematic)
        return;
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->setActivationState(ISLAND_SLEEPING);
}

void PhysicsKitActor::SetSleepThreshold(float threshold)
{
    btRigidBody* body = m_Solver->Body();
    if (body == nullptr || !(threshold >= 0.0f))
        return;
    // The threshold is a kinetic energy per unit mass; the solver compares speeds.
    const float speed = std::sqrt(2.0f * threshold);
    body->setSleepingThresholds(speed, speed);
}

void PhysicsKitActor::SetKinematic(bool kinematic)
{
    btRigidBody* body = m_Solver->Body();
    if (body == nullptr || m_Solver->kinematic == kinematic)
        return;
    m_Solver->kinematic = kinematic;
    // A target left from an earlier kinematic spell must not move the actor later.
    m_Solver->hasTarget = false;
    int flags = body->getCollisionFlags();
    flags = kinematic ? (flags | btCollisionObject::CF_KINEMATIC_OBJECT)
                      : (flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    body->setCollisionFlags(flags);
    // Forced because the ordinary setter refuses to leave DISABLE_DEACTIVATION, and a body made
    // dynamic again could then never sleep.
    body->forceActivationState(kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    if (kinematic)
    {
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
    }
    // Reads the kinematic flag stored above, so it has to follow that assignment.
    ApplyMassProperties(*m_Solver);
    RejoinWorld(*this);
}

bool PhysicsKitActor::IsKinematic() const
{
    return m_Solver->kinematic;
}

// Only records the target; the body does not move here. The pose is the actor's, without the mass
// frame applied.
void PhysicsKitActor::SetKinematicTarget(const PhysicsKitTransform& target)
{
    if (!m_Solver->kinematic)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidOperation, "only kinematic actors take a target");
        return;
    }
    if (!IsFinite(target))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the target pose is not finite");
        return;
    }
    m_Solver->target = ToSolver(target);
    m_Solver->hasTarget = true;
}

// When this returns false, the caller's target is left untouched.
bool PhysicsKitActor::GetKinematicTarget(PhysicsKitTransform& target) const
{
    if (!m_Solver->kinematic || !m_Solver->hasTarget)
        return false;
    target = FromSolver(m_Solver->target);
    return true;
}

// ---- Shapes ----------------------------------------------------------------

void PhysicsKitShape::SetGeometry(const PhysicsKitGeometry& geometry)
{
    // The type is fixed for the shape's lifetime: a sphere can change its radius but cannot become
    // a box.
    if (!IsValidGeometry(geometry) || geometry.type != m_Geometry.type)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the shape's size is not valid");
        return;
    }
    // Kept because m_Geometry is overwritten next, while DeleteSolverShape needs the old type and
    // mesh.
    const PhysicsKitGeometry oldGeometry = m_Geometry;
    m_Geometry = geometry;
    PhysicsKitActor::Solver& solver = PhysicsKitInternal::SolverOf(*m_Actor);
    btCollisionShape* old = PhysicsKitInternal::SolverShapeOf(*this);
    // Takes its mesh reference before the old one is released, so rescaling a shape on the same
    // mesh never lets go of that mesh in between.
    btCollisionShape* replacement = NewSolverShape(geometry, *this);
    const int index = int(std::find(solver.shapes.begin(), solver.shapes.end(), this) - solver.shapes.begin());
    solver.compound.removeChildShapeByIndex(index);
    m_SolverShape = replacement;
    // Removal moved the last child into the freed index: the order is rebuilt.
    while (solver.compound.getNumChildShapes() > 0)
        solver.compound.removeChildShapeByIndex(solver.compound.getNumChildShapes() - 1);
    // Adding in the order of solver.shapes makes child i belong to shapes[i]. The replacement must
    // already be stored in m_SolverShape, or the old shape would be added back.
    for (PhysicsKitShape* shape : solver.shapes)
        solver.compound.addChildShape(ChildFrame(solver, *shape), PhysicsKitInternal::SolverShapeOf(*shape));
    DeleteSolverShape(old, oldGeometry);
    RejoinWorld(*m_Actor);
}

// Moves the child within the compound and refreshes the bounds at once. The centre of mass and
// inertia keep their old values until they are set again.
void PhysicsKitShape::SetLocalPose(const PhysicsKitTransform& pose)
{
    if (!IsFinite(pose))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the shape's pose is not finite");
        return;
    }
    m_LocalPose = pose;
    PhysicsKitActor::Solver& solver = PhysicsKitInternal::SolverOf(*m_Actor);
    const int index = int(std::find(solver.shapes.begin(), solver.shapes.end(), this) - solver.shapes.begin());
    solver.compound.updateChildTransform(index, ChildFrame(solver, *this), true);
}

// A refused combination leaves the old flags in force. Accepted flags need the rejoin, since pairs
// are decided on entry to the world.
void PhysicsKitShape::SetFlags(uint32_t flags)
{
    if (IsRefusedOn(*m_Actor, m_Geometry, flags))
        return;
    m_Flags = flags;
    RejoinWorld(*m_Actor);
}

// Pairs already decided would keep using the old data, hence the rejoin.
void PhysicsKitShape::SetSimulationFilterData(const PhysicsKitFilterData& data)
{
    m_SimulationFilterData = data;
    RejoinWorld(*m_Actor);
}

// ---- Joints ----------------------------------------------------------------

PhysicsKitJoint* PhysicsKitPhysics::CreateFixedJoint(PhysicsKitActor* actor0, PhysicsKitActor& actor1)
{
    PhysicsKitScene* scene = actor1.GetScene();
    btRigidBody* body1 = PhysicsKitInternal::SolverOf(actor1).Body();
    // The second actor must be dynamic and in a scene. The first may be null, for the world, or
    // static, but if given it must share that scene.
    if (body1 == nullptr || scene == nullptr || (actor0 != nullptr && actor0->GetScene() != scene))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidOperation, "a joint needs a dynamic actor and both actors in one scene");
        return nullptr;
    }
    // A static first actor has no rigid body, so the joint anchors to the world where things stand
    // now, though the actor is still recorded in actors[0].
    btRigidBody* body0 = actor0 != nullptr ? PhysicsKitInternal::SolverOf(*actor0).Body() : nullptr;
    auto* joint = new (PhysicsKitAllocateRequired(sizeof(PhysicsKitJoint))) PhysicsKitJoint();
    joint->m_Solver = PhysicsKitNew<PhysicsKitJoint::Solver>();
    PhysicsKitJoint::Solver& solver = *joint->m_Solver;
    solver.actors[0] = actor0;
    solver.actors[1] = &actor1;
    // The joint frame is the second body's frame; the first holds it where it is now.
    const btTransform frame1 = body1->getWorldTransform();
    // With the first body at x = 2 and the second at x = 5, both unrotated, the frame in the first
    // is x = 3 and in the second the identity. The joint therefore starts without strain.
    if (body0 != nullptr)
        solver.constraint = new btFixedConstraint(*body0, *body1, body0->getWorldTransform().inverse() * frame1,
                                                  btTransform::getIdentity());
    else
    {
        // A massless body at the world's origin, so frame1 serves unchanged as its joint frame.
        // The joint owns it, and Release deletes it.
        solver.worldBody = new btRigidBody(0.0f, nullptr, nullptr);
        solver.constraint = new btFixedConstraint(*solver.worldBody, *body1, frame1, btTransform::getIdentity());
    }
    // Bullet writes these when it solves a step; clearing them makes GetForce return zero before
    // the first one.
    solver.feedback.m_appliedForceBodyA.setZero();
    solver.feedback.m_appliedTorqueBodyA.setZero();
    solver.feedback.m_appliedForceBodyB.setZero();
    solver.feedback.m_appliedTorqueBodyB.setZero();
    solver.constraint->setJointFeedback(&solver.feedback);
    solver.constraint->enableFeedback(true);
    solver.constraint->setUserConstraintPtr(joint);
    PhysicsKitInternal::AddJoint(*scene, *joint);
    return joint;
}

// The joint leaves the scene before its constraint is deleted, and the constraint goes before the
// world body it refers to.
void PhysicsKitJoint::Release()
{
    if (m_Scene != nullptr)
        PhysicsKitInternal::JointLeaving(*m_Scene, *this);
    delete m_Solver->constraint;
    delete m_Solver->worldBody;
    PhysicsKitDelete(m_Solver);
    this->~PhysicsKitJoint();
    PhysicsKitFree(this);
}

// A force of 100 and a torque of 40 store 100. Infinity is accepted, while NaN fails both
// comparisons and is reported.
void PhysicsKitJoint::SetBreakForce(float force, float torque)
{
    if (!(force >= 0.0f) || !(torque >= 0.0f))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "break forces must be zero or more");
        return;
    }
    // The solver limits one impulse: the larger limit of the two stands for both.
    m_Solver->breakForce = std::max(force, torque);
}

bool PhysicsKitJoint::IsBroken() const
{
    return m_Solver->broken;
}

// The values act on the second actor's body and date from the last solved step.
void PhysicsKitJoint::GetForce(PhysicsKitVec3& force, PhysicsKitVec3& torque) const
{
    force = FromSolver(m_Solver->feedback.m_appliedForceBodyB);
    torque = FromSolver(m_Solver->feedback.m_appliedTorqueBodyB);
}
