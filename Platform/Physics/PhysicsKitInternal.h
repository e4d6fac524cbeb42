#pragma once

// What the kit's sources share: the solver objects behind the kit's objects
// (Bullet's world, bodies and constraints), the kit's allocator and its
// report helper.

#include "Platform/Physics/PhysicsKit.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <utility>
#include <vector>

// Blocks from the foundation's allocator (16-byte aligned).
void* PhysicsKitAllocate(size_t size, const char* file, int line);
void PhysicsKitFree(void* ptr);
// For the kit's containers, which cannot go on without the block: a failure
// is reported as out of memory and ends the process.
void* PhysicsKitAllocateRequired(size_t size);

// The process's physics object, or null.
PhysicsKitPhysics* PhysicsKitGetPhysics();

// Reports through the foundation's error callback with the kit's file and line.
void PhysicsKitReport(int code, const char* message, const char* file, int line);
#define PHYSICS_KIT_REPORT(code, message) PhysicsKitReport(code, message, __FILE__, __LINE__)

// Standard containers of the kit allocate through the foundation too.
template<class T>
struct PhysicsKitStdAllocator
{
    using value_type = T;
    PhysicsKitStdAllocator() = default;
    template<class U>
    PhysicsKitStdAllocator(const PhysicsKitStdAllocator<U>&)
    {
    }
    T* allocate(size_t count) { return static_cast<T*>(PhysicsKitAllocateRequired(count * sizeof(T))); }
    void deallocate(T* ptr, size_t) { PhysicsKitFree(ptr); }
    template<class U>
    bool operator==(const PhysicsKitStdAllocator<U>&) const
    {
        return true;
    }
};

template<class T>
using PhysicsKitVector = std::vector<T, PhysicsKitStdAllocator<T>>;
template<class K, class V>
using PhysicsKitMap = std::map<K, V, std::less<K>, PhysicsKitStdAllocator<std::pair<const K, V>>>;

