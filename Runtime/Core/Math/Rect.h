#pragma once

struct Rectf
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rectf() = default;
    constexpr Rectf(float inX, float inY, float inWidth, float inHeight)
        : x(inX), y(inY), width(inWidth), height(inHeight)
    {
    }

    friend constexpr bool operator==(const Rectf&, const Rectf&) = default;
};
