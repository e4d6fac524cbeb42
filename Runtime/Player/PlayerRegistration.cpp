#include "Runtime/Player/PlayerRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Player/Resources/AssetBundle.h"
#include "Runtime/Player/Resources/AssetBundleManager.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Player/Resources/ResourceManager.h"

void RegisterPlayer()
{
    SetObjectClassRegistrars<ResourceManager, AssetBundle>();
    RegisterBuiltinResourceManagerStartup();
    RegisterAssetBundleManagerStartup();
}
