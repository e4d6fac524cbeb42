/*
 * Ties each collider's kit shape to its game object and turns the transform's lossy scale into
 * world sizes and poses for capsules and spheres. InitializeClass registers handlers that forward
 * layer, recreate and transform messages to the receiving collider. The base methods and SetHeight
 * work on m_Shape, which may be null, and test it first. The other capsule and sphere helpers
 * compute from the stored fields and the transform alone, and SetHeight passes such a result on to
 * the shape.
 */
#include "Runtime/Physics/Collider.h"

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Physics/PhysicsKitValues.h"
#include "Runtime/Physics/Rigidbody.h"

#include "Platform/Physics/PhysicsKit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
// Sine and cosine of 45 degrees, the half angle a quaternion stores for a quarter turn.
constexpr float kHalfSqrt2 = 0.70710677f;

void OnLayersChanged(Object* receiver, int, MessageData&)
{
    static_cast<Collider*>(receiver)->UpdateLayerFilterData();
}

void OnForceRecreate(Object* receiver, int, MessageData&)
{
    Collider& collider = *static_cast<Collider*>(receiver);
    GameObject* gameObject = collider.GetGameObjectPtr();
    // A collider that is disabled, or whose object is missing or inactive, ignores the message and
    // keeps the shape state it has.
    if (gameObject != nullptr && gameObject->IsActive() && collider.GetEnabled())
        collider.Recreate(nullptr);
}

void OnTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Collider*>(receiver)->TransformChanged(data.GetData<int>());
}

// A component without a game object counts as unscaled, so its sizes stay in local units.
Vector3f LossyScaleOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform()->GetWorldScaleLossy() : Vector3f(1, 1, 1);
}
} // namespace

void Collider::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnLayersChanged, &OnLayersChanged, 0);
    RegisterMessageHandler(kClassID, kForceRecreateCollider, &OnForceRecreate, 0);
    RegisterMessageHandler(kClassID, kOnTransformChanged, &OnTransformChanged, kMessageParameterInt);
}

bool Collider::GetIsTrigger() const
{
    return m_Shape != nullptr && (m_Shape->GetFlags() & kPhysicsKitShapeTrigger) != 0;
}

Rigidbody* Collider::GetRigidbody() const
{
    // The shape must sit on an actor here. The actor's user data is the body, and it is null for
    // an actor without one.
    return m_Shape != nullptr ? static_cast<Rigidbody*>(m_Shape->GetActor()->userData) : nullptr;
}

void Collider::UpdateLayerFilterData()
{
    if (m_Shape == nullptr)
        return;
    PhysicsKitFilterData simulation = m_Shape->GetSimulationFilterData();
    PhysicsKitFilterData query = m_Shape->GetQueryFilterData();
    const GameObject* gameObject = GetGameObjectPtr();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(this));
    // Only the layer bits are replaced. Both filters then receive this one word, so the query's
    // word0 also takes its remaining bits from the simulation's.
    const uint32_t word0 = (simulation.word0 & ~kLayerBits) | (layer & kLayerBits);
    for (PhysicsKitFilterData* data : {&simulation, &query})
    {
        data->word0 = word0;
        // The address is split over two words, since one holds 32 bits: 0x123456780 becomes word1
        // 0x23456780 and word3 0x1. word2 stays as it was read.
        data->word1 = uint32_t(address);
        data->word3 = uint32_t(address >> 32);
    }
    m_Shape->SetSimulationFilterData(simulation);
    m_Shape->SetQueryFilterData(query);
}

void Collider::SetCollisionIgnored(Collider& other, bool ignored)
{
    // One search gives both the membership test and the insertion point, which keeps the list
    // sorted and free of duplicates; the binary search in IsIgnoring depends on that order. The
    // other collider's list is not changed.
    auto position = std::lower_bound(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), &other);
    const bool present = position != m_IgnoredColliders.end() && *position == &other;
    if (ignored && !present)
        m_IgnoredColliders.insert(position, &other);
    else if (!ignored && present)
        m_IgnoredColliders.erase(position);
}

bool Collider::IsIgnoring(const Collider& other) const
{
    return std::binary_search(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), &other);
}

void CapsuleCollider::GetGlobalExtents(const Vector3f& scaleFactors, float& radius, float& cylinderLength) const
{
    const Vector3f lossy = LossyScaleOf(*this);
    const Vector3f s(lossy.x * scaleFactors.x, lossy.y * scaleFactors.y, lossy.z * scaleFactors.z);
    // Clamping keeps an out-of-range stored direction from indexing past the three axes.
    const int axis = std::clamp(int(m_Direction), 0, 2);
    const float across = std::max(std::fabs(s[(axis + 1) % 3]), std::fabs(s[(axis + 2) % 3]));
    const float r = m_Radius * across;
    // The height includes both caps, so two radii come off. With radius 0.5, height 2, direction Y
    // and scale (2, 3, 1), the radius is 0.5 * 2 = 1 and the length 6 - 2 = 4. With scale (4, 1,
    // 1) it would be 2 - 4 = -2, which the last clamp raises to the minimum.
    const float length = std::max(std::fabs(m_Height * s[axis]), kMinimumExtent) - 2.0f * r;
    radius = std::max(r, kMinimumExtent);
    cylinderLength = std::max(length, kMinimumExtent);
}

void CapsuleCollider::SetHeight(float height)
{
    m_Height = height;
    if (m_Shape == nullptr)
        return;
    float radius = 0.0f;
    float cylinderLength = 0.0f;
    GetGlobalExtents(Vector3f(1, 1, 1), radius, cylinderLength);
    PhysicsKitGeometry geometry = m_Shape->GetGeometry();
    // The radius in the geometry is left alone; a cylinder length of 4 is stored as 2.
    geometry.halfHeight = 0.5f * cylinderLength;
    m_Shape->SetGeometry(geometry);
    if (auto* body = static_cast<Rigidbody*>(m_Shape->GetActor()->userData))
        body->UpdateMassDistribution();
}

void CapsuleCollider::GetGlobalPose(Vector3f& position, Quaternionf& rotation) const
{
    // Each entry turns the kit's X axis onto the capsule's axis. The Y and Z entries land on the
    // negative axis, which makes no difference to a symmetric capsule.
    static const Quaternionf kDirectionRotations[] = {
        Quaternionf(0, 0, 0, 1),
        Quaternionf(0, 0, -kHalfSqrt2, kHalfSqrt2),
        Quaternionf(0, kHalfSqrt2, 0, kHalfSqrt2),
    };
    const Transform& transform = *GetGameObjectPtr()->GetTransform();
    position = transform.TransformPoint(m_Center);
    // The axis turn stands on the right, so it applies in local space before the object's
    // rotation. Unlike the extents, the pose needs a game object.
    rotation = transform.GetRotation() * kDirectionRotations[std::clamp(int(m_Direction), 0, 2)];
}

float SphereCollider::GetGlobalRadius() const
{
    const Vector3f s = LossyScaleOf(*this);
    // Absolute values let a mirrored scale count by its size: radius 0.5 with scale (1, -3, 2)
    // gives 1.5.
    const float largest = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    return std::max(m_Radius * largest, kMinimumExtent);
}

Vector3f SphereCollider::GetGlobalCenter() const
{
    return GetGameObjectPtr()->GetTransform()->TransformPoint(m_Center);
}
