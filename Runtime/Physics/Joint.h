#pragma once

#include "Runtime/Core/GameObject/Component.h"
#include "Runtime/Core/Objects/ClassList.h"

class PhysicsKitJoint;

// The base of the joint components: the owner of one kit joint, which the
// physics step destroys together with the component when the kit breaks it.
// The joint classes are not registered in this build.
class Joint : public Component
{
public:
    static constexpr int kClassID = AbsentClassID(57);
    static constexpr int kBaseClassID = ClassID::Component;
    static constexpr const char* kClassName = "Joint";
    static constexpr bool kIsAbstract = true;

    explicit Joint(MemoryLabel label) : Component(label) {}
    ~Joint() override;
    int GetClassID() const override { return kClassID; }

    PhysicsKitJoint* GetKitJoint() const { return m_KitJoint; }
    // Takes the kit joint over (releasing the one it had); the kit joint's
    // user data names this component.
    void SetKitJoint(PhysicsKitJoint* joint);

private:
    PhysicsKitJoint* m_KitJoint = nullptr;
};
