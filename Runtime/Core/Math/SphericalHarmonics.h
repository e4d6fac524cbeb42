#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"

// Probe data of bands 0 and 1: per channel the DC, x, y and z terms.
struct SphericalHarmonicsL1
{
    float sh[3][4] = {};
};

// Low-frequency lighting: three colour channels of nine coefficients (bands
// 0 to 2), channel-major. Coefficients are stored pre-multiplied by the
// convolution factors of their band.
class SphericalHarmonicsL2
{
public:
    static constexpr int kCoefficientCount = 9;
    static constexpr int kChannelCount = 3;

    float sh[kChannelCount * kCoefficientCount] = {};

    float& GetCoefficient(int channel, int index) { return sh[channel * kCoefficientCount + index]; }
    float GetCoefficient(int channel, int index) const { return sh[channel * kCoefficientCount + index]; }

    void SetZero();
    void Add(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    // Adds each channel's value to its DC coefficient, unscaled; alpha is ignored.
    void AddAmbient(const ColorRGBAf& color);
    // The direction is used as given, not normalised.
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);
    void SetFromL1(const SphericalHarmonicsL1& record);
    void AddWeightedL1(const SphericalHarmonicsL1& record, float weight);
    // Applies a cubic linear-to-gamma curve to the function each channel
    // stands for, in the spherical-harmonic domain.
    void LinearToGammaSpace();

    friend bool operator==(const SphericalHarmonicsL2&, const SphericalHarmonicsL2&) = default;
};
