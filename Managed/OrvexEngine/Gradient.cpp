/*
 * Ties a gradient's lifetime to native memory, set up on construction and released on
 * finalization, and registers the gradient and its two key structs.
 */
#include "Managed/OrvexEngine/Gradient.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"

namespace OrvexEngine
{
void Gradient::Init()
{
    InternalCall<"OrvexEngine.Gradient::Init()", void(Gradient*)>()(this);
}

// Runs from Finalize without any condition, so a Gradient is taken to own what m_Ptr refers to.
void Gradient::Cleanup()
{
    InternalCall<"OrvexEngine.Gradient::Cleanup()", void(Gradient*)>()(this);
}

namespace
{
const auto s_GradientColorKey =
    Moxtar::ClassBuilder<GradientColorKey>("OrvexEngine.dll", "OrvexEngine", "GradientColorKey")
        .Field("color", &GradientColorKey::color)
        .Field("time", &GradientColorKey::time);
const auto s_GradientAlphaKey =
    Moxtar::ClassBuilder<GradientAlphaKey>("OrvexEngine.dll", "OrvexEngine", "GradientAlphaKey")
        .Field("alpha", &GradientAlphaKey::alpha)
        .Field("time", &GradientAlphaKey::time);
// m_Ptr is registered as private although C++ code can reach it.
const auto s_Gradient = Moxtar::ClassBuilder<Gradient>("OrvexEngine.dll", "OrvexEngine", "Gradient")
                            .Field("m_Ptr", &Gradient::m_Ptr, Moxtar::kFieldPrivate);
} // namespace
} // namespace OrvexEngine
