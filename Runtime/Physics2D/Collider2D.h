#pragma once

#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>
#include <utility>
#include <vector>

class b2Body;
class b2Fixture;
class ContactHandler2D;
class GameObject;
class Rigidbody2D;

// The base of the 2D colliders: the owner of the library fixtures ("shapes")
// of one collider, all on one body: the body of the collider's rigid body, or
// of the nearest parent's, else the world's ground body. The concrete
// colliders build the shapes in CreateShapes.
class Collider2D : public Behaviour
{
public:
    DECLARE_CLASS_CONSTANTS(Collider2D)

    explicit Collider2D(MemoryLabel label);
    ~Collider2D() override;
    int GetClassID() const override { return kClassID; }

    // Class callback: the collider's message handlers.
    static void InitializeClass();

    // Shapes exist while the collider is active and enabled.
    void AddToManager() override;
    void RemoveFromManager() override;

    // The collider a shape belongs to, or null for a shape of no collider.
    static Collider2D* OfShape(b2Fixture& shape);
    b2Body* GetBody() const;
    // The rigid body whose non-static body holds the shapes, or null.
    Rigidbody2D* GetAttachedRigidbody() const;
    // Whether a shape contains the world point; false while inactive.
    bool OverlapPoint(const Vector2f& point) const;
    void RecreateShapes(bool notify, void* argument);
    void DestroyShapes(bool recreating);
    void RefilterShapes();
    void OnTransformChanged(int changeMask);
    // The body the shapes go on and the collider's pose relative to it; the
    // excluded rigid body (or null) is passed over.
    b2Body* ComputePoseRelativeToBody(Matrix4x4f& pose, const Rigidbody2D* excluded) const;

    const std::vector<b2Fixture*>& GetShapes() const { return m_Shapes; }
    // The contact handler on the same game object, or null.
    ContactHandler2D* GetContactHandler() const { return m_ContactHandler; }
    void SetContactHandler(ContactHandler2D* handler) { m_ContactHandler = handler; }

    bool m_ExcludedFromMass = false;
    // The collider's contacts go to its contact handler, which also decides
    // what it may touch.
    bool m_UsedByHandler = false;

protected:
    // Builds the shapes on the body of ComputePoseRelativeToBody, adding each
    // with AddShape.
    virtual void CreateShapes(void* argument) = 0;
    // Records a shape made by CreateShapes, and the pose it was made for.
    void AddShape(b2Fixture* shape);
    void CachePose(const Matrix4x4f& pose, const Vector3f& bodyScale);

private:
    std::vector<b2Fixture*> m_Shapes;
    Matrix4x4f m_CachedPoseMatrix;
    Vector3f m_CachedBodyScale = Vector3f(1.0f, 1.0f, 1.0f);
    ContactHandler2D* m_ContactHandler = nullptr;
};

// The rigid body of the game object, else of the nearest parent, passing
// over the excluded one and bodies of inactive game objects.
Rigidbody2D* FindRigidbody2DForCollider(GameObject& gameObject, const Rigidbody2D* excluded);

// A pair of colliders as a key: their instance IDs, the lower first. Keys
// of IDs, not addresses, cannot outlive their colliders under a reused
// address. In hash maps (0, 0), no collider, marks empty buckets and
// (-1, -1), an ID no object gets, erased ones.
using ColliderPairKey = std::pair<int32_t, int32_t>;
ColliderPairKey MakeColliderPairKey(const Collider2D& a, const Collider2D& b);
inline const ColliderPairKey kEmptyColliderPairKey(0, 0);
inline const ColliderPairKey kDeletedColliderPairKey(-1, -1);

// Spreads both instance IDs of a collider pair over the buckets.
struct ColliderPairKeyHash
{
    uint32_t operator()(const ColliderPairKey& key) const
    {
        const DenseHashMapIntegerHash mix;
        return mix(uint32_t(key.first)) ^ (mix(uint32_t(key.second)) * 0x9e3779b1u);
    }
};
