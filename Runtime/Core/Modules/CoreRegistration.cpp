/*
 * Enters the core classes in the class registration list. RegisterCore names the classes that need
 * no special callbacks here in one template list, and gives GameObject, RectTransform and
 * Behaviour a function each. Those three functions are handed over by address rather than called
 * here; when one runs, it passes its class's registration, initialisation and any clean-up
 * function to RegisterClassCallbacks.
 */
#include "Runtime/Core/Modules/CoreRegistration.h"

#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Core/Behaviour/BehaviourManager.h"
#include "Runtime/Core/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/RectTransform.h"

namespace
{
void CleanupGameObjectClass()
{
    // The message handler registry shares GameObject's clean-up callback and goes only after the
    // class's own clean-up has returned.
    GameObject::CleanupClass();
    CleanupMessageHandlerRegistry();
}

void RegisterGameObjectCallbacks()
{
    RegisterClassCallbacks(GameObject::kClassID, &RegisterObjectClass<GameObject>, &GameObject::InitializeClass,
                           nullptr, &CleanupGameObjectClass);
}

void RegisterRectTransformCallbacks()
{
    // No clean-up function is passed, so the parameter's default applies.
    RegisterClassCallbacks(RectTransform::kClassID, &RegisterObjectClass<RectTransform>,
                           &RectTransform::InitializeClass);
}

// The four behaviour managers live from class initialisation to class clean-up.
void RegisterBehaviourCallbacks()
{
    RegisterClassCallbacks(Behaviour::kClassID, &RegisterObjectClass<Behaviour>, &CreateBehaviourManagers, nullptr,
                           &DestroyBehaviourManagers);
}
} // namespace

void RegisterCore()
{
    SetObjectClassRegistrars<EditorExtension, NamedObject, GameManager, GlobalGameManager, LevelGameManager, Component,
                             Transform, TimeManager, TagManager, DelayedCallManager>();
    SetClassRegistrar(GameObject::kClassID, &RegisterGameObjectCallbacks);
    SetClassRegistrar(RectTransform::kClassID, &RegisterRectTransformCallbacks);
    SetClassRegistrar(Behaviour::kClassID, &RegisterBehaviourCallbacks);
}
