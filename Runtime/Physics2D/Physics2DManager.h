#pragma once

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Modules/IPhysics2D.h"

#include "Runtime/Physics2D/Collider2D.h"

#include <cstdint>
#include <vector>

class Rigidbody2D;

// A component with work of its own at each fixed step, before the world
// steps (the joints and effectors of a game); none is built in this engine.
class IPhysics2DStepComponent
{
public:
    // The step skips the component while its library object does not exist.
    virtual bool HasLibraryObject() const = 0;
    virtual void FixedStep(float deltaTime) = 0;

protected:
    ~IPhysics2DStepComponent() = default;
};

// The 2D physics module: the rigid bodies the fixed step writes back, the
// fixed step itself and the per-frame interpolation. Registered as the
// module's IPhysics2D while the module lives.
class Physics2DManager final : public IPhysics2D
{
public:
    static constexpr int kBodyListCount = 64;

    Physics2DManager();
    ~Physics2DManager();
    Physics2DManager(const Physics2DManager&) = delete;
    Physics2DManager& operator=(const Physics2DManager&) = delete;

    void Simulate() override;
    void Interpolate() override;
    // The interpolation for a frame elapsed seconds after the last fixed step.
    void InterpolateAt(float elapsed, float fixedDeltaTime);
    System::Object* CreateCollision2D(const ContactRecord2D& record) override;
    bool IntersectRay(const Ray& ray, uint32_t layerMask, RaycastHit2D& hit, float distance) override;
    GameObject* GetHitGameObject(const RaycastHit2D& hit) override;

    // Bodies join list 0 to 63; the step writes them back in list order.
    void AddBody(Rigidbody2D& body, int list = 0);
    void RemoveBody(Rigidbody2D& body);
    // The interpolated set is rebuilt from the body lists at the next step.
    void InvalidateInterpolatedBodies() { m_RebuildInterpolatedBodies = true; }
    // Components called at every step, in the order they were added.
    void AddStepComponent(IPhysics2DStepComponent& component);
    void RemoveStepComponent(IPhysics2DStepComponent& component);

    // Queries; every depth range is normalised (infinite ends become the
    // largest floats, a reversed range is swapped) and layers are tested
    // against the mask.
    // The colliders containing the point, each once, by world z ascending.
    int OverlapPointAll(const Vector2f& point, uint32_t layerMask, std::vector<Collider2D*>& results, float minDepth,
                        float maxDepth);
    // The hits along the segment by fraction; colliders containing the start
    // come first with fraction 0 when forced or when the settings ask.
    int CastSegment(const Vector2f& start, const Vector2f& end, uint32_t layerMask, bool forceStartHits,
                    std::vector<RaycastHit2D>& results, float minDepth, float maxDepth);
    // An infinite distance casts 100000 units and gives fractions in units.
    int Raycast(const Vector2f& origin, const Vector2f& direction, uint32_t layerMask, bool forceStartHits,
                RaycastHit2D* hits, int maxHits, float distance, float minDepth, float maxDepth);
    int RaycastAll(const Vector2f& origin, const Vector2f& direction, uint32_t layerMask, bool forceStartHits,
                   std::vector<RaycastHit2D>& results, float distance, float minDepth, float maxDepth);

    // Pairs that never collide whatever their layers or handlers.
    bool IsPairIgnored(const Collider2D* a, const Collider2D* b) const;
    void IgnorePair(Collider2D& a, Collider2D& b, bool ignore);

    bool GetTransformMessagesEnabled() const { return m_TransformMessagesEnabled; }
    // Mutes or restores the "OnTransformChanged" handling of every collider
    // class while physics writes poses into transforms.
    void SetTransformMessagesEnabled(bool enabled);

private:
    std::vector<Rigidbody2D*> m_BodyLists[kBodyListCount];
    std::vector<Rigidbody2D*> m_InterpolatedBodies;
    std::vector<IPhysics2DStepComponent*> m_StepComponents;
    // Every class derived from Collider2D that can be made, looked up once.
    std::vector<int> m_ColliderClassIDs;
    // A hash set: MakeColliderPairKey of each pair.
    DenseHashMap<ColliderPairKey, bool, ColliderPairKeyHash> m_IgnoredPairs;
    bool m_TransformMessagesEnabled = true;
    bool m_RebuildInterpolatedBodies = true;
};

// The registered module, or null when the module is absent.
Physics2DManager* GetPhysics2DModule();
