#pragma once

// Raycasters find the objects under a pointer for one kind of content: the
// base, and the raycasters of objects with 3D and 2D physics colliders.

#include "Managed/OrvexEngine.UI/EventSystem/EventSystem.h"
#include "Managed/OrvexEngine/Values/Bounds.h"

namespace OrvexEngine::EventSystems
{
class BaseRaycaster : public UIBehaviour
{
public:
    static constexpr int32_t kLowestPriority = INT32_MIN;

    // Appends this raycaster's hits.
    virtual void Raycast(PointerEventData* eventData, EventSystem::ResultList* resultAppendList) = 0;
    // The camera whose screen the pointer positions refer to, or null.
    virtual Camera* get_eventCamera() = 0;
    [[deprecated("Please use sortOrderPriority and renderOrderPriority")]] virtual int32_t get_priority() { return 0; }
    virtual int32_t get_sortOrderPriority() { return kLowestPriority; }
    virtual int32_t get_renderOrderPriority() { return kLowestPriority; }
    System::String* ToString() override;

    // Only enabled raycasters are in the registry.
    void OnEnable() override;
    void OnDisable() override;
};

class PhysicsRaycaster : public BaseRaycaster
{
public:
    static constexpr int32_t kNoEventMaskSet = -1;
    // The depth of a raycaster without a camera.
    static constexpr int32_t kNoCameraDepth = 0xFFFFFF;

    void _ctor() { m_EventMask = kNoEventMaskSet; }

    void Raycast(PointerEventData* eventData, EventSystem::ResultList* resultAppendList) override;
    // The camera on the same object, cached; else the main camera.
    Camera* get_eventCamera() override;
    virtual int32_t get_depth();
    // The camera's culling mask and the event mask.
    int32_t get_finalEventMask();
    int32_t get_eventMask() { return m_EventMask; }
    void set_eventMask(int32_t value) { m_EventMask = value; }

    Camera* m_EventCamera;
    int32_t m_EventMask;

protected:
    // The ray through the pointer and its length, false without a camera.
    bool ComputeRay(PointerEventData* eventData, Ray& ray, float& distance);
};

class Physics2DRaycaster : public PhysicsRaycaster
{
public:
    void _ctor() { PhysicsRaycaster::_ctor(); }

    // Casts in the x-y plane; the hits keep the order the query gives them.
    void Raycast(PointerEventData* eventData, EventSystem::ResultList* resultAppendList) override;
};
} // namespace OrvexEngine::EventSystems