// Objects of the kit live in the foundation's memory.
template<class T, class... Args>
T* PhysicsKitNew(Args&&... args)
{
    void* block = PhysicsKitAllocate(sizeof(T), __FILE__, __LINE__);
    return block != nullptr ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

template<class T>
void PhysicsKitDelete(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    PhysicsKitFree(object);
}

inline btVector3 ToSolver(const PhysicsKitVec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline btQuaternion ToSolver(const PhysicsKitQuat& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline btTransform ToSolver(const PhysicsKitTransform& t)
{
    return btTransform(ToSolver(t.q), ToSolver(t.p));
}
inline PhysicsKitVec3 FromSolver(const btVector3& v)
{
    return {v.x(), v.y(), v.z()};
}
inline PhysicsKitQuat FromSolver(const btQuaternion& q)
{
    return {q.x(), q.y(), q.z(), q.w()};
}
inline PhysicsKitTransform FromSolver(const btTransform& t)
{
    return {FromSolver(t.getRotation()), FromSolver(t.getOrigin())};
}

inline bool IsFinite(const PhysicsKitVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool IsFinite(const PhysicsKitTransform& t)
{
    return IsFinite(t.p) && std::isfinite(t.q.x) && std::isfinite(t.q.y) && std::isfinite(t.q.z) &&
           std::isfinite(t.q.w);
}

struct PhysicsKitActor::Solver
{
    btCompoundShape compound{false};
    // The body of a dynamic actor, else a plain collision object; in the
    // solver's world while the actor is in a scene and has shapes.
    btCollisionObject* object = nullptr;
    bool inWorld = false;
    PhysicsKitVector<PhysicsKitShape*> shapes;
    // Centre of mass in the actor frame; the solver's body frame.
    btTransform massFrame = btTransform::getIdentity();
    btVector3 inertia{1, 1, 1};
    float mass = 1.0f;
    bool kinematic = false;
    bool hasTarget = false;
    btTransform target = btTransform::getIdentity();

    btRigidBody* Body() const { return btRigidBody::upcast(object); }
};

struct PhysicsKitJoint::Solver
{
    btFixedConstraint* constraint = nullptr;
    // The world's side of a joint without a first body: a fixed body of the
    // joint's own (the solver's shared one would keep kit memory past the
    // foundation).
    btRigidBody* worldBody = nullptr;
    btJointFeedback feedback;
    PhysicsKitActor* actors[2] = {nullptr, nullptr};
    float breakForce = SIMD_INFINITY;
    bool broken = false;
    bool reported = false;
};

// What the physics object made and frees with itself. Meshes are made and
// released on loading threads too, so their lists take the lock.
struct PhysicsKitPhysics::Objects
{
    PhysicsKitVector<PhysicsKitMaterial*> materials;
    std::mutex meshLock;
    PhysicsKitVector<PhysicsKitTriangleMesh*> triangleMeshes;
    PhysicsKitVector<PhysicsKitConvexMesh*> convexMeshes;
    PhysicsKitVector<PhysicsKitHeightField*> heightFields;
};

// The cooked data of a triangle mesh and the solver's mesh over it, which
// every shape of the mesh wraps with its own scale.
struct PhysicsKitTriangleMesh::Solver
{
    PhysicsKitVector<PhysicsKitVec3> vertices;
    PhysicsKitVector<uint32_t> triangles;
    // Empty when the mesh has no remap table.
    PhysicsKitVector<uint32_t> remap;
    btTriangleIndexVertexArray meshInterface;
    btBvhTriangleMeshShape* shape = nullptr;
    std::atomic<uint32_t> references{1};
    PhysicsKitPhysics* physics = nullptr;
};

// The samples, column by column as the solver's terrain reads them.
struct PhysicsKitHeightField::Solver
{
    uint32_t rows = 0;
    uint32_t columns = 0;
    PhysicsKitVector<int16_t> heights;
    int16_t lowest = 0;
    int16_t highest = 0;
    std::atomic<uint32_t> references{1};
    PhysicsKitPhysics* physics = nullptr;
};

struct PhysicsKitConvexMesh::Solver
{
    PhysicsKitVector<PhysicsKitVec3> vertices;
    std::atomic<uint32_t> references{1};
    PhysicsKitPhysics* physics = nullptr;
};

struct PhysicsKitInternal
{
    static btCollisionObject* ObjectOf(PhysicsKitActor& actor) { return actor.m_Solver->object; }
    static PhysicsKitActor::Solver& SolverOf(PhysicsKitActor& actor) { return *actor.m_Solver; }
    static PhysicsKitJoint::Solver& SolverOf(PhysicsKitJoint& joint) { return *joint.m_Solver; }
    static PhysicsKitScene::Solver& SolverOf(PhysicsKitScene& scene) { return *scene.m_Solver; }
    static btCollisionShape* SolverShapeOf(const PhysicsKitShape& shape)
    {
        return static_cast<btCollisionShape*>(shape.m_SolverShape);
    }
    static void SetScene(PhysicsKitActor& actor, PhysicsKitScene* scene) { actor.m_Scene = scene; }
    static void SetScene(PhysicsKitJoint& joint, PhysicsKitScene* scene) { joint.m_Scene = scene; }
    // The scene forgets a shape or actor that leaves it.
    static void ShapeLeaving(PhysicsKitScene& scene, PhysicsKitShape& shape);
    static void ActorLeaving(PhysicsKitScene& scene, PhysicsKitActor& actor);
    static void JointLeaving(PhysicsKitScene& scene, PhysicsKitJoint& joint);
    static void AddToWorld(PhysicsKitScene& scene, PhysicsKitActor& actor);
    static void RemoveFromWorld(PhysicsKitScene& scene, PhysicsKitActor& actor);
    static void AddJoint(PhysicsKitScene& scene, PhysicsKitJoint& joint);
    static uint64_t SerialOf(const PhysicsKitShape& shape) { return shape.m_Serial; }
    static PhysicsKitTriangleMesh::Solver& SolverOf(const PhysicsKitTriangleMesh& mesh) { return *mesh.m_Solver; }
    static PhysicsKitConvexMesh::Solver& SolverOf(const PhysicsKitConvexMesh& mesh) { return *mesh.m_Solver; }
    static PhysicsKitHeightField::Solver& SolverOf(const PhysicsKitHeightField& field) { return *field.m_Solver; }
    static const PhysicsKitVector<PhysicsKitActor*>& ActorsOf(const PhysicsKitScene& scene);
    // One step of the cloth, after its scene's world stepped.
    static void StepCloth(PhysicsKitCloth& cloth, float dt, const PhysicsKitVec3& gravity);
    static void SetScene(PhysicsKitCloth& cloth, PhysicsKitScene* scene);
    static void ClothLeaving(PhysicsKitScene& scene, PhysicsKitCloth& cloth);
    static PhysicsKitVehicle::Solver& SolverOf(const PhysicsKitVehicle& vehicle) { return *vehicle.m_Solver; }
    static const PhysicsKitVehicleFrictionPairs::Table& TableOf(const PhysicsKitVehicleFrictionPairs& pairs)
    {
        return *pairs.m_Table;
    }
    static const PhysicsKitRaycastQueryResult* ResultsOf(const PhysicsKitBatchQuery& query)
    {
        return query.m_Desc.raycastResults;
    }
    static PhysicsKitPhysics::Objects& ObjectsOf(PhysicsKitPhysics& physics) { return *physics.m_Objects; }
    // A shape's hold on the mesh of its geometry; the last release destroys it.
    static void AddMeshReference(const PhysicsKitGeometry& geometry);
    static void ReleaseMeshReference(const PhysicsKitGeometry& geometry);
    // Frees the mesh and takes it off its physics object's list.
    static void DestroyMesh(PhysicsKitTriangleMesh& mesh);
    static void DestroyMesh(PhysicsKitConvexMesh& mesh);
    static void DestroyMesh(PhysicsKitHeightField& field);
};

// A touching shape pair, in the order the kit reports it.
struct PhysicsKitShapePair
{
    PhysicsKitShape* shapes[2];
    friend bool operator<(const PhysicsKitShapePair& a, const PhysicsKitShapePair& b)
    {
        return std::pair(PhysicsKitInternal::SerialOf(*a.shapes[0]), PhysicsKitInternal::SerialOf(*a.shapes[1])) <
               std::pair(PhysicsKitInternal::SerialOf(*b.shapes[0]), PhysicsKitInternal::SerialOf(*b.shapes[1]));
    }
};

struct PhysicsKitPairState
{
    PhysicsKitActor* actors[2] = {nullptr, nullptr};
    uint16_t pairFlags = 0;
    bool trigger = false;
    // The first shape is the pair's trigger.
    bool triggerFirst = false;
    // A shape of the pair left the scene since the last report.
    uint16_t removedFlags = 0;
};

inline PhysicsKitActor* ActorOfObject(const btCollisionObject* object)
{
    return static_cast<PhysicsKitActor*>(object->getUserPointer());
}

inline PhysicsKitShape* ShapeOfSolverShape(const btCollisionShape* shape)
{
    return static_cast<PhysicsKitShape*>(shape->getUserPointer());
}
