// The native records that script handles and value types of the rendering
// API own or change: culling groups, gradients and spherical harmonics.

#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
// The native group goes at once, or after the deliveries of a culling that
// is running; the script side never reaches it again.
void CullingGroup_Dispose(ScriptObject* self)
{
    ReleaseCullingGroup(NativeRecordOf<CullingGroup>(self));
    NativeRecordOf<CullingGroup>(self) = nullptr;
}

void CullingGroup_FinalizerFailure(ScriptObject* self)
{
    ErrorString("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will "
                "likely result in a crash.");
    CullingGroup_Dispose(self);
}

void Gradient_Init(ScriptObject* self)
{
    NativeRecordOf<Gradient>(self) = new Gradient;
}

// The script side calls this once, from its finalizer, so the pointer is
// left as it is.
void Gradient_Cleanup(ScriptObject* self)
{
    delete NativeRecordOf<Gradient>(self);
}

static_assert(sizeof(SphericalHarmonicsL2) == 27 * sizeof(float), "the script value's layout");

void SphericalHarmonicsL2_INTERNAL_CALL_ClearInternal(SphericalHarmonicsL2* sh)
{
    sh->SetZero();
}

void SphericalHarmonicsL2_INTERNAL_CALL_AddAmbientLightInternal(const ColorRGBAf* color, SphericalHarmonicsL2* sh)
{
    sh->AddAmbient(*color);
}

void SphericalHarmonicsL2_INTERNAL_CALL_AddDirectionalLightInternal(const Vector3f* direction, const ColorRGBAf* color,
                                                                    SphericalHarmonicsL2* sh)
{
    sh->AddDirectionalLight(*direction, *color);
}
} // namespace

void RegisterCullingGroupBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.CullingGroup::Dispose", &CullingGroup_Dispose},
        {"OrvexEngine.CullingGroup::FinalizerFailure", &CullingGroup_FinalizerFailure},
    });
}

void RegisterGradientBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.Gradient::Init", &Gradient_Init},
        {"OrvexEngine.Gradient::Cleanup", &Gradient_Cleanup},
    });
}

void RegisterRenderingSphericalHarmonicsL2Bindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_ClearInternal",
         &SphericalHarmonicsL2_INTERNAL_CALL_ClearInternal},
        {"OrvexEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddAmbientLightInternal",
         &SphericalHarmonicsL2_INTERNAL_CALL_AddAmbientLightInternal},
        {"OrvexEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddDirectionalLightInternal",
         &SphericalHarmonicsL2_INTERNAL_CALL_AddDirectionalLightInternal},
    });
}
