/*
 * Does the box and ray work that the inline accessors leave over. Growing and resizing by corners
 * all ends in SetMinMax, which turns two corners back into the stored centre and half-size. The
 * overlap test is computed here, while containment, distance, closest point and ray hits are
 * handed to the engine through calls resolved by signature string.
 */
#include "Managed/OrvexEngine/Values/Bounds.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"
#include "Managed/OrvexEngine/Values/ValueConventions.h"
#include "Platform/Moxtar/Format.h"

namespace OrvexEngine
{
System::String* Ray::ToString() const
{
    return Moxtar::Format(u"Ray(from {0} along {1})"_s, origin.ToString(), direction.ToString());
}

int32_t Bounds::GetHashCode() const
{
    // Without the shift, a box whose centre and extents hash alike would always give 0, since
    // equal values cancel under XOR.
    return center.GetHashCode() ^ Values::ShiftLeft(extents.GetHashCode(), 2);
}

bool Bounds::Equals(System::Object* other) const
{
    // Unbox runs only once the type is confirmed; an object of another type is simply unequal.
    if (!Values::IsBoxed<Bounds>(other))
        return false;
    const Bounds box = Moxtar::Unbox<Bounds>(other);
    // Uses Vector3's object Equals, whereas op_Equality uses Vector3::op_Equality, so a change to
    // one comparison does not reach the other.
    return center.Equals(Moxtar::Box(box.center)) && extents.Equals(Moxtar::Box(box.extents));
}

void Bounds::SetMinMax(Vector3 min, Vector3 max)
{
    // The extents must be set first because the centre is derived from them: min (0, 0, 0) and max
    // (4, 2, 2) give extents (2, 1, 1), then centre (2, 1, 1). The corners are not sorted, so a
    // min above max yields negative extents.
    extents = (max - min) * 0.5f;
    center = min + extents;
}

void Bounds::Encapsulate(Vector3 point)
{
    // Both old corners are read as arguments before SetMinMax overwrites the fields. A point
    // already inside changes neither corner.
    SetMinMax(Vector3::Min(get_min(), point), Vector3::Max(get_max(), point));
}

void Bounds::Encapsulate(Bounds other)
{
    // Adding two opposite corners is enough for an axis-aligned box. The parameter is a copy, so
    // growing this box cannot disturb it.
    Encapsulate(other.center - other.extents);
    Encapsulate(other.center + other.extents);
}

void Bounds::Expand(float amount)
{
    // The amount is added to the full size, half on each side: Expand(2) takes extents of 1 to 2,
    // so a size of 2 becomes 4.
    amount *= 0.5f;
    extents = extents + Vector3{amount, amount, amount};
}

void Bounds::Expand(Vector3 amount)
{
    extents = extents + amount * 0.5f;
}

bool Bounds::Intersects(Bounds other) const
{
    const Vector3 min = get_min();
    const Vector3 max = get_max();
    const Vector3 otherMin = other.get_min();
    const Vector3 otherMax = other.get_max();
    // The boxes overlap only if their ranges overlap on all three axes; one separated axis, or a
    // NaN in a compared corner, gives false.
    return min.x <= otherMax.x && max.x >= otherMin.x && min.y <= otherMax.y && max.y >= otherMin.y &&
           min.z <= otherMax.z && max.z >= otherMin.z;
}

bool Bounds::IntersectRay(Ray ray) const
{
    float distance;
    return Internal_IntersectRay(ray, *this, distance);
}

System::String* Bounds::ToString() const
{
    return Moxtar::Format(u"Bounds(center {0}, extents {1})"_s, center.ToString(), extents.ToString());
}

System::String* Bounds::ToString(System::String* format) const
{
    return Moxtar::Format(u"Bounds(center {0}, extents {1})"_s, center.ToString(format), extents.ToString(format));
}

bool Bounds::op_Equality(Bounds a, Bounds b)
{
    return Vector3::op_Equality(a.center, b.center) && Vector3::op_Equality(a.extents, b.extents);
}

bool Bounds::Internal_Contains(Bounds box, Vector3 point)
{
    const auto native =
        InternalCall<"OrvexEngine.Bounds::INTERNAL_CALL_Internal_Contains(OrvexEngine.Bounds&,OrvexEngine.Vector3&)",
                     bool(const Bounds&, const Vector3&)>();
    return native(box, point);
}

float Bounds::Internal_SqrDistance(Bounds box, Vector3 point)
{
    const auto native =
        InternalCall<"OrvexEngine.Bounds::INTERNAL_CALL_Internal_SqrDistance(OrvexEngine.Bounds&,OrvexEngine.Vector3&)",
                     float(const Bounds&, const Vector3&)>();
    return native(box, point);
}

bool Bounds::Internal_IntersectRay(Ray ray, Bounds box, float& distance)
{
    // The engine gets the addresses of the local copies and writes the distance straight into the
    // caller's variable.
    const auto native = InternalCall<
        "OrvexEngine.Bounds::INTERNAL_CALL_Internal_IntersectRay(OrvexEngine.Ray&,OrvexEngine.Bounds&,System.Single&)",
        bool(const Ray&, const Bounds&, float&)>();
    return native(ray, box, distance);
}

Vector3 Bounds::Internal_GetClosestPoint(Bounds box, Vector3 point)
{
    const auto native = InternalCall<
        "OrvexEngine.Bounds::INTERNAL_CALL_Internal_GetClosestPoint(OrvexEngine.Bounds&,OrvexEngine.Vector3&)",
        Vector3(const Bounds&, const Vector3&)>();
    return native(box, point);
}

static const auto s_RayClass = Moxtar::ClassBuilder<Ray>("OrvexEngine.dll", "OrvexEngine", "Ray")
                                   .Field("origin", &Ray::origin)
                                   .Field("direction", &Ray::direction);
static const auto s_BoundsClass = Moxtar::ClassBuilder<Bounds>("OrvexEngine.dll", "OrvexEngine", "Bounds")
                                      .Field("center", &Bounds::center)
                                      .Field("extents", &Bounds::extents);
} // namespace OrvexEngine
