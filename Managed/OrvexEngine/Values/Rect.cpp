/*
 * Implements the rectangle's text form, hit tests, hash and comparisons, and registers its four
 * fields with the managed runtime. The tests work directly on the stored corner and size, so a
 * negative width or height leaves an empty range that contains no point.
 */
#include "Managed/OrvexEngine/Values/Rect.h"

#include "Managed/OrvexEngine/Values/ValueConventions.h"
#include "Platform/Moxtar/Format.h"

namespace OrvexEngine
{
System::String* Rect::ToString() const
{
    return Moxtar::Format(u"Rect({0:F2}, {1:F2}, {2:F2} x {3:F2})"_s, x, y, width, height);
}

bool Rect::Contains(Vector2 point) const
{
    return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height;
}

bool Rect::Overlaps(Rect other) const
{
    return other.x + other.width > x && other.x < x + width && other.y + other.height > y && other.y < y + height;
}

int32_t Rect::GetHashCode() const
{
    using Values::FloatHash;
    // The differing shifts keep equal fields from cancelling in the XOR, as x and y would at the
    // corner (5, 5).
    return FloatHash(x) ^ Values::ShiftLeft(FloatHash(width), 2) ^ (FloatHash(y) >> 2) ^ (FloatHash(height) >> 1);
}

bool Rect::Equals(System::Object* other) const
{
    // The type check has to come first, because the unboxing below treats the object as a Rect.
    if (!Values::IsBoxed<Rect>(other))
        return false;
    const Rect r = Moxtar::Unbox<Rect>(other);
    return Values::FloatEquals(x, r.x) && Values::FloatEquals(y, r.y) && Values::FloatEquals(width, r.width) &&
           Values::FloatEquals(height, r.height);
}

bool Rect::op_Equality(Rect a, Rect b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

static const auto s_RectClass = Moxtar::ClassBuilder<Rect>("OrvexEngine.dll", "OrvexEngine", "Rect")
                                    .Field("x", &Rect::x)
                                    .Field("y", &Rect::y)
                                    .Field("width", &Rect::width)
                                    .Field("height", &Rect::height);
} // namespace OrvexEngine
