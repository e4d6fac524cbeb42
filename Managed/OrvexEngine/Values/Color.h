#pragma once

// Float and byte colours of the script API, laid out as the engine's
// ColorRGBAf and ColorRGBA32.

#include "Managed/OrvexEngine/Values/Vector.h"

#include <cstdint>

namespace OrvexEngine
{
struct Color
{
    float r;
    float g;
    float b;
    float a;

    static Color New(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }
    System::String* ToString() const;
    int32_t GetHashCode() const { return op_Implicit(*this).GetHashCode(); }
    bool Equals(System::Object* other) const;
    // t is clamped to [0, 1]; alpha is interpolated too.
    static Color Lerp(Color a, Color b, float t);
    static Color get_red() { return {1.0f, 0.0f, 0.0f, 1.0f}; }
    static Color get_white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static Color get_black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    static Color get_clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static Color op_Multiply(Color c, float d) { return {c.r * d, c.g * d, c.b * d, c.a * d}; }
    static Vector4 op_Implicit(Color c) { return {c.r, c.g, c.b, c.a}; }
};

// Read as one little-endian word: r | g << 8 | b << 16 | a << 24.
struct Color32
{
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;

    static Color32 New(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return {r, g, b, a}; }
    System::String* ToString() const;
    // Channels below 0 give 0, above 1 give 255, others are scaled by 255 and truncated; NaN gives 0.
    static Color32 op_Implicit(Color c);
    static Color op_Implicit(Color32 c);
};

inline Color operator*(Color c, float d)
{
    return Color::op_Multiply(c, d);
}
} // namespace OrvexEngine
