#pragma once

#include "Runtime/Core/Objects/ClassList.h"
#include "Runtime/Core/Objects/NamedObject.h"

#include <cstdint>

class PhysicsKitMaterial;

// Friction and bounciness of colliders, held by one kit material. The class
// is not registered in this build: its serialized form belongs to the asset,
// which is to come; the glue relies only on the operations below.
class PhysicMaterial : public NamedObject
{
public:
    static constexpr int kClassID = AbsentClassID(134);
    static constexpr int kBaseClassID = ClassID::NamedObject;
    static constexpr const char* kClassName = "PhysicMaterial";
    static constexpr bool kIsAbstract = false;

    explicit PhysicMaterial(MemoryLabel label) : NamedObject(label) {}
    ~PhysicMaterial() override;
    int GetClassID() const override { return kClassID; }
    // With a kit: makes the kit material when there is none and copies the
    // values into it.
    void AwakeAfterLoad(int mode) override;

    // Copies the values into the kit material given, or into its own when null.
    void CopyToKitMaterial(PhysicsKitMaterial* material) const;
    // Releases its kit material (before the scene goes).
    void ReleaseKitMaterial();
    PhysicsKitMaterial* GetKitMaterial() const { return m_KitMaterial; }

    int32_t m_FrictionCombine = 0;
    int32_t m_BounceCombine = 0;
    float m_DynamicFriction = 0.6f;
    float m_StaticFriction = 0.6f;
    float m_Bounciness = 0.0f;

private:
    PhysicsKitMaterial* m_KitMaterial = nullptr;
};
