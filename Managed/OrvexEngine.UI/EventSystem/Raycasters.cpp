/*
 * Finds the objects under a pointer by casting through a camera into the 3D or 2D physics scene,
 * and describes the raycaster classes to the script runtime. A raycaster enters RaycasterManager
 * when enabled and leaves it when disabled. Both casts start with ComputeRay, which gives the ray
 * and its length and fails without a camera, in which case nothing is appended. They then query
 * physics through the combined layer mask and append one result per hit to the caller's list,
 * which may already hold entries.
 */
#include "Managed/OrvexEngine.UI/EventSystem/Raycasters.h"

#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Physics.h"
#include "Managed/OrvexEngine/Renderer.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Moxtar/Format.h"

#include <algorithm>

namespace OrvexEngine::EventSystems
{
namespace
{
System::Object* NeedsCamera()
{
    return Moxtar::New<RequiresComponentAttribute>(OrvexEngine::TypeOf<Camera>());
}

const auto s_BaseRaycaster =
    Moxtar::ClassBuilder<BaseRaycaster>(UI::kUIAssemblyName, kEventSystemsNamespace, "BaseRaycaster")
        .Parent<UIBehaviour>()
        .Method<&BaseRaycaster::Raycast>("Raycast")
        .Method<&BaseRaycaster::get_eventCamera>("get_eventCamera");
// FieldAttribute takes no field name; its place in the chain ties SerializeField to m_EventMask.
// The camera field is a lookup cache and is registered without it.
const auto s_PhysicsRaycaster =
    Moxtar::ClassBuilder<PhysicsRaycaster>(UI::kUIAssemblyName, kEventSystemsNamespace, "PhysicsRaycaster")
        .Parent<BaseRaycaster>()
        .Attribute<ComponentMenuAttribute>(
            []() -> System::Object* { return Moxtar::New<ComponentMenuAttribute>(u"Event/Physics Raycaster"_s); })
        .Attribute<RequiresComponentAttribute>(&NeedsCamera)
        .Field("m_EventCamera", &PhysicsRaycaster::m_EventCamera, Moxtar::kFieldPrivate)
        .Field("m_EventMask", &PhysicsRaycaster::m_EventMask, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Constructor<&PhysicsRaycaster::_ctor>();
const auto s_Physics2DRaycaster =
    Moxtar::ClassBuilder<Physics2DRaycaster>(UI::kUIAssemblyName, kEventSystemsNamespace, "Physics2DRaycaster")
        .Parent<PhysicsRaycaster>()
        .Attribute<ComponentMenuAttribute>(
            []() -> System::Object* { return Moxtar::New<ComponentMenuAttribute>(u"Event/Physics 2D Raycaster"_s); })
        .Attribute<RequiresComponentAttribute>(&NeedsCamera)
        .Constructor<&Physics2DRaycaster::_ctor>();

// Drops the depth for the 2D queries: (3, 4, -10) becomes (3, 4).
Vector2 WithoutZ(Vector3 v)
{
    return Vector2::New(v.x, v.y);
}
} // namespace

System::String* BaseRaycaster::ToString()
{
    // The getters are virtual, so a subclass's camera and priorities are the ones printed.
    return Moxtar::Format(u"Name: {0}\neventCamera: {1}\nsortOrderPriority: {2}\nrenderOrderPriority: {3}"_s,
                          get_gameObject(), get_eventCamera(), get_sortOrderPriority(), get_renderOrderPriority());
}

void BaseRaycaster::OnEnable()
{
    UIBehaviour::OnEnable();
    RaycasterManager::AddRaycaster(this);
}

void BaseRaycaster::OnDisable()
{
    // Leaves the registry before the base class is disabled, the reverse of the order in OnEnable.
    RaycasterManager::RemoveRaycasters(this);
    UIBehaviour::OnDisable();
}

Camera* PhysicsRaycaster::get_eventCamera()
{
    // Both tests are plain reference tests: a cached camera that was
    // destroyed stays cached and is returned, so the raycaster then counts as
    // having no camera rather than casting through the main one.
    if (m_EventCamera == nullptr)
        m_EventCamera = GetComponent<Camera>();
    // The main camera is not stored in the field, so a later change of main camera is picked up on
    // the next call.
    return m_EventCamera != nullptr ? m_EventCamera : Camera::get_main();
}

int32_t PhysicsRaycaster::get_depth()
{
    Camera* camera = get_eventCamera();
    // The cast cuts a fractional depth toward zero, so 1.2 and 1.8 both give 1.
    return OrvexEngine::Object::op_Inequality(camera, nullptr) ? int32_t(camera->get_depth()) : kNoCameraDepth;
}

int32_t PhysicsRaycaster::get_finalEventMask()
{
    Camera* camera = get_eventCamera();
    // A layer must be in both masks: 0b0111 and 0b0101 leave 0b0101. The default event mask of -1
    // has all bits set and leaves the culling mask as it is. The same -1 is returned without a
    // camera, but the casts have stopped at ComputeRay by then.
    return OrvexEngine::Object::op_Inequality(camera, nullptr) ? camera->get_cullingMask() & m_EventMask
                                                               : kNoEventMaskSet;
}

bool PhysicsRaycaster::ComputeRay(PointerEventData* eventData, Ray& ray, float& distance)
{
    Camera* camera = get_eventCamera();
    // On this path ray and distance are left unset, so callers must test the result first.
    if (OrvexEngine::Object::op_Equality(camera, nullptr))
        return false;
    ray = camera->ScreenPointToRay(Vector3::New(eventData->position.x, eventData->position.y, 0.0f));
    // The length is the gap between the clip planes: near 0.3 and far 1000 give 999.7.
    distance = camera->get_farClipPlane() - camera->get_nearClipPlane();
    return true;
}

void PhysicsRaycaster::Raycast(PointerEventData* eventData, EventSystem::ResultList* resultAppendList)
{
    Ray ray;
    float distanceToClipPlane = 0.0f;
    if (!ComputeRay(eventData, ray, distanceToClipPlane))
        return;
    Moxtar::Array<RaycastHit>* hits = Physics::RaycastAll(ray, distanceToClipPlane, get_finalEventMask());
    // Sorts the returned array in place, nearest first, so that the indices given below rise with
    // distance. Hits at equal distance keep the query's order.
    if (hits->get_Length() > 1)
        std::stable_sort(hits->data(), hits->data() + hits->get_Length(),
                         [](const RaycastHit& r1, const RaycastHit& r2) { return r1.m_Distance < r2.m_Distance; });
    for (const RaycastHit& hit : *hits)
    {
        RaycastResult result{};
        result.m_GameObject = hit.get_collider()->get_gameObject();
        result.module = this;
        result.distance = hit.get_distance();
        result.worldPosition = hit.get_point();
        result.worldNormal = hit.get_normal();
        result.screenPosition = eventData->position;
        // The index is the list's count before the add. With three results already there, these
        // hits get 3, 4 and so on, which keeps the indices distinct across raycasters sharing the
        // list.
        result.index = float(resultAppendList->get_Count());
        resultAppendList->Add(result);
    }
}

void Physics2DRaycaster::Raycast(PointerEventData* eventData, EventSystem::ResultList* resultAppendList)
{
    Ray ray;
    float distanceToClipPlane = 0.0f;
    if (!ComputeRay(eventData, ray, distanceToClipPlane))
        return;
    // Origin and direction both lose their z. A camera at (2, 1, -10) looking straight along z
    // casts from (2, 1) with direction (0, 0).
    Moxtar::Array<RaycastHit2D>* hits = Physics2D::RaycastAll(WithoutZ(ray.get_origin()), WithoutZ(ray.get_direction()),
                                                              distanceToClipPlane, get_finalEventMask());
    // The camera can be used without a test here, because ComputeRay has just succeeded with it.
    Vector3 cameraPosition = get_eventCamera()->get_transform()->get_position();
    for (const RaycastHit2D& hit : *hits)
    {
        Collider2D* collider = Moxtar::NotNull(hit.get_collider());
        SpriteRenderer* spriteRenderer = collider->GetComponent<SpriteRenderer>();
        const bool hasSprite = OrvexEngine::Object::op_Inequality(spriteRenderer, nullptr);
        RaycastResult result{};
        result.m_GameObject = collider->get_gameObject();
        result.module = this;
        // Measured in 3D from the camera to the object's position, not to the hit point, so the z
        // the query ignored still counts: a camera at z -10 and an object straight ahead at z 5
        // are 15 apart.
        result.distance = Vector3::Distance(cameraPosition, Moxtar::NotNull(hit.get_transform())->get_position());
        result.worldPosition = Vector3::New(hit.get_point().x, hit.get_point().y, 0.0f);
        result.worldNormal = Vector3::New(hit.get_normal().x, hit.get_normal().y, 0.0f);
        result.screenPosition = eventData->position;
        result.index = float(resultAppendList->get_Count());
        // The sprite renderer is optional; a collider without one sorts as layer 0, order 0.
        result.sortingLayer = hasSprite ? spriteRenderer->get_sortingLayerID() : 0;
        result.sortingOrder = hasSprite ? spriteRenderer->get_sortingOrder() : 0;
        resultAppendList->Add(result);
    }
}
} // namespace OrvexEngine::EventSystems
