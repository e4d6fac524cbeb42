/*
 * Treats the 27 coefficients of an RGB light field as one flat run of floats starting at shr0, so
 * that indexing, hashing, scaling, adding and comparing are plain loops or offsets. Clearing and
 * adding light are left to the engine, which changes the value in place through the pointer handed
 * to an internal call. The constants at the end describe the fields of both structs to the
 * runtime.
 */
#include "Managed/OrvexEngine/SphericalHarmonicsL2.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"
#include "Managed/OrvexEngine/Values/ValueConventions.h"

namespace OrvexEngine::Rendering
{
void SphericalHarmonicsL2::AddDirectionalLight(Vector3 direction, Color color, float intensity)
{
    // An intensity of 0.5 passes the colour on unchanged and an intensity of 1 doubles it. The
    // result is added to what the coefficients already hold.
    AddDirectionalLightInternal(direction, color * (2.0f * intensity), this);
}

namespace
{
int32_t CheckedIndex(int32_t rgb, int32_t coefficient)
{
    // Channel 1 with coefficient 3 gives 12, which is shg3. Channel 0 with coefficient 12 gives 12
    // too and is accepted, while channel 3 with coefficient 0 gives 27 and raises.
    const int32_t index = rgb * 9 + coefficient;
    if (index < 0 || index >= SphericalHarmonicsL2::kCoefficientCount)
        Values::ThrowIndexOutOfRange(u"Invalid index!"_s);
    return index;
}
} // namespace

float SphericalHarmonicsL2::get_Item(int32_t rgb, int32_t coefficient) const
{
    return Coefficients()[CheckedIndex(rgb, coefficient)];
}

void SphericalHarmonicsL2::set_Item(int32_t rgb, int32_t coefficient, float value)
{
    Coefficients()[CheckedIndex(rgb, coefficient)] = value;
}

int32_t SphericalHarmonicsL2::GetHashCode() const
{
    // Unsigned arithmetic lets the product wrap around, where signed overflow would be undefined.
    // Each step multiplies before it adds, so the order of the coefficients counts.
    uint32_t hash = 17;
    for (int32_t i = 0; i < kCoefficientCount; ++i)
        hash = hash * 23u + uint32_t(Values::FloatHash(Coefficients()[i]));
    return int32_t(hash);
}

bool SphericalHarmonicsL2::Equals(System::Object* other) const
{
    // The type test has to come first, as the object may be unboxed only once it is known to hold
    // this struct.
    return Values::IsBoxed<SphericalHarmonicsL2>(other) &&
           op_Equality(*this, Moxtar::Unbox<SphericalHarmonicsL2>(other));
}

SphericalHarmonicsL2 SphericalHarmonicsL2::op_Multiply(SphericalHarmonicsL2 lhs, float rhs)
{
    // lhs is a copy, so the caller's operand keeps its values. The overload with the number first
    // ends up here too.
    for (int32_t i = 0; i < kCoefficientCount; ++i)
        lhs.Coefficients()[i] *= rhs;
    return lhs;
}

SphericalHarmonicsL2 SphericalHarmonicsL2::op_Addition(SphericalHarmonicsL2 lhs, SphericalHarmonicsL2 rhs)
{
    for (int32_t i = 0; i < kCoefficientCount; ++i)
        lhs.Coefficients()[i] += rhs.Coefficients()[i];
    return lhs;
}

bool SphericalHarmonicsL2::op_Equality(SphericalHarmonicsL2 lhs, SphericalHarmonicsL2 rhs)
{
    // Exact comparison without tolerance: the first differing pair decides, and a NaN coefficient
    // makes a value unequal even to itself.
    for (int32_t i = 0; i < kCoefficientCount; ++i)
        if (lhs.Coefficients()[i] != rhs.Coefficients()[i])
            return false;
    return true;
}

void SphericalHarmonicsL2::ClearInternal(SphericalHarmonicsL2* sh)
{
    InternalCall<"OrvexEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_ClearInternal("
                 "OrvexEngine.Rendering.SphericalHarmonicsL2&)",
                 void(SphericalHarmonicsL2*)>()(sh);
}

void SphericalHarmonicsL2::AddAmbientLightInternal(Color color, SphericalHarmonicsL2* sh)
{
    // The engine takes structs by address. The colour is this function's own copy, so its address
    // is good for the length of the call.
    InternalCall<"OrvexEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddAmbientLightInternal("
                 "OrvexEngine.Color&,OrvexEngine.Rendering.SphericalHarmonicsL2&)",
                 void(Color*, SphericalHarmonicsL2*)>()(&color, sh);
}

void SphericalHarmonicsL2::AddDirectionalLightInternal(Vector3 direction, Color color, SphericalHarmonicsL2* sh)
{
    InternalCall<"OrvexEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddDirectionalLightInternal("
                 "OrvexEngine.Vector3&,OrvexEngine.Color&,OrvexEngine.Rendering.SphericalHarmonicsL2&)",
                 void(Vector3*, Color*, SphericalHarmonicsL2*)>()(&direction, &color, sh);
}

namespace
{
// The macro makes the registered name and the member pointer from one word, so the two cannot
// drift apart.
#define SH_FIELD(name) .Field(#name, &SphericalHarmonicsL2::name, Moxtar::kFieldPrivate)
// One row of fields per colour channel.
// clang-format off
const auto s_SphericalHarmonicsL2 =
    Moxtar::ClassBuilder<SphericalHarmonicsL2>("OrvexEngine.dll", "OrvexEngine.Rendering", "SphericalHarmonicsL2")
        SH_FIELD(shr0) SH_FIELD(shr1) SH_FIELD(shr2) SH_FIELD(shr3) SH_FIELD(shr4) SH_FIELD(shr5) SH_FIELD(shr6) SH_FIELD(shr7) SH_FIELD(shr8)
        SH_FIELD(shg0) SH_FIELD(shg1) SH_FIELD(shg2) SH_FIELD(shg3) SH_FIELD(shg4) SH_FIELD(shg5) SH_FIELD(shg6) SH_FIELD(shg7) SH_FIELD(shg8)
        SH_FIELD(shb0) SH_FIELD(shb1) SH_FIELD(shb2) SH_FIELD(shb3) SH_FIELD(shb4) SH_FIELD(shb5) SH_FIELD(shb6) SH_FIELD(shb7) SH_FIELD(shb8);
// clang-format on
#undef SH_FIELD
// Unlike the coefficients above, these fields are registered without the private flag.
const auto s_ReflectionProbeBlendInfo = Moxtar::ClassBuilder<ReflectionProbeBlendInfo>(
                                            "OrvexEngine.dll", "OrvexEngine.Rendering", "ReflectionProbeBlendInfo")
                                            .Field("boxCenter", &ReflectionProbeBlendInfo::boxCenter)
                                            .Field("boxExtents", &ReflectionProbeBlendInfo::boxExtents)
                                            .Field("texture", &ReflectionProbeBlendInfo::texture)
                                            .Field("hdrDecode", &ReflectionProbeBlendInfo::hdrDecode)
                                            .Field("position", &ReflectionProbeBlendInfo::position)
                                            .Field("weight", &ReflectionProbeBlendInfo::weight);
} // namespace
} // namespace OrvexEngine::Rendering
