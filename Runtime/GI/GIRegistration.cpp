/*
 * Sets up class registration for GI: RegisterGI hands over a registrar for each class ID, and the
 * one for RenderSettings passes on its initialise, post-initialise and cleanup functions once it
 * is called.
 */
#include "Runtime/GI/GIRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/RenderSettings.h"

namespace
{
void RegisterRenderSettingsCallbacks()
{
    RegisterClassCallbacks(RenderSettings::kClassID, &RegisterObjectClass<RenderSettings>,
                           &RenderSettings::InitializeClass, &RenderSettings::PostInitializeClass,
                           &RenderSettings::CleanupClass);
}
} // namespace

void RegisterGI()
{
    SetClassRegistrar(RenderSettings::kClassID, &RegisterRenderSettingsCallbacks);
    SetObjectClassRegistrars<LightmapSettings, LightProbes>();
}
