#pragma once

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "TestSupport/TestEnvironment.h"

// Brings up the engine and builds the message tables once per benchmark
// program, as the player's start-up does before any scene exists.
inline void EnsureSceneClasses()
{
    static const bool initialized = [] {
        StartTestEnvironment({});
        BuildMessageRegistry();
        FinalizeMessageHandlers();
        GameObject::InitializeClass();
        return true;
    }();
    (void)initialized;
}
