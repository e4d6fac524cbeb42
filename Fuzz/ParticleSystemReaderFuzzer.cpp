// Reads a particle system from arbitrary bytes with each reader: the native
// and the byte-swapped binary readers, and the type-tree converting reader
// against the system's own tree with nodes retyped and renamed as the input
// says, over blocks of a size the input chooses. Whatever was read, the
// system's ranges, estimates and curve forms are computed, its curves and
// colours evaluated and its sub-emitter references resolved.
#include "Fuzz/BlockReaderFuzzSupport.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <cstddef>
#include <cstdint>

namespace
{
ResourceImageSlots gImageSlots = {};

const char* const kTypeNames[] = {"int",
                                  "float",
                                  "bool",
                                  "SInt16",
                                  "UInt8",
                                  "MinMaxCurve",
                                  "AnimationCurve",
                                  "Array",
                                  "Vector2f",
                                  "GradientNEW",
                                  "PPtr<ParticleSystem>"};
const char* const kFieldNames[] = {"scalar",        "maxCurve", "minMaxState",     "m_BurstCount",    "lengthInSec",
                                   "startLifetime", "m_Curve",  "maxNumParticles", "range",           "tilesY",
                                   "cycles",        "rowIndex", "gradient",        "subEmitterDeath", "m_FileID"};

void UseCurve(const MinMaxCurve& curve)
{
    curve.FindMinMax();
    curve.FindMinMaxIntegrated();
    curve.FindMinMaxDoubleIntegrated();
    curve.FitsPolynomialCurves();
    for (const float t : {-1.0f, 0.0f, 0.5f, 1.0f, 2.0f})
        curve.Evaluate(t, 0.5f);
}

void Use(ParticleSystem& system)
{
    system.EstimateMaxParticleCount();
    system.CanSimulateProcedurally();
    InitialModule& initial = system.GetInitialModule();
    for (const MinMaxCurve* curve : {&initial.startLifetime, &initial.startSpeed, &initial.startSize,
                                     &initial.startRotation, &system.GetEmissionModule().rate})
        UseCurve(*curve);
    VelocityModule& velocity = system.GetVelocityModule();
    for (const MinMaxCurve* curve :
         {&velocity.x, &velocity.y, &velocity.z, &system.GetSizeModule().curve, &system.GetUVModule().frameOverTime})
        UseCurve(*curve);
    for (const uint32_t time : {0u, 30000u, 65535u})
    {
        initial.startColor.Evaluate(time, 128);
        system.GetColorModule().gradient.Evaluate(time, 128);
    }
    system.GetMaxLifetimeWithSubEmitters(1.0f);
    float simulated = 0.0f;
    system.ComputePrewarmStart(0.0f, simulated);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntimeWithResourceImage(gImageSlots);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::ReadBlocks(data, size, [&](CacheReaderBase& cacher, const FuzzSupport::BlockReaderInput& input) {
        FuzzSupport::ReadObjectEachWay<ParticleSystem>(cacher, input, kTypeNames, kFieldNames, Use);
    });
    return 0;
}
