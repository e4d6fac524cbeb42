/*
 * Enters the script bridge's classes in the class registration list, each with a registrar.
 */
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarScript.h"
#include "Runtime/Moxtar/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/TextAsset.h"

void RegisterMoxtarBridge()
{
    SetObjectClassRegistrars<TextAsset, MoxtarScript, MoxtarManager, RuntimeInitializeOnLoadManager>();
    // The behaviour class gets a registrar of its own because it must also pass its class
    // initialisation and clean-up callbacks, which set up and remove its animation binding.
    SetClassRegistrar(MoxtarBehaviour::kClassID, [] {
        RegisterClassCallbacks(MoxtarBehaviour::kClassID, &RegisterObjectClass<MoxtarBehaviour>,
                               &MoxtarBehaviour::InitializeClass, nullptr, &MoxtarBehaviour::CleanupClass);
    });
}
