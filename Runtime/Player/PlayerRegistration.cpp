#include "Runtime/Player/PlayerRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/Loading/SceneManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"

void RegisterPlayer()
{
    SetObjectClassRegistrars<BuildSettings, PreloadData>();
    RegisterSceneManagerStartup();
}
