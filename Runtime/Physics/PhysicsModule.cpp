/*
 * Answers the calls other modules make through the physics interface by passing them to the rigid
 * bodies, colliders, cloths, manager and kit. The single instance is made and published by the
 * registered initialise callback, and withdrawn and freed by the clean-up callback. Components
 * arrive untyped, so a call checks the class ID first, and one of the wrong class gives a no-op or
 * a neutral answer. Height fields and cooked data look the kit up at each call and yield null
 * while it is absent.
 */
#include "Runtime/Physics/PhysicsModule.h"

#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Moxtar/ScriptingConversions.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/CollisionMeshData.h"
#include "Runtime/Physics/MemoryStream.h"
#include "Runtime/Physics/PhysicsKitValues.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/Rigidbody.h"

#include "Platform/Physics/PhysicsKit.h"

#include <limits>
#include <new>

namespace
{
PhysicsModule* gModule = nullptr;

// The class ID decides, and derived classes pass too, which is what makes the unchecked
// static_cast valid.
template<class T>
T* As(Component& component)
{
    return IsDerivedFrom(component.GetClassID(), T::kClassID) ? static_cast<T*>(&component) : nullptr;
}

// Null covers two cases callers treat alike: a component that is no rigid body, and a rigid body
// without an actor.
PhysicsKitActor* ActorOf(Component& body)
{
    const Rigidbody* rigidbody = As<Rigidbody>(body);
    return rigidbody != nullptr ? rigidbody->GetActor() : nullptr;
}

void CreateModule()
{
    // A repeated initialise keeps the instance already published, so pointers other modules hold
    // stay valid.
    if (gModule != nullptr)
        return;
    gModule = NewWithLabel<PhysicsModule>(kMemPhysics);
    SetPhysicsModule(gModule);
}

void NothingToDo() {}

void DestroyModule()
{
    // Withdrawn before it is deleted, so GetPhysicsModule cannot hand out a freed pointer. A
    // different module published in the meantime is left in place.
    if (GetPhysicsModule() == gModule)
        SetPhysicsModule(nullptr);
    DeleteWithLabel(gModule, kMemPhysics);
    // Cleared so that a later CreateModule makes a new instance instead of returning early.
    gModule = nullptr;
}
} // namespace

void RegisterPhysicsModule(ModuleCallbacks& callbacks)
{
    callbacks.lists[ModuleCallbacks::kInitialize].Register(&CreateModule);
    callbacks.lists[ModuleCallbacks::kUnused].Register(&NothingToDo);
    callbacks.lists[ModuleCallbacks::kCleanup].Register(&DestroyModule);
}

void PhysicsModule::SetRigidBodyState(Component& body, const RigidbodyState& state)
{
    Rigidbody* rigidbody = As<Rigidbody>(body);
    if (rigidbody == nullptr)
        return;
    // Writing goes through the component's setters, while GetRigidBodyState reads the kit's actor
    // directly.
    rigidbody->SetPosition(state.position);
    rigidbody->SetRotation(state.rotation);
    rigidbody->SetVelocity(state.velocity);
    rigidbody->SetAngularVelocity(state.angularVelocity);
}

void PhysicsModule::GetRigidBodyState(Component& body, RigidbodyState& state)
{
    // Reset first, so that a body without an actor gives the default state and not whatever the
    // caller had in the record.
    state = RigidbodyState();
    const PhysicsKitActor* actor = ActorOf(body);
    if (actor == nullptr)
        return;
    const PhysicsKitTransform pose = actor->GetGlobalPose();
    state.position = FromKit(pose.p);
    state.rotation = FromKit(pose.q);
    state.velocity = FromKit(actor->GetLinearVelocity());
    state.angularVelocity = FromKit(actor->GetAngularVelocity());
}

Vector3f PhysicsModule::GetRigidBodyVelocity(Component& body)
{
    const PhysicsKitActor* actor = ActorOf(body);
    return actor != nullptr ? FromKit(actor->GetLinearVelocity()) : Vector3f();
}

Vector3f PhysicsModule::GetGravity()
{
    const PhysicsManager* manager = GetPhysicsManager();
    return manager != nullptr ? manager->GetGravity() : kDefaultGravity;
}

