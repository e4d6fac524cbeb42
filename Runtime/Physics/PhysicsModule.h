#pragma once

#include "Runtime/Core/Modules/IPhysics.h"

// The physics module other modules reach through GetPhysicsModule: rigid-body
// state, gravity, collision reports for scripts, collision meshes and their
// cooking, and the cloth's hand-over from skinning. It has no state of its
// own; everything it answers comes from the physics glue.
class PhysicsModule final : public IPhysics
{
public:
    void SetRigidBodyState(Component& body, const RigidbodyState& state) override;
    void GetRigidBodyState(Component& body, RigidbodyState& state) override;
    Vector3f GetRigidBodyVelocity(Component& body) override;
    Vector3f GetGravity() override;
    void CapsuleColliderSetHeight(Component& capsule, float height) override;
    System::Object* ConvertCollisionToScript(const CollisionReport& report) override;
    int32_t GetColliderValue(Component& collider) override;
    int32_t GetMeshColliderMeshID(Component& meshCollider) override;
    void* CreateKitMeshFromMesh(const Mesh& mesh, bool convex, const Matrix4x4f& transform, uint32_t options) override;
    void CookMesh(const Mesh& mesh, bool convex, int targetPlatform, dynamic_array<uint8_t>& bytes) override;
    void UpdateClothFromSkinning(SkinnedMeshCloth& cloth, void* vertices, void* normals, void* tangents, int stride,
                                 bool readBack) override;
    void ReleaseKitObject(KitHeightField* field) override;
    KitHeightField* CreateHeightField(const PhysicsKitHeightFieldDesc& desc) override;
    void ReleaseKitObject(KitConvexMesh* mesh) override;
    void ReleaseKitObject(KitTriangleMesh* mesh) override;
    void* CreateKitMeshFromCookedData(bool convex, const void* data, size_t size) override;
    void FreeCookedData(void* data) override;
};

// The module's entries in the module callback lists: made and published at
// initialisation, freed and cleared at clean-up.
struct ModuleCallbacks;
void RegisterPhysicsModule(ModuleCallbacks& callbacks);
