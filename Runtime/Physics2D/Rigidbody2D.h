#pragma once

#include "Runtime/Core/GameObject/Component.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/ClassList.h"

#include <cstdint>

class b2Body;
class b2Joint;
class Rigidbody2D;

// A pose as the 2D step writes it into a transform.
struct Pose2D
{
    Vector3f position;
    Quaternionf rotation;
};

// The interpolation record of one rigid body, held inside it.
struct InterpolationNode2D
{
    Rigidbody2D* owner = nullptr;
    Pose2D previousPose;
    Pose2D appliedPose;
    Pose2D currentPose;
    Vector2f pendingVelocity;
    bool pendingVelocityDirty = false;
    // Radians per second.
    float pendingAngularVelocity = 0.0f;
    bool pendingAngularVelocityDirty = false;
    bool poseValid = false;
    bool writingTransform = false;
};

// The 2D rigid body as far as the shared glue goes: the owner of one library
// body, whose pose the fixed step writes into the transform. The class is
// not registered in this build; the glue relies on the operations below.
class Rigidbody2D : public Component
{
public:
    static constexpr int kClassID = AbsentClassID(50);
    static constexpr int kBaseClassID = ClassID::Component;
    static constexpr const char* kClassName = "Rigidbody2D";
    static constexpr bool kIsAbstract = false;

    enum Constraints : int
    {
        kFreezePositionX = 1,
        kFreezePositionY = 2,
        kFreezeRotation = 4,
    };
    enum Interpolation : uint8_t
    {
        kNoInterpolation = 0,
        kInterpolate = 1,
        kExtrapolate = 2,
    };

    explicit Rigidbody2D(MemoryLabel label);
    ~Rigidbody2D() override;
    int GetClassID() const override { return kClassID; }

    // Makes the dynamic library body at the transform's pose and enters the
    // manager's lists; DestroyBody undoes it.
    void CreateBody();
    void DestroyBody();
    b2Body* GetBody() const { return m_Body; }

    bool IsSimulated() const;
    bool IsSleeping() const;
    void ApplyPendingLinearState();
    void ApplyPendingAngularState();
    Vector2f GetLinearVelocity() const;
    float GetAngularVelocityDegrees() const;
    // Velocities set by scripts reach the library after the next step.
    void SetVelocity(const Vector2f& velocity);
    void SetAngularVelocityRadians(float velocity);
    // Back to the origin with angle 0 and no velocity.
    void ResetBody();

    // Recomputes the body's mass by the engine's rule and then its
    // constraints: the library's own mass reset runs first, since it is not
    // virtual.
    void UpdateMass();
    // Fixed rotation from bit 4, then the freeze joints of bits 1 and 2.
    void ApplyConstraints(bool removeOnly);

    void SetMass(float mass);
    void SetConstraints(int constraints);

    float m_Mass = 1.0f;
    float m_LinearDrag = 0.0f;
    float m_AngularDrag = 0.05f;
    int m_Constraints = 0;
    uint8_t m_Interpolation = kNoInterpolation;
    bool m_UseCustomCenterOfMass = false;
    bool m_UseCustomInertia = false;
    Vector2f m_CenterOfMass;
    float m_Inertia = 0.0f;
    b2Joint* m_FreezeXJoint = nullptr;
    b2Joint* m_FreezeYJoint = nullptr;
    InterpolationNode2D m_Node;

private:
    b2Body* m_Body = nullptr;
};
