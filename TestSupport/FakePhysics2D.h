#pragma once

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Modules/IPhysics2D.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"

#include <cstdint>
#include <vector>

// The 2D physics module as the test sees it, installed while it lives. The
// ray meets `along` in order at distances 1, 2, ...; a ray test hits the
// first object whose layer is in the mask within the distance. Each ray test
// is recorded.
class FakePhysics2D final : public IPhysics2D
{
public:
    struct Cast
    {
        Ray ray;
        uint32_t layerMask;
        float distance;
    };

    FakePhysics2D() { SetPhysics2DManager(this); }
    ~FakePhysics2D() { SetPhysics2DManager(nullptr); }
    FakePhysics2D(const FakePhysics2D&) = delete;
    FakePhysics2D& operator=(const FakePhysics2D&) = delete;

    void Simulate() override {}
    void Interpolate() override {}
    System::Object* CreateCollision2D(const ContactRecord2D&) override { return nullptr; }
    bool IntersectRay(const Ray& ray, uint32_t layerMask, RaycastHit2D& hit, float distance) override
    {
        casts.push_back({ray, layerMask, distance});
        for (size_t i = 0; i < along.size() && float(i + 1) <= distance; ++i)
        {
            if ((layerMask & (1u << along[i]->GetLayer())) == 0)
                continue;
            hit.distance = float(i + 1);
            // The fake's colliders are the positions along the ray, counted from 1.
            hit.collider = reinterpret_cast<Collider2D*>(i + 1);
            return true;
        }
        return false;
    }
    GameObject* GetHitGameObject(const RaycastHit2D& hit) override
    {
        return hit.collider != nullptr ? along[reinterpret_cast<uintptr_t>(hit.collider) - 1] : nullptr;
    }

    std::vector<GameObject*> along;
    std::vector<Cast> casts;
};
