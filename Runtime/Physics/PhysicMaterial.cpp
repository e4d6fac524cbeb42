/*
 * Mirrors a material's friction and bounciness into one kit material, made on load when a kit
 * exists and released at destruction or earlier on request.
 */
#include "Runtime/Physics/PhysicMaterial.h"

#include "Runtime/Physics/PhysicsScene.h"

#include "Platform/Physics/PhysicsKit.h"

#include <algorithm>

PhysicMaterial::~PhysicMaterial()
{
    ReleaseKitMaterial();
}

void PhysicMaterial::AwakeAfterLoad(int mode)
{
    NamedObject::AwakeAfterLoad(mode);
    PhysicsKitPhysics* physics = GetKitPhysics();
    if (physics == nullptr)
        return;
    // A repeated awake keeps the kit material it has; the restitution of 0 given here is replaced
    // by the copy below.
    if (m_KitMaterial == nullptr)
        m_KitMaterial = physics->CreateMaterial(m_StaticFriction, m_DynamicFriction, 0.0f);
    CopyToKitMaterial(nullptr);
}

void PhysicMaterial::CopyToKitMaterial(PhysicsKitMaterial* material) const
{
    if (material == nullptr)
        material = m_KitMaterial;
    if (material == nullptr)
        return;
    material->SetDynamicFriction(m_DynamicFriction);
    material->SetStaticFriction(m_StaticFriction);
    // A bounciness of 1.5 reaches the kit as 1; the field itself stays unchanged.
    material->SetRestitution(std::clamp(m_Bounciness, 0.0f, 1.0f));
    material->SetFrictionCombineMode(PhysicsKitCombineMode(m_FrictionCombine));
    material->SetRestitutionCombineMode(PhysicsKitCombineMode(m_BounceCombine));
}

void PhysicMaterial::ReleaseKitMaterial()
{
    if (m_KitMaterial == nullptr)
        return;
    m_KitMaterial->Release();
    // Lets the destructor follow an earlier explicit release without releasing twice.
    m_KitMaterial = nullptr;
}
