#pragma once

#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Values/Color.h"
#include "Managed/OrvexEngine/Values/Vector.h"

#include <cstdint>

namespace OrvexEngine::Rendering
{
// Spherical harmonics of bands 0 to 2 of an RGB light field: nine
// coefficients for red, then green, then blue.
struct SphericalHarmonicsL2
{
    static constexpr int32_t kCoefficientCount = 27;

    float shr0, shr1, shr2, shr3, shr4, shr5, shr6, shr7, shr8;
    float shg0, shg1, shg2, shg3, shg4, shg5, shg6, shg7, shg8;
    float shb0, shb1, shb2, shb3, shb4, shb5, shb6, shb7, shb8;

    float* Coefficients() { return &shr0; }
    const float* Coefficients() const { return &shr0; }

    void Clear() { ClearInternal(this); }
    void AddAmbientLight(Color color) { AddAmbientLightInternal(color, this); }
    // The colour scaled by 2 x intensity, arriving from the direction.
    void AddDirectionalLight(Vector3 direction, Color color, float intensity);

    // Only channel x 9 + coefficient is checked against 0 to 26.
    float get_Item(int32_t rgb, int32_t coefficient) const;
    void set_Item(int32_t rgb, int32_t coefficient, float value);

    int32_t GetHashCode() const;
    bool Equals(System::Object* other) const;
    static SphericalHarmonicsL2 op_Multiply(SphericalHarmonicsL2 lhs, float rhs);
    static SphericalHarmonicsL2 op_Multiply(float lhs, SphericalHarmonicsL2 rhs) { return op_Multiply(rhs, lhs); }
    static SphericalHarmonicsL2 op_Addition(SphericalHarmonicsL2 lhs, SphericalHarmonicsL2 rhs);
    static bool op_Equality(SphericalHarmonicsL2 lhs, SphericalHarmonicsL2 rhs);
    static bool op_Inequality(SphericalHarmonicsL2 lhs, SphericalHarmonicsL2 rhs) { return !op_Equality(lhs, rhs); }

private:
    static void ClearInternal(SphericalHarmonicsL2* sh);
    static void AddAmbientLightInternal(Color color, SphericalHarmonicsL2* sh);
    static void AddDirectionalLightInternal(Vector3 direction, Color color, SphericalHarmonicsL2* sh);
};

// One reflection probe of the blend that lights an object, as the forward
// loop records it: the probe's box, cube texture, decode values and
// position, and the probe's weight in the blend.
struct ReflectionProbeBlendInfo
{
    Vector3 boxCenter;
    Vector3 boxExtents;
    Texture* texture;
    Vector4 hdrDecode;
    Vector4 position;
    float weight;
};
} // namespace OrvexEngine::Rendering
