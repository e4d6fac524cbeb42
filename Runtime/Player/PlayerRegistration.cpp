#include "Runtime/Player/PlayerRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/Loading/SceneManager.h"
#include "Runtime/Player/Resources/AssetBundle.h"
#include "Runtime/Player/Resources/AssetBundleManager.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"

namespace
{
void RegisterPlayerSettingsCallbacks()
{
    RegisterClassCallbacks(PlayerSettings::kClassID, &RegisterObjectClass<PlayerSettings>, nullptr,
                           &PlayerSettings::PostInitializeClass);
}
} // namespace

void RegisterPlayer()
{
    SetObjectClassRegistrars<BuildSettings, QualitySettings, PreloadData, ResourceManager, AssetBundle>();
    SetClassRegistrar(PlayerSettings::kClassID, &RegisterPlayerSettingsCallbacks);
    InstallPlayerColorSpaceSettings();
    RegisterSceneManagerStartup();
    RegisterBuiltinResourceManagerStartup();
    RegisterAssetBundleManagerStartup();
}