void PhysicsModule::CapsuleColliderSetHeight(Component& capsule, float height)
{
    if (CapsuleCollider* collider = As<CapsuleCollider>(capsule))
        collider->SetHeight(height);
}

System::Object* PhysicsModule::ConvertCollisionToScript(const CollisionReport& report)
{
    return CollisionToScriptObject(report);
}

int32_t PhysicsModule::GetColliderValue(Component& collider)
{
    // 0 means either a disabled collider or a component that is no collider; the caller cannot
    // tell them apart.
    const Collider* typed = As<Collider>(collider);
    return typed != nullptr && typed->GetEnabled() ? 1 : 0;
}

int32_t PhysicsModule::GetMeshColliderMeshID(Component& meshCollider)
{
    const MeshCollider* typed = As<MeshCollider>(meshCollider);
    return typed != nullptr ? typed->m_Mesh.GetInstanceID() : 0;
}

void* PhysicsModule::CreateKitMeshFromMesh(const Mesh& mesh, bool convex, const Matrix4x4f& transform, uint32_t options)
{
    // The leading :: picks the free function. Without it the name would find this method, which
    // has the same parameters, and call itself without end.
    return ::CreateKitMeshFromMesh(mesh, convex, transform, options);
}

void PhysicsModule::CookMesh(const Mesh& mesh, bool convex, int targetPlatform, dynamic_array<uint8_t>& bytes)
{
    ::CookMesh(mesh, convex, targetPlatform, bytes);
}

// The unnamed pointer is the tangents, which are not passed on. One stride serves both vertices
// and normals. Reading back comes last, so it follows the update from the new skinned vertices.
void PhysicsModule::UpdateClothFromSkinning(SkinnedMeshCloth& cloth, void* vertices, void* normals, void*, int stride,
                                            bool readBack)
{
    // Only the module's own cloths take skinned vertices.
    Cloth* component = dynamic_cast<Cloth*>(&cloth);
    if (component == nullptr)
        return;
    component->UpdateFromSkinning(static_cast<uint8_t*>(vertices), static_cast<uint8_t*>(normals), stride);
    if (readBack)
        component->ReadBack();
}

// Without the kit, every kit mesh and height field went with it.
void PhysicsModule::ReleaseKitObject(KitHeightField* field)
{
    if (field != nullptr && GetKitPhysics() != nullptr)
        reinterpret_cast<PhysicsKitHeightField*>(field)->Release();
}

// The returned handle is an opaque type that only stands for the kit's own; ReleaseKitObject casts
// it back before releasing it.
KitHeightField* PhysicsModule::CreateHeightField(const PhysicsKitHeightFieldDesc& desc)
{
    PhysicsKitPhysics* physics = GetKitPhysics();
    return physics != nullptr ? reinterpret_cast<KitHeightField*>(physics->CreateHeightField(desc)) : nullptr;
}

void PhysicsModule::ReleaseKitObject(KitConvexMesh* mesh)
{
    if (mesh != nullptr && GetKitPhysics() != nullptr)
        reinterpret_cast<PhysicsKitConvexMesh*>(mesh)->Release();
}

void PhysicsModule::ReleaseKitObject(KitTriangleMesh* mesh)
{
    if (mesh != nullptr && GetKitPhysics() != nullptr)
        reinterpret_cast<PhysicsKitTriangleMesh*>(mesh)->Release();
}

void* PhysicsModule::CreateKitMeshFromCookedData(bool convex, const void* data, size_t size)
{
    PhysicsKitPhysics* physics = GetKitPhysics();
    // The stream takes a 32-bit length. Without the size test a block of 5 GiB would be cut to 1
    // GiB by the cast below and read as if complete.
    if (physics == nullptr || data == nullptr || size > std::numeric_limits<uint32_t>::max())
        return nullptr;
    // Only read: the stream never writes to the caller's bytes.
    MemoryStream stream(const_cast<void*>(data), uint32_t(size));
    // The flag must match the way the bytes were cooked, since it alone chooses the reader. The
    // result loses its type as void*, so the caller has to remember the flag to cast it back.
    if (convex)
        return physics->CreateConvexMesh(stream);
    return physics->CreateTriangleMesh(stream);
}

// Frees raw storage without running a destructor, so the block must come from the global operator
// new. Null is allowed.
void PhysicsModule::FreeCookedData(void* data)
{
    ::operator delete(data);
}
