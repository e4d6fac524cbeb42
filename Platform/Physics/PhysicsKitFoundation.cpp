/*
 * Sets up the process-wide base of the kit: one foundation, which holds the caller's allocator and
 * error callback, and one physics object on top of it. Kit objects and Bullet itself draw memory
 * through the foundation, so it must be created first and released last. The physics object lists
 * the materials and meshes made from it and frees what is left when it goes. The task functions
 * form a reference-counted chain in which a finished task lets go of its continuation, and the
 * last reference dropped submits it.
 */
#include "Platform/Physics/PhysicsKitInternal.h"

#include <algorithm>
#include <cstdlib>

// Both callbacks are borrowed and must outlive the foundation, whose own block goes back through
// the allocator.
class PhysicsKitFoundation
{
public:
    PhysicsKitAllocatorCallback* allocator;
    PhysicsKitErrorCallback* errorCallback;
};

namespace
{
// Plain pointers without a lock: create and release both objects while no other thread is using
// the kit.
PhysicsKitFoundation* gFoundation = nullptr;
PhysicsKitPhysics* gPhysics = nullptr;
constexpr int kSolverAlignment = 16;

// The solver asks for 16-byte alignment everywhere; the allocator gives that.
void* SolverAlignedAllocate(size_t size, int alignment)
{
    if (alignment > kSolverAlignment)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInternalError, "the solver asked for an alignment above 16 bytes");
        return nullptr;
    }
    return PhysicsKitAllocate(size, __FILE__, __LINE__);
}

// Bullet's hook for requests without an alignment; its blocks are freed by PhysicsKitFree like the
// aligned ones.
void* SolverAllocate(size_t size)
{
    return PhysicsKitAllocate(size, __FILE__, __LINE__);
}
} // namespace

PhysicsKitPhysics* PhysicsKitGetPhysics()
{
    return gPhysics;
}

// Returns null both without a foundation and when the allocator fails, and reports neither; that
// is left to the caller.
void* PhysicsKitAllocate(size_t size, const char* file, int line)
{
    if (gFoundation == nullptr)
        return nullptr;
    return gFoundation->allocator->Allocate(size, "PhysicsKit", file, line);
}

// Without a foundation the block is not given back, so kit memory has to be freed before the
// foundation is released.
void PhysicsKitFree(void* ptr)
{
    if (ptr != nullptr && gFoundation != nullptr)
        gFoundation->allocator->Deallocate(ptr);
}

void* PhysicsKitAllocateRequired(size_t size)
{
    void* block = PhysicsKitAllocate(size, __FILE__, __LINE__);
    if (block == nullptr)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitOutOfMemory, "the kit ran out of memory");
        // Callers build objects in the block without testing it, so this function must not return
        // null.
        std::abort();
    }
    return block;
}

void PhysicsKitReport(int code, const char* message, const char* file, int line)
{
    // Stays silent without a foundation, which is why PhysicsKitCreateFoundation calls the
    // callback it was given directly.
    if (gFoundation != nullptr)
        gFoundation->errorCallback->ReportError(code, message, file, line);
}

PhysicsKitFoundation* PhysicsKitCreateFoundation(uint32_t version, PhysicsKitAllocatorCallback& allocator,
                                                 PhysicsKitErrorCallback& errorCallback)
{
    if (version != kPhysicsKitVersion)
    {
        errorCallback.ReportError(kPhysicsKitInvalidParameter, "the kit version does not match", __FILE__, __LINE__);
        return nullptr;
    }
    if (gFoundation != nullptr)
    {
        errorCallback.ReportError(kPhysicsKitInvalidOperation, "a foundation exists already", __FILE__, __LINE__);
        return nullptr;
    }
    // Goes straight to the caller's allocator, because PhysicsKitAllocate returns null until
    // gFoundation is set.
    void* block = allocator.Allocate(sizeof(PhysicsKitFoundation), "PhysicsKitFoundation", __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    gFoundation = new (block) PhysicsKitFoundation{&allocator, &errorCallback};
    // Set after gFoundation, since both hooks allocate through it.
    btAlignedAllocSetCustom(&SolverAllocate, &PhysicsKitFree);
    btAlignedAllocSetCustomAligned(&SolverAlignedAllocate, &PhysicsKitFree);
    return gFoundation;
}

void PhysicsKitReleaseFoundation(PhysicsKitFoundation* foundation)
{
    if (foundation == nullptr || foundation != gFoundation)
        return;
    // The physics object frees its memory through the foundation, so the foundation stays in
    // place, and stays usable, until that object is released.
    if (gPhysics != nullptr)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidOperation, "the physics object is not released");
        return;
    }
    // Null puts Bullet's default allocation functions back, so that later requests do not reach
    // for a foundation that is gone.
    btAlignedAllocSetCustom(nullptr, nullptr);
    btAlignedAllocSetCustomAligned(nullptr, nullptr);
    // Copied out first: with gFoundation cleared, PhysicsKitFree would do nothing, so the block is
    // returned by hand.
    PhysicsKitAllocatorCallback* allocator = foundation->allocator;
    gFoundation = nullptr;
    allocator->Deallocate(foundation);
}

