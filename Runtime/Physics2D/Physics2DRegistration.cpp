/*
 * Connects the 2D physics classes, module and script bindings to the engine's registries.
 * RegisterPhysics2D hands over one registrar for each class and one for the module. The class
 * registrars supply set-up and clean-up callbacks, while the module registrar adds the functions
 * that create and destroy the Physics2DManager.
 */
#include "Runtime/Physics2D/Physics2DRegistration.h"

#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DBindings.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"

namespace
{
void RegisterPhysics2DSettingsCallbacks()
{
    RegisterClassCallbacks(Physics2DSettings::kClassID, &RegisterObjectClass<Physics2DSettings>,
                           &Physics2DSettings::InitializeClass, nullptr, &Physics2DSettings::CleanupClass);
}

void RegisterCollider2DCallbacks()
{
    RegisterClassCallbacks(Collider2D::kClassID, &RegisterObjectClass<Collider2D>, &Collider2D::InitializeClass);
}

void CreatePhysics2DModule()
{
    // An existing module is kept, so running this again neither replaces nor leaks it.
    if (GetPhysics2DManager() == nullptr)
        SetPhysics2DManager(NewWithLabel<Physics2DManager>(kMemPhysics2D));
}

void NothingToDo() {}

void DestroyPhysics2DModule()
{
    // The pointer is fetched before the registration is cleared, since GetPhysics2DModule reads
    // that registration. Clearing it before the delete means nobody can look up a half-destroyed
    // module. The memory label must match the one used to create it.
    Physics2DManager* module = GetPhysics2DModule();
    SetPhysics2DManager(nullptr);
    DeleteWithLabel(module, kMemPhysics2D);
}

void RegisterPhysics2DModule(ModuleCallbacks& callbacks)
{
    callbacks.lists[ModuleCallbacks::kInitialize].Register(&CreatePhysics2DModule);
    callbacks.lists[ModuleCallbacks::kUnused].Register(&NothingToDo);
    callbacks.lists[ModuleCallbacks::kCleanup].Register(&DestroyPhysics2DModule);
}
} // namespace

void RegisterPhysics2D()
{
    SetClassRegistrar(Physics2DSettings::kClassID, &RegisterPhysics2DSettingsCallbacks);
    SetClassRegistrar(Collider2D::kClassID, &RegisterCollider2DCallbacks);
    SetModuleRegistrar(kModulePhysics2D, &RegisterPhysics2DModule);
    RegisterPhysics2DBindings();
}
