#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/GameObject/Component.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>

class Mesh;
class PhysicsKitShape;
class Rigidbody;

// The base of the 3D colliders: the owner of one kit shape. The concrete
// colliders (box, sphere, capsule, mesh, ...) make and rebuild the shape;
// the glue relies on the operations here.
class Collider : public Component
{
public:
    DECLARE_CLASS_CONSTANTS(Collider)

    explicit Collider(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }

    // Class callback: the message handlers of the collider classes.
    static void InitializeClass();

    virtual bool GetEnabled() const { return m_Enabled != 0; }
    // A trigger reports overlaps and takes no contact response.
    virtual bool GetIsTrigger() const;
    // The rigid body whose actor holds the shape, or null.
    virtual Rigidbody* GetRigidbody() const;
    // Rebuilds the kit shape; the body given (or null) is left out.
    virtual void Recreate(Rigidbody* ignoredBody) = 0;
    virtual void TransformChanged(int changeMask) = 0;

    PhysicsKitShape* GetShape() const { return m_Shape; }
    // The actor holding the shape released it.
    void ShapeReleased() { m_Shape = nullptr; }
    // Writes the game object's layer and the collider's address into both
    // filter words of the shape, keeping the other bits.
    void UpdateLayerFilterData();

    // The colliders this one does not collide with, kept sorted.
    void SetCollisionIgnored(Collider& other, bool ignored);
    bool IsIgnoring(const Collider& other) const;

protected:
    PhysicsKitShape* m_Shape = nullptr;
    uint8_t m_Enabled = 1;

private:
    dynamic_array<const Collider*> m_IgnoredColliders;
};

// The helpers the glue offers for capsule and sphere colliders, whose
// classes are not registered in this build.
class CapsuleCollider : public Collider
{
public:
    static constexpr int kClassID = AbsentClassID(136);
    static constexpr int kBaseClassID = ClassID::Collider;
    static constexpr const char* kClassName = "CapsuleCollider";
    static constexpr bool kIsAbstract = true;

    enum Direction
    {
        kDirectionX = 0,
        kDirectionY = 1,
        kDirectionZ = 2,
    };

    explicit CapsuleCollider(MemoryLabel label) : Collider(label) {}
    int GetClassID() const override { return kClassID; }

    // The world radius and the length of the cylinder between the caps for
    // the transform's lossy scale times the factors; both at least 0.00001.
    void GetGlobalExtents(const Vector3f& scaleFactors, float& radius, float& cylinderLength) const;
    // Stores the height and resizes the kit shape, whose body's mass follows.
    void SetHeight(float height);
    // The world pose of the kit shape, whose axis is X.
    void GetGlobalPose(Vector3f& position, Quaternionf& rotation) const;

    float m_Radius = 0.5f;
    float m_Height = 2.0f;
    int32_t m_Direction = kDirectionY;
    Vector3f m_Center;
};

class SphereCollider : public Collider
{
public:
    static constexpr int kClassID = AbsentClassID(135);
    static constexpr int kBaseClassID = ClassID::Collider;
    static constexpr const char* kClassName = "SphereCollider";
    static constexpr bool kIsAbstract = true;

    explicit SphereCollider(MemoryLabel label) : Collider(label) {}
    int GetClassID() const override { return kClassID; }

    // The radius times the largest lossy scale component, at least 0.00001.
    float GetGlobalRadius() const;
    Vector3f GetGlobalCenter() const;

    float m_Radius = 0.5f;
    Vector3f m_Center;
};

// The mesh collider's reference to its mesh, which the physics module
// answers for and queued reports name; the class is not registered in this
// build.
class MeshCollider : public Collider
{
public:
    static constexpr int kClassID = AbsentClassID(64);
    static constexpr int kBaseClassID = ClassID::Collider;
    static constexpr const char* kClassName = "MeshCollider";
    static constexpr bool kIsAbstract = true;

    explicit MeshCollider(MemoryLabel label) : Collider(label) {}
    int GetClassID() const override { return kClassID; }

    PPtr<Mesh> m_Mesh;
};
