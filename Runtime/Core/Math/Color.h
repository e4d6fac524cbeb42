/*
 * Plain colour values, one with float channels and one with byte channels, both zero in every
 * channel by default.
 */
#pragma once

#include <cstdint>

struct ColorRGBAf
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr ColorRGBAf() = default;
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    // The index follows declaration order, 0 for r up to 3 for a, so reordering the members would
    // change what an index means.
    float& operator[](int i) { return (&r)[i]; }
    const float& operator[](int i) const { return (&r)[i]; }

    friend constexpr bool operator==(const ColorRGBAf&, const ColorRGBAf&) = default;
};

// Four 8-bit channels in memory order r, g, b, a (one 32-bit vertex colour).
struct ColorRGBA32
{
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    constexpr ColorRGBA32() = default;
    constexpr ColorRGBA32(std::uint8_t inR, std::uint8_t inG, std::uint8_t inB, std::uint8_t inA)
        : r(inR), g(inG), b(inB), a(inA)
    {
    }

    friend constexpr bool operator==(const ColorRGBA32&, const ColorRGBA32&) = default;
};
// Stops the build if an added member or padding breaks the 32-bit layout.
static_assert(sizeof(ColorRGBA32) == 4);
