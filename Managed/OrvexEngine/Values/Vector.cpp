/*
 * Does the vector work that is not inline in the header: indexed access, text, hashing,
 * interpolation, normalization and comparison. Equality comes in two forms: Equals compares a
 * boxed value component by component with FloatEquals, while op_Equality accepts a small distance
 * between the two vectors. Indexed access rejects a bad index before it touches a component. The
 * static builders at the end describe the three structs and their fields to Moxtar.
 */
#include "Managed/OrvexEngine/Values/Vector.h"

#include "Managed/OrvexEngine/Values/ValueConventions.h"

#include <cmath>

namespace OrvexEngine
{
using Values::FloatEquals;
using Values::FloatHash;
using Values::ShiftLeft;

float Vector2::get_Item(int32_t index) const
{
    if (index == 0)
        return x;
    if (index == 1)
        return y;
    // Reached for negative indices too. No return follows, so this call must not come back.
    Values::ThrowIndexOutOfRange(u"Vector2 component index out of range."_s);
}

void Vector2::set_Item(int32_t index, float value)
{
    if (index == 0)
        x = value;
    else if (index == 1)
        y = value;
    else
        Values::ThrowIndexOutOfRange(u"Vector2 component index out of range."_s);
}

System::String* Vector2::ToString() const
{
    return StringUtil::Format(u"({0:F1}, {1:F1})"_s, Values::BoxComponents(&x, 2));
}

int32_t Vector2::GetHashCode() const
{
    // The shift makes the order of components count. With a plain XOR, (1, 2) and (2, 1) would
    // hash alike, and x equal to y would give 0.
    return FloatHash(x) ^ ShiftLeft(FloatHash(y), 2);
}

bool Vector2::Equals(System::Object* other) const
{
    // The type test has to precede Unbox, which reads the object as a Vector2.
    if (!Values::IsBoxed<Vector2>(other))
        return false;
    const Vector2 v = Moxtar::Unbox<Vector2>(other);
    return FloatEquals(x, v.x) && FloatEquals(y, v.y);
}

bool Vector2::op_Equality(Vector2 a, Vector2 b)
{
    // For (0, 0) and (0.000005, 0) the squared distance is 2.5e-11, so they are equal; at 0.00002
    // it is 4e-10 and they are not. Equal infinities subtract to NaN, so a vector with an infinite
    // component does not equal itself here.
    return SqrMagnitude(a - b) < kVectorEqualityEpsilon;
}

// Not the negation of op_Equality: a NaN component makes both false.
bool Vector2::op_Inequality(Vector2 a, Vector2 b)
{
    return SqrMagnitude(a - b) >= kVectorEqualityEpsilon;
}

Vector2 Vector2::op_Implicit(Vector3 v)
{
    return {v.x, v.y};
}

Vector3 Vector2::op_Implicit(Vector2 v)
{
    return {v.x, v.y, 0.0f};
}

Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t)
{
    // Keeps the result between a and b: with x from 2 to 6, t = 0.25 gives 3 and t = 1.5 gives 6.
    // A NaN t fails both tests and carries through to the result.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

float Vector3::get_Item(int32_t index) const
{
    switch (index)
    {
    case 0: return x;
    case 1: return y;
    case 2: return z;
    }
    Values::ThrowIndexOutOfRange(u"Vector3 component index out of range."_s);
}

void Vector3::set_Item(int32_t index, float value)
{
    switch (index)
    {
    case 0: x = value; return;
    case 1: y = value; return;
    case 2: z = value; return;
    }
    Values::ThrowIndexOutOfRange(u"Vector3 component index out of range."_s);
}

int32_t Vector3::GetHashCode() const
{
    // Each component is shifted differently so that swapping two of them can change the hash.
    // Component hashes 1, 2 and 8 give 1 ^ 8 ^ 2 = 11.
    return FloatHash(x) ^ ShiftLeft(FloatHash(y), 2) ^ (FloatHash(z) >> 2);
}

bool Vector3::Equals(System::Object* other) const
{
    if (!Values::IsBoxed<Vector3>(other))
        return false;
    const Vector3 v = Moxtar::Unbox<Vector3>(other);
    return FloatEquals(x, v.x) && FloatEquals(y, v.y) && FloatEquals(z, v.z);
}

Vector3 Vector3::Normalize(Vector3 v)
{
    // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A component near 1e20 overflows when
    // squared, so the length is infinite and the division yields zeros for finite components.
    const float magnitude = Magnitude(v);
    // Written so that a NaN length also gives the zero vector.
    if (magnitude > 1e-5f)
        return v / magnitude;
    return get_zero();
}

System::String* Vector3::ToString() const
{
    return StringUtil::Format(u"({0:F1}, {1:F1}, {2:F1})"_s, Values::BoxComponents(&x, 3));
}

System::String* Vector3::ToString(System::String* format) const
{
    // The placeholders carry no format of their own because FormatComponents receives the caller's
    // format for the components.
    return StringUtil::Format(u"({0}, {1}, {2})"_s, Values::FormatComponents(&x, 3, format));
}

float Vector3::Distance(Vector3 a, Vector3 b)
{
    return std::sqrt(SqrMagnitude(a - b));
}

float Vector3::Magnitude(Vector3 v)
{
    return std::sqrt(SqrMagnitude(v));
}

Vector3 Vector3::Min(Vector3 a, Vector3 b)
{
    // Works per component: (1, 5, 3) and (2, 4, 3) give (1, 4, 3). A comparison with NaN is false
    // and picks b, so a NaN in a is dropped while one in b is kept.
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}

Vector3 Vector3::Max(Vector3 a, Vector3 b)
{
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}

bool Vector3::op_Equality(Vector3 a, Vector3 b)
{
    return SqrMagnitude(a - b) < kVectorEqualityEpsilon;
}

// Not the negation of op_Equality: a NaN component makes both false.
bool Vector3::op_Inequality(Vector3 a, Vector3 b)
{
    return SqrMagnitude(a - b) >= kVectorEqualityEpsilon;
}

float Vector4::get_Item(int32_t index) const
{
    // The index becomes an offset from x below, so this test must come first, and the fields must
    // stay adjacent in the order x, y, z, w.
    if (index < 0 || index > 3)
        Values::ThrowIndexOutOfRange(u"Vector4 component index out of range."_s);
    return (&x)[index];
}

void Vector4::set_Item(int32_t index, float value)
{
    if (index < 0 || index > 3)
        Values::ThrowIndexOutOfRange(u"Vector4 component index out of range."_s);
    (&x)[index] = value;
}

int32_t Vector4::GetHashCode() const
{
    return FloatHash(x) ^ ShiftLeft(FloatHash(y), 2) ^ (FloatHash(z) >> 2) ^ (FloatHash(w) >> 1);
}

bool Vector4::Equals(System::Object* other) const
{
    if (!Values::IsBoxed<Vector4>(other))
        return false;
    const Vector4 v = Moxtar::Unbox<Vector4>(other);
    return FloatEquals(x, v.x) && FloatEquals(y, v.y) && FloatEquals(z, v.z) && FloatEquals(w, v.w);
}

System::String* Vector4::ToString() const
{
    return StringUtil::Format(Values::FourComponentFormat(), Values::BoxComponents(&x, 4));
}

bool Vector4::op_Equality(Vector4 a, Vector4 b)
{
    return SqrMagnitude(a - b) < kVectorEqualityEpsilon;
}

// These builders run during static initialization. A field added to a struct needs its own Field
// entry to be described here.
static const auto s_Vector2 = Moxtar::ClassBuilder<Vector2>("OrvexEngine.dll", "OrvexEngine", "Vector2")
                                  .Field("x", &Vector2::x)
                                  .Field("y", &Vector2::y);
static const auto s_Vector3 = Moxtar::ClassBuilder<Vector3>("OrvexEngine.dll", "OrvexEngine", "Vector3")
                                  .Field("x", &Vector3::x)
                                  .Field("y", &Vector3::y)
                                  .Field("z", &Vector3::z);
static const auto s_Vector4 = Moxtar::ClassBuilder<Vector4>("OrvexEngine.dll", "OrvexEngine", "Vector4")
                                  .Field("x", &Vector4::x)
                                  .Field("y", &Vector4::y)
                                  .Field("z", &Vector4::z)
                                  .Field("w", &Vector4::w);
} // namespace OrvexEngine
