#pragma once

#include "Runtime/Core/GameObject/Component.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/ClassList.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <cstdint>

class PhysicsKitActor;
class PhysicsKitVehicle;

// The rigid-body component: the owner of one dynamic kit actor, whose pose
// the physics step writes into the transform. The class is not registered
// in this build; the glue relies on the operations below. Its actor lives
// while the game object is active: it is made when the body awakes and
// released when it is deactivated or destroyed.
class Rigidbody : public Component
{
public:
    static constexpr int kClassID = AbsentClassID(54);
    static constexpr int kBaseClassID = ClassID::Component;
    static constexpr const char* kClassName = "Rigidbody";
    static constexpr bool kIsAbstract = false;

    enum Interpolation : uint8_t
    {
        kNoInterpolation = 0,
        kInterpolate = 1,
        kExtrapolate = 2,
    };

    // Bits of the constraint word.
    enum Constraints : uint32_t
    {
        kFreezePositionX = 1u << 1,
        kFreezePositionY = 1u << 2,
        kFreezePositionZ = 1u << 3,
        kFreezeRotationX = 1u << 4,
        kFreezeRotationY = 1u << 5,
        kFreezeRotationZ = 1u << 6,
        kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
        kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
    };

    // Bits of the state word.
    enum State : uint32_t
    {
        kStateSkipWriteBack = 1u << 0,
    };

    explicit Rigidbody(MemoryLabel label) : Component(label) {}
    ~Rigidbody() override;
    int GetClassID() const override { return kClassID; }
    // Makes the actor (at the transform's pose) when the game object is active.
    void AwakeAfterLoad(int mode) override;
    void Deactivate(int mode) override;

    PhysicsKitActor* GetActor() const { return m_Actor; }
    uint32_t GetConstraints() const { return m_Constraints; }
    void SetConstraints(uint32_t constraints) { m_Constraints = constraints; }
    uint32_t GetState() const { return m_State; }
    Interpolation GetInterpolation() const { return Interpolation(m_Interpolate); }
    // Joins or leaves the manager's interpolated bodies.
    void SetInterpolation(Interpolation mode);
    RigidbodyInterpolationNode* GetInterpolationNode() { return m_InterpolationNode; }
    void SetMass(float mass);
    void SetIsKinematic(bool kinematic);
    void SetAcceptsKinematicTargets(bool accepts) { m_AcceptsKinematicTargets = accepts; }
    void SetAutomaticInertia(bool automatic) { m_AutomaticInertia = automatic; }
    // Scene queries see the body's shapes only while bit 0 is set.
    bool GetQueriesEnabled() const { return (m_QueriesEnabled & 1) != 0; }
    // The body's vehicle when it has wheels (the wheel glue sets it); the
    // body releases it with its actor.
    PhysicsKitVehicle* GetVehicle() const { return m_Vehicle; }
    void SetVehicle(PhysicsKitVehicle* vehicle) { m_Vehicle = vehicle; }

    // The operations the physics module and the step call.
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetVelocity(const Vector3f& velocity);
    void SetAngularVelocity(const Vector3f& velocity);
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);
    void UpdateMassDistribution();
    void ApplyConstraints();
    // Spreads the mass over the springs of the vehicle's enabled wheels (at
    // most 20), evenly when the centre of mass lies outside them.
    void UpdateSprungMasses(PhysicsKitVehicle& vehicle, float mass);

private:
    void CreateActor();
    void ReleaseActor();
    void SetGlobalPose(const Vector3f* position, const Quaternionf* rotation);

    PhysicsKitActor* m_Actor = nullptr;
    PhysicsKitVehicle* m_Vehicle = nullptr;
    float m_Mass = 1.0f;
    bool m_AcceptsKinematicTargets = true;
    bool m_AutomaticInertia = true;
    bool m_IsKinematic = false;
    uint32_t m_Constraints = 0;
    uint8_t m_QueriesEnabled = 1;
    uint8_t m_Interpolate = kNoInterpolation;
    uint32_t m_State = 0;
    RigidbodyInterpolationNode* m_InterpolationNode = nullptr;
};