// ---- Tasks -----------------------------------------------------------------

void PhysicsKitTask::AddReference()
{
    m_ReferenceCount.fetch_add(1, std::memory_order_relaxed);
}

void PhysicsKitTask::RemoveReference()
{
    // fetch_sub gives the count before the drop, so 1 means this was the last reference. Acquire
    // and release ordering lets the submitting thread see what the other holders wrote before they
    // let go. Without a task manager the count falls but nothing is submitted.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && m_TaskManager != nullptr)
        m_TaskManager->SubmitTask(*this);
}

int32_t PhysicsKitTask::GetReference() const
{
    return m_ReferenceCount.load(std::memory_order_relaxed);
}

void PhysicsKitTask::Release()
{
    PhysicsKitTask* continuation = m_Continuation;
    // Cleared before the reference is dropped, so a second Release cannot drop it twice. Dropping
    // it may run the continuation right here.
    m_Continuation = nullptr;
    if (continuation != nullptr)
        continuation->RemoveReference();
}

// Set up a continuation before the tasks that lead to it, because the store below overwrites its
// count. C starts at 1, tasks A and B raise it to 3, and it is submitted once its creator, A and B
// have each let go.
void PhysicsKitTask::SetContinuation(PhysicsKitTaskManager* manager, PhysicsKitTask* continuation)
{
    m_TaskManager = manager;
    m_Continuation = continuation;
    if (continuation != nullptr)
        continuation->AddReference();
    // The caller's own reference: the task is held back until the caller removes it.
    m_ReferenceCount.store(1, std::memory_order_relaxed);
}

void PhysicsKitTaskManager::SubmitTask(PhysicsKitTask& task)
{
    if (m_Dispatcher != nullptr)
    {
        m_Dispatcher->SubmitTask(task);
        return;
    }
    // Without a dispatcher the task runs on the submitting thread.
    task.Run();
    // After Run, so that the continuation waits for the work. If this was its last reference, it
    // runs nested inside this call, and a long chain deepens the stack.
    task.Release();
}

// ---- Physics object and materials -----------------------------------------

PhysicsKitPhysics* PhysicsKitCreatePhysics(uint32_t version, const PhysicsKitToleranceScale& scale)
{
    // Nothing is reported here, as there is no callback to report through.
    if (gFoundation == nullptr)
        return nullptr;
    if (version != kPhysicsKitVersion)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the kit version does not match");
        return nullptr;
    }
    if (gPhysics != nullptr)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidOperation, "a physics object exists already");
        return nullptr;
    }
    // Written as negated comparisons so that NaN, which fails every comparison, is rejected too.
    if (!(scale.length > 0.0f) || !(scale.mass > 0.0f) || !(scale.speed > 0.0f))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "tolerance scales must be greater than zero");
        return nullptr;
    }
    void* block = PhysicsKitAllocate(sizeof(PhysicsKitPhysics), __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    gPhysics = new (block) PhysicsKitPhysics(scale);
    gPhysics->m_Objects = PhysicsKitNew<PhysicsKitPhysics::Objects>();
    return gPhysics;
}

PhysicsKitPhysics::~PhysicsKitPhysics()
{
    // Destroyed in place rather than through Release, which would erase from the list during the
    // walk.
    for (PhysicsKitMaterial* material : m_Objects->materials)
    {
        material->~PhysicsKitMaterial();
        PhysicsKitFree(material);
    }
    // DestroyMesh takes the mesh off its list, which is what ends these loops. The lists are read
    // here without meshLock, so loading threads must be done with meshes by now.
    while (!m_Objects->triangleMeshes.empty())
        PhysicsKitInternal::DestroyMesh(*m_Objects->triangleMeshes.back());
    while (!m_Objects->convexMeshes.empty())
        PhysicsKitInternal::DestroyMesh(*m_Objects->convexMeshes.back());
    while (!m_Objects->heightFields.empty())
        PhysicsKitInternal::DestroyMesh(*m_Objects->heightFields.back());
    PhysicsKitDelete(m_Objects);
}

