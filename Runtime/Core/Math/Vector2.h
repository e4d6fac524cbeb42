/*
 * Holds a pair of floats that defaults to zero and compares component by component.
 */
#pragma once

struct Vector2f
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2f() = default;
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    friend constexpr bool operator==(const Vector2f&, const Vector2f&) = default;
};
