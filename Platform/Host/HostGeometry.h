/*
 * Defines plain value types for points, sizes, rectangles and 2D affine transforms. A default
 * transform is the identity, while the other types start at zero. Equality is exact, so rounding
 * in the transform arithmetic can make nearly equal results differ.
 */
#pragma once

#include <cmath>

struct HostPoint
{
    double x = 0.0;
    double y = 0.0;
    bool operator==(const HostPoint&) const = default;
};

struct HostSize
{
    double width = 0.0;
    double height = 0.0;
    bool operator==(const HostSize&) const = default;
};

struct HostRect
{
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    HostSize Size() const { return {width, height}; }
    HostPoint Origin() const { return {x, y}; }
    // The right and bottom edges are outside.
    bool Contains(HostPoint point) const
    {
        // Rectangles side by side do not both claim a point on their shared edge, and one of zero
        // width or height contains nothing.
        return point.x >= x && point.y >= y && point.x < x + width && point.y < y + height;
    }
    bool operator==(const HostRect&) const = default;
};

// The 2D affine transform (a b; c d) plus translation, applied to row vectors.
struct HostAffineTransform
{
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, tx = 0.0, ty = 0.0;

    static HostAffineTransform Rotation(double radians)
    {
        const double cosine = std::cos(radians), sine = std::sin(radians);
        // With row vectors, a quarter turn takes (1, 0) to about (0, 1).
        return {cosine, sine, -sine, cosine, 0.0, 0.0};
    }
    // This transform first, then `then`.
    HostAffineTransform Concat(const HostAffineTransform& then) const
    {
        // Order matters: this translation passes through the second matrix before the second
        // translation is added. A move by (1, 0) and then a quarter turn gives a translation near
        // (0, 1).
        return {a * then.a + b * then.c,
                a * then.b + b * then.d,
                c * then.a + d * then.c,
                c * then.b + d * then.d,
                tx * then.a + ty * then.c + then.tx,
                tx * then.b + ty * then.d + then.ty};
    }
    // The transform itself when it cannot be inverted.
    HostAffineTransform Inverted() const
    {
        // Zero means the transform flattens the plane, and dividing by it would fail. A rotation's
        // determinant is about 1.
        const double determinant = a * d - b * c;
        if (determinant == 0.0)
            return *this;
        return {d / determinant,
                -b / determinant,
                -c / determinant,
                a / determinant,
                (c * ty - d * tx) / determinant,
                (b * tx - a * ty) / determinant};
    }
    bool operator==(const HostAffineTransform&) const = default;
};
