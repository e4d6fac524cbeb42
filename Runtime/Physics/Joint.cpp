/*
 * Gives a component ownership of its kit joint, releasing it on replacement or destruction.
 */
#include "Runtime/Physics/Joint.h"

#include "Platform/Physics/PhysicsKit.h"

Joint::~Joint()
{
    SetKitJoint(nullptr);
}

void Joint::SetKitJoint(PhysicsKitJoint* joint)
{
    if (m_KitJoint != nullptr)
        m_KitJoint->Release();
    m_KitJoint = joint;
    if (joint != nullptr)
        joint->userData = this;
}
