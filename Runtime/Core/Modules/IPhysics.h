#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

class Component;
class Matrix4x4f;
class Mesh;
class SkinnedMeshCloth;
struct CollisionReport;
struct PhysicsKitHeightFieldDesc;
namespace System
{
class Object;
}
// The physics kit's cooked meshes and height fields; only the physics module
// looks inside.
class KitConvexMesh;
class KitTriangleMesh;
class KitHeightField;

// A rigid body's pose and motion.
struct RigidbodyState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f velocity;
    Vector3f angularVelocity;
};

// What the rest of the engine asks of the 3D physics module, reached with
// GetPhysicsModule (null while the module is absent). Declared beside the
// module registry so that callers need not link the physics library. The operations on bodies and
// colliders take the components themselves and leave components of other
// classes alone.
class IPhysics
{
public:
    // Position, rotation, velocity and angular velocity, set in this order.
    virtual void SetRigidBodyState(Component& body, const RigidbodyState& state) = 0;
    // From the body's kit actor; zeros while it has none.
    virtual void GetRigidBodyState(Component& body, RigidbodyState& state) = 0;
    virtual Vector3f GetRigidBodyVelocity(Component& body) = 0;
    // The physics settings' gravity; the default gravity without them.
    virtual Vector3f GetGravity() = 0;
    virtual void CapsuleColliderSetHeight(Component& capsule, float height) = 0;
    // The script object of a collision message's report, as the receiving
    // side sees it; null without the script class.
    virtual System::Object* ConvertCollisionToScript(const CollisionReport& report) = 0;
    // The collider's enabled flag.
    virtual int32_t GetColliderValue(Component& collider) = 0;
    // The instance ID of the mesh a mesh collider refers to.
    virtual int32_t GetMeshColliderMeshID(Component& meshCollider) = 0;
    // Cooks the mesh's vertices and triangles into a kit mesh: a
    // KitConvexMesh when convex, else a KitTriangleMesh; null on failure.
    virtual void* CreateKitMeshFromMesh(const Mesh& mesh, bool convex, const Matrix4x4f& transform,
                                        uint32_t options) = 0;
    // The cooked bytes of the mesh for the target platform; empty on failure.
    virtual void CookMesh(const Mesh& mesh, bool convex, int targetPlatform, dynamic_array<uint8_t>& bytes) = 0;
    // A skinned mesh that drives a cloth hands over its skinned vertices (and
    // normals, or null) at their stride; the tangents are not read. With
    // readBack the cloth's particles are written back into them at once.
    virtual void UpdateClothFromSkinning(SkinnedMeshCloth& cloth, void* vertices, void* normals, void* tangents,
                                         int stride, bool readBack) = 0;
    virtual void ReleaseKitObject(KitHeightField* field) = 0;
    // A kit height field of the description's samples; null when the kit
    // refuses it or is absent.
    virtual KitHeightField* CreateHeightField(const PhysicsKitHeightFieldDesc& desc) = 0;
    virtual void ReleaseKitObject(KitConvexMesh* mesh) = 0;
    virtual void ReleaseKitObject(KitTriangleMesh* mesh) = 0;
    // A kit mesh, as CreateKitMeshFromMesh makes it, from cooked bytes; the
    // bytes are read during the call and not kept. Null for bytes that are
    // not a cooked mesh of that kind.
    virtual void* CreateKitMeshFromCookedData(bool convex, const void* data, size_t size) = 0;
    // Frees a block of cooked data made with the global new; null is ignored.
    virtual void FreeCookedData(void* data) = 0;

protected:
    ~IPhysics() = default;
};
