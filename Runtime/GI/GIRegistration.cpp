#include "Runtime/GI/GIRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/RenderSettings.h"

void RegisterGI()
{
    SetObjectClassRegistrars<RenderSettings, LightmapSettings, LightProbes>();
}
