#pragma once

#include "Runtime/Physics2D/IPhysics2D.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class Rigidbody2D;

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

    // Pairs that never collide whatever their layers; nothing in the engine
    // adds one yet.
    bool IsPairIgnored(const Collider2D* a, const Collider2D* b) const;

    bool GetTransformMessagesEnabled() const { return m_TransformMessagesEnabled; }
    void SetTransformMessagesEnabled(bool enabled) { m_TransformMessagesEnabled = enabled; }

private:
    std::vector<Rigidbody2D*> m_BodyLists[kBodyListCount];
    std::vector<Rigidbody2D*> m_InterpolatedBodies;
    // Instance IDs, the lower first.
    std::set<std::pair<int32_t, int32_t>> m_IgnoredPairs;
    bool m_TransformMessagesEnabled = true;
    bool m_RebuildInterpolatedBodies = true;
};

// The registered module, or null when the module is absent.
Physics2DManager* GetPhysics2DModule();
