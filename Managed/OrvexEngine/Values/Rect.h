#pragma once

#include "Managed/OrvexEngine/Values/Vector.h"

namespace OrvexEngine
{
// (x, y) is the minimum corner; negative sizes are never normalised.
struct Rect
{
    float x;
    float y;
    float width;
    float height;

    static Rect New(float x, float y, float width, float height) { return {x, y, width, height}; }
    float get_x() const { return x; }
    void set_x(float value) { x = value; }
    float get_y() const { return y; }
    void set_y(float value) { y = value; }
    float get_width() const { return width; }
    void set_width(float value) { width = value; }
    float get_height() const { return height; }
    void set_height(float value) { height = value; }
    Vector2 get_position() const { return {x, y}; }
    Vector2 get_min() const { return {x, y}; }
    Vector2 get_center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    Vector2 get_max() const { return {x + width, y + height}; }
    float get_xMin() const { return x; }
    float get_yMin() const { return y; }
    float get_xMax() const { return x + width; }
    float get_yMax() const { return y + height; }
    Vector2 get_size() const { return {width, height}; }
    System::String* ToString() const;
    // The minimum edges belong to the rectangle, the maximum edges do not.
    bool Contains(Vector2 point) const;
    // Rectangles that only touch do not overlap.
    bool Overlaps(Rect other) const;
    int32_t GetHashCode() const;
    bool Equals(System::Object* other) const;
    // Exact float comparison: a NaN field makes rectangles unequal.
    static bool op_Equality(Rect a, Rect b);
    static bool op_Inequality(Rect a, Rect b) { return !op_Equality(a, b); }
};
} // namespace OrvexEngine
