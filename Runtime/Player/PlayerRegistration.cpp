#include "Runtime/Player/PlayerRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/Loading/SceneManager.h"
#include "Runtime/Player/Resources/AssetBundle.h"
#include "Runtime/Player/Resources/AssetBundleManager.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"

void RegisterPlayer()
{
    SetObjectClassRegistrars<BuildSettings, PreloadData, ResourceManager, AssetBundle>();
    RegisterSceneManagerStartup();
    RegisterBuiltinResourceManagerStartup();
    RegisterAssetBundleManagerStartup();
}
