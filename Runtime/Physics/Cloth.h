#pragma once

#include "Runtime/Camera/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/GameObject/Component.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/ClassList.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include "Platform/Physics/PhysicsKit.h"

#include <cstdint>

// A particle's skinning constraints: how far it may leave its skinned place
// and how far it keeps from the skinned surface's inside. The largest float
// leaves it unconstrained.
struct ClothConstrainCoefficients
{
    float maxDistance = 3.4028235e38f;
    float collisionSphereDistance = 3.4028235e38f;
};

// Two sphere colliders; two different live ones form a capsule the cloth
// collides with.
struct ClothSphereColliderPair
{
    InstanceID first = 0;
    InstanceID second = 0;
};

// The kit cloth of the mesh of the game object's skinned mesh renderer:
// driven by its skinned vertices (as target pose and as motion and
// separation constraints), colliding with sphere and capsule colliders, and
// written back into the skinned vertices after each simulation. The class is
// not registered in this build.
class Cloth : public Component, public SkinnedMeshCloth
{
public:
    static constexpr int kClassID = AbsentClassID(261);
    static constexpr int kBaseClassID = ClassID::Component;
    static constexpr const char* kClassName = "Cloth";
    static constexpr bool kIsAbstract = false;

    explicit Cloth(MemoryLabel label) : Component(label) {}
    ~Cloth() override;
    int GetClassID() const override { return kClassID; }
    AABB GetWorldBounds() const override { return m_Bounds; }

    // Each stores the value (out-of-range values are reported and clamped),
    // then applies it to the kit cloth when there is one.
    void SetBendingStiffness(float value);
    void SetStretchingStiffness(float value);
    void SetUseTethers(bool value);
    void SetUseGravity(bool value);
    void SetDamping(float value);
    void SetInertiaScale(float value);
    void SetFriction(float value);
    void SetCollisionMassScale(float value);
    void SetUseContinuousCollision(bool value);
    void SetUseVirtualParticles(bool value);
    void SetSolverFrequency(uint32_t value);
    void SetSleepThreshold(float value);
    float GetBendingStiffness() const { return m_BendingStiffness; }
    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    float GetDamping() const { return m_Damping; }
    float GetFriction() const { return m_Friction; }
    float GetCollisionMassScale() const { return m_CollisionMassScale; }
    uint32_t GetSolverFrequency() const { return m_SolverFrequency; }
    float GetSleepThreshold() const { return m_SleepThreshold; }
    // Applies every stored setting, in the setters' order.
    void ApplySettings();

    // Builds the kit cloth from the renderer's mesh; failures are reported
    // and leave it without one.
    void Setup();
    void Release();
    // The skinned vertices (and normals, or null) of the renderer's mesh at
    // their stride drive the cloth.
    void UpdateFromSkinning(uint8_t* vertices, uint8_t* normals, int stride);
    // Writes the simulated particles into the last skinned buffers.
    void ReadBack();

    PhysicsKitCloth* GetKitCloth() const { return m_KitCloth; }
    uint32_t GetParticleCount() const { return m_ParticleCount; }
    uint32_t GetNbCollisionSpheres() const { return uint32_t(m_CollisionSpheres.size()); }
    bool HasFixedParticles() const { return m_HasFixedParticles != 0; }

    dynamic_array<ClothConstrainCoefficients> m_Coefficients{kMemPhysics};
    dynamic_array<InstanceID> m_CapsuleColliders{kMemPhysics};
    dynamic_array<ClothSphereColliderPair> m_SphereColliderPairs{kMemPhysics};
    // 1: the output is the simulated positions; otherwise blended with the
    // skinned ones by this much.
    float m_Blend = 1.0f;
    // The next update places the cloth at the skinned pose.
    uint8_t m_NeedsTeleport = 0;

private:
    SkinnedMeshRenderer* Renderer() const;
    void SetupCollisionShapes();
    // The collision spheres, in the renderer's frame, of the colliders that live.
    void ComputeCollisionSpheres();
    void ComputeParticleNormals();
    void StoreWorldBounds();

    float m_BendingStiffness = 0.0f;
    float m_StretchingStiffness = 1.0f;
    uint8_t m_UseTethers = 1;
    uint8_t m_UseGravity = 1;
    float m_Damping = 0.0f;
    float m_InertiaScale = 1.0f;
    float m_Friction = 0.5f;
    float m_CollisionMassScale = 0.0f;
    uint8_t m_UseContinuousCollision = 0;
    uint8_t m_UseVirtualParticles = 0;
    AABB m_Bounds;
    uint32_t m_SolverFrequency = 300;
    float m_SleepThreshold = 0.1f;
    dynamic_array<InstanceID> m_UniqueSpheres{kMemPhysics};
    dynamic_array<PhysicsKitClothSphere> m_CollisionSpheres{kMemPhysics};
    PhysicsKitCloth* m_KitCloth = nullptr;
    PhysicsKitClothFabric* m_Fabric = nullptr;
    InstanceID m_Mesh = 0;
    uint32_t m_ParticleCount = 0;
    uint32_t m_VertexCount = 0;
    dynamic_array<uint16_t> m_VertexToParticle{kMemPhysics};
    dynamic_array<uint16_t> m_Indices{kMemPhysics};
    dynamic_array<Vector3f> m_Particles{kMemPhysics};
    dynamic_array<Vector3f> m_ParticleNormals{kMemPhysics};
    // The motion constraints of the last update, which a blend mixes in.
    dynamic_array<PhysicsKitClothSphere> m_MotionConstraints{kMemPhysics};
    uint8_t* m_LastVertices = nullptr;
    uint8_t* m_LastNormals = nullptr;
    int m_LastStride = 0;
    uint8_t m_HasFixedParticles = 0;
};
