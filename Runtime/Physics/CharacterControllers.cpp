/*
 * Holds the scene's controller manager together with the shared filter and hit report. The filter
 * goes from each controller's user data to its game object's layer, then compares the filter data
 * of the first shapes. The report turns the kit's hits into records, which pile up until ClearHits
 * empties them.
 */
#include "Runtime/Physics/CharacterControllers.h"

#include "Runtime/Core/GameObject/Component.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Physics/PhysicsEvents.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsScene.h"

namespace
{
PhysicsKitControllerManager* gControllerManager = nullptr;
ControllerFilterCallback gControllerFilter;
ControllerHitReport gControllerHitReport;

GameObject* GameObjectOf(const PhysicsKitController& controller)
{
    // User data is an untyped pointer, so it must have been stored as a Component pointer for this
    // cast to hold.
    const auto* component = static_cast<const Component*>(controller.userData);
    return component != nullptr ? component->GetGameObjectPtr() : nullptr;
}

int LayerOf(const PhysicsKitController& controller)
{
    // A controller without a game object counts as layer 0.
    const GameObject* gameObject = GameObjectOf(controller);
    return gameObject != nullptr ? int(gameObject->GetLayer()) : 0;
}

PhysicsKitFilterData FirstShapeQueryData(const PhysicsKitController& controller)
{
    // At most one pointer is filled in; if the actor has no shape it stays null and default filter
    // data is returned.
    PhysicsKitShape* shape = nullptr;
    controller.GetActor()->GetShapes(&shape, 1);
    return shape != nullptr ? shape->GetQueryFilterData() : PhysicsKitFilterData();
}
} // namespace

PhysicsKitControllerManager* GetControllerManager()
{
    return gControllerManager;
}

void CreateControllerManager()
{
    if (PhysicsKitScene* scene = GetPhysicsScene())
        gControllerManager = PhysicsKitCreateControllerManager(*scene);
}

void ReleaseControllerManager()
{
    if (gControllerManager != nullptr)
        gControllerManager->Release();
    gControllerManager = nullptr;
}

void RecreateControllerManager()
{
    if (gControllerManager == nullptr)
        return;
    // The release comes first because creating overwrites the pointer.
    ReleaseControllerManager();
    CreateControllerManager();
}

bool ControllerFilterCallback::Filter(const PhysicsKitController& a, const PhysicsKitController& b)
{
    // Without a physics manager the layer test is skipped and the shapes' filter data alone
    // decides.
    const PhysicsManager* manager = GetPhysicsManager();
    if (manager != nullptr && manager->GetIgnoreLayerCollision(LayerOf(a), LayerOf(b)))
        return false;
    return !IsFilterPairIgnored(FirstShapeQueryData(a), FirstShapeQueryData(b));
}

void ControllerHitReport::OnShapeHit(const PhysicsKitControllerShapeHit& hit)
{
    Record(hit, static_cast<Object*>(hit.shape->userData));
}

void ControllerHitReport::OnControllerHit(const PhysicsKitControllersHit& hit)
{
    Record(hit, static_cast<Object*>(hit.other->userData));
}

void ControllerHitReport::Record(const PhysicsKitControllerHit& hit, Object* other)
{
    const GameObject* gameObject = GameObjectOf(*hit.controller);
    // Tested before the record is built, so hits that no one handles take no room in the list.
    if (gameObject == nullptr || !gameObject->WillHandleMessage(kOnControllerColliderHit))
        return;
    ControllerHit record;
    record.other = other;
    record.point = Vector3f(float(hit.worldPos.x), float(hit.worldPos.y), float(hit.worldPos.z));
    record.normal = Vector3f(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z);
    record.moveDirection = Vector3f(hit.dir.x, hit.dir.y, hit.dir.z);
    record.moveLength = hit.length;
    m_Hits.push_back(record);
}

ControllerFilterCallback& GetControllerFilterCallback()
{
    return gControllerFilter;
}

ControllerHitReport& GetControllerHitReport()
{
    return gControllerHitReport;
}
