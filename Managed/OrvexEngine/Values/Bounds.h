/*
 * Stores a box as centre and half-size, and derives size and corners on demand, so there is no
 * second copy to keep in step. Setters convert back to the stored form, the corner setters by way
 * of SetMinMax. Spatial queries pass the whole struct on to the Internal_ functions.
 */
#pragma once

// Axis-aligned boxes and rays of the script API, laid out as the engine's
// AABB (centre, extents) and as two vectors (origin, direction).

#include "Managed/OrvexEngine/Values/Vector.h"

namespace OrvexEngine
{
struct Ray
{
    Vector3 origin;
    // Normalised only by New; a direct write is kept as given.
    Vector3 direction;

    // A direction of length 1e-5 or less becomes (0, 0, 0).
    static Ray New(Vector3 origin, Vector3 direction) { return {origin, Vector3::Normalize(direction)}; }
    Vector3 get_origin() const { return origin; }
    Vector3 get_direction() const { return direction; }
    // The distance is a true length only for a unit direction: New with direction (0, 0, 5) stores
    // (0, 0, 1), so GetPoint(3) lies 3 units from the origin.
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
    System::String* ToString() const;
};

struct Bounds
{
    Vector3 center;
    // Half the size on each axis. Engine calls take the struct by address, so the order and types
    // of both fields must stay.
    Vector3 extents;

    // Takes the full size, not the extents: size (4, 2, 2) is stored as (2, 1, 1).
    static Bounds New(Vector3 center, Vector3 size) { return {center, size * 0.5f}; }
    int32_t GetHashCode() const;
    bool Equals(System::Object* other) const;
    Vector3 get_center() const { return center; }
    // Moves the box without resizing it, unlike set_min and set_max.
    void set_center(Vector3 value) { center = value; }
    Vector3 get_extents() const { return extents; }
    void set_extents(Vector3 value) { extents = value; }
    Vector3 get_size() const { return extents * 2.0f; }
    void set_size(Vector3 value) { extents = value * 0.5f; }
    Vector3 get_min() const { return center - extents; }
    Vector3 get_max() const { return center + extents; }
    // Keeps the opposite corner, so centre and extents both change: on an axis spanning 0 to 4, a
    // new min of 2 gives extent 1 and centre 3.
    void set_min(Vector3 value) { SetMinMax(value, get_max()); }
    void set_max(Vector3 value) { SetMinMax(get_min(), value); }
    void SetMinMax(Vector3 min, Vector3 max);
    void Encapsulate(Vector3 point);
    void Encapsulate(Bounds other);
    void Expand(float amount);
    void Expand(Vector3 amount);
    // Closed boxes: touching boxes intersect.
    bool Intersects(Bounds other) const;
    bool Contains(Vector3 point) const { return Internal_Contains(*this, point); }
    float SqrDistance(Vector3 point) const { return Internal_SqrDistance(*this, point); }
    bool IntersectRay(Ray ray) const;
    // The entry distance, negative when the ray starts inside.
    bool IntersectRay(Ray ray, float& distance) const { return Internal_IntersectRay(ray, *this, distance); }
    Vector3 ClosestPoint(Vector3 point) const { return Internal_GetClosestPoint(*this, point); }
    System::String* ToString() const;
    System::String* ToString(System::String* format) const;
    static bool op_Equality(Bounds a, Bounds b);
    static bool op_Inequality(Bounds a, Bounds b) { return !op_Equality(a, b); }

    static bool Internal_Contains(Bounds box, Vector3 point);
    static float Internal_SqrDistance(Bounds box, Vector3 point);
    static bool Internal_IntersectRay(Ray ray, Bounds box, float& distance);
    static Vector3 Internal_GetClosestPoint(Bounds box, Vector3 point);
};
} // namespace OrvexEngine
