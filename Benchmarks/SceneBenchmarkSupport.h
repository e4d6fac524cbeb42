#pragma once

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Modules/CoreRegistration.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"

// Registers the scene classes and builds the message tables once per
// benchmark program, as the player's start-up does before any scene exists.
inline void EnsureSceneClasses()
{
    static const bool initialized = [] {
        RunStartupCallbacks();
        RegisterCore();
        RegisterAllClasses();
        InitializeClassRegistry();
        BuildMessageRegistry();
        FinalizeMessageHandlers();
        GameObject::InitializeClass();
        return true;
    }();
    (void)initialized;
}