void PhysicsKitPhysics::Release()
{
    this->~PhysicsKitPhysics();
    PhysicsKitFree(this);
    // Cleared last, so PhysicsKitGetPhysics still answers while the destructor runs; from here on
    // the foundation can be released.
    gPhysics = nullptr;
}

PhysicsKitMaterial* PhysicsKitPhysics::CreateMaterial(float staticFriction, float dynamicFriction, float restitution)
{
    // NaN fails these tests as well. Friction has no upper limit, and the two frictions are not
    // compared with each other.
    if (!(staticFriction >= 0.0f) || !(dynamicFriction >= 0.0f) || !(restitution >= 0.0f && restitution <= 1.0f))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "material values are out of range");
        return nullptr;
    }
    auto* material = new (PhysicsKitAllocateRequired(sizeof(PhysicsKitMaterial))) PhysicsKitMaterial();
    material->m_StaticFriction = staticFriction;
    material->m_DynamicFriction = dynamicFriction;
    material->m_Restitution = restitution;
    material->m_Physics = this;
    m_Objects->materials.push_back(material);
    return material;
}

uint32_t PhysicsKitPhysics::GetNbMaterials() const
{
    return uint32_t(m_Objects->materials.size());
}

uint32_t PhysicsKitPhysics::GetMaterials(PhysicsKitMaterial** buffer, uint32_t bufferSize, uint32_t startIndex) const
{
    const uint32_t count = GetNbMaterials();
    // Also keeps the unsigned subtraction below from wrapping. With 5 materials, a start of 3 and
    // room for 4, it copies 2.
    if (startIndex >= count)
        return 0;
    const uint32_t copied = std::min(bufferSize, count - startIndex);
    std::copy_n(m_Objects->materials.begin() + startIndex, copied, buffer);
    return copied;
}

void PhysicsKitMaterial::Release()
{
    auto& list = m_Physics->m_Objects->materials;
    // Must leave the list before it is freed, or the physics object's destructor would free it
    // again.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    this->~PhysicsKitMaterial();
    PhysicsKitFree(this);
}

void PhysicsKitMaterial::SetDynamicFriction(float friction)
{
    if (!(friction >= 0.0f))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "friction must be zero or more");
        return;
    }
    m_DynamicFriction = friction;
}

void PhysicsKitMaterial::SetStaticFriction(float friction)
{
    // A rejected value leaves the old one in place, as in the other setters.
    if (!(friction >= 0.0f))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "friction must be zero or more");
        return;
    }
    m_StaticFriction = friction;
}

void PhysicsKitMaterial::SetRestitution(float restitution)
{
    if (!(restitution >= 0.0f && restitution <= 1.0f))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "restitution must be between 0 and 1");
        return;
    }
    m_Restitution = restitution;
}

void PhysicsKitMaterial::SetFlag(PhysicsKitMaterialFlags flag, bool value)
{
    // Touches only the bits of the given flag: clearing 2 from 3 leaves 1.
    m_Flags = value ? (m_Flags | flag) : (m_Flags & ~uint32_t(flag));
}

// This and the next two fill in only the fields their type needs and check no values; the rest
// keep their defaults.
PhysicsKitGeometry PhysicsKitGeometry::Sphere(float radius)
{
    PhysicsKitGeometry geometry;
    geometry.type = kPhysicsKitGeometrySphere;
    geometry.radius = radius;
    return geometry;
}

// Half the height without the caps: a controller passes half of the height it gives to its own
// sweep capsule.
PhysicsKitGeometry PhysicsKitGeometry::Capsule(float radius, float halfHeight)
{
    PhysicsKitGeometry geometry;
    geometry.type = kPhysicsKitGeometryCapsule;
    geometry.radius = radius;
    geometry.halfHeight = halfHeight;
    return geometry;
}

PhysicsKitGeometry PhysicsKitGeometry::Box(const PhysicsKitVec3& halfExtents)
{
    PhysicsKitGeometry geometry;
    geometry.type = kPhysicsKitGeometryBox;
    geometry.halfExtents = halfExtents;
    return geometry;
}
