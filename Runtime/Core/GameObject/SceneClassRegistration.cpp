/*
 * Registration runs in two steps. Installing only stores one registrar per class ID; when a
 * registrar runs, it hands its class's registration function and any class callbacks to the
 * registry. GameObject and RectTransform supply an initialise callback, and only GameObject adds a
 * clean-up.
 */
#include "Runtime/Core/GameObject/SceneClassRegistration.h"

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/RectTransform.h"

namespace
{
// The message handler registry has no class callback of its own here, so its clean-up rides on
// GameObject's, after the active-object lists are gone.
void CleanupGameObjectClass()
{
    GameObject::CleanupClass();
    CleanupMessageHandlerRegistry();
}

void RegisterGameObjectCallbacks()
{
    RegisterClassCallbacks(GameObject::kClassID, &RegisterObjectClass<GameObject>, &GameObject::InitializeClass,
                           nullptr, &CleanupGameObjectClass);
}

void RegisterComponentCallbacks()
{
    RegisterClassCallbacks(Component::kClassID, &RegisterObjectClass<Component>);
}

void RegisterTransformCallbacks()
{
    RegisterClassCallbacks(Transform::kClassID, &RegisterObjectClass<Transform>);
}

void RegisterRectTransformCallbacks()
{
    RegisterClassCallbacks(RectTransform::kClassID, &RegisterObjectClass<RectTransform>,
                           &RectTransform::InitializeClass);
}
} // namespace

void InstallSceneClassRegistrars()
{
    SetClassRegistrar(GameObject::kClassID, &RegisterGameObjectCallbacks);
    SetClassRegistrar(Component::kClassID, &RegisterComponentCallbacks);
    SetClassRegistrar(Transform::kClassID, &RegisterTransformCallbacks);
    SetClassRegistrar(RectTransform::kClassID, &RegisterRectTransformCallbacks);
}
