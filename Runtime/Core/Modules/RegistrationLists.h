#pragma once

#include "Runtime/Core/Objects/ClassList.h"
#include "Runtime/Core/Objects/ClassRegistry.h"

#include <span>

struct ModuleCallbacks;

// The registration lists of the optional modules and of the engine classes,
// each walked in a fixed order. Each subsystem's Register<Subsystem>() fills
// in its part before the lists run.

// A module registrar appends its unused, initialise and clean-up functions.
typedef void (*ModuleRegistrar)(ModuleCallbacks& callbacks);
// A class registrar hands its class's register function and callbacks to RegisterClassCallbacks.
typedef void (*ClassRegistrar)();

enum OptionalModule
{
    kModuleAnimation = 0,
    kModuleAudio,
    kModuleParticles,
    kModulePhysics,
    kModulePhysics2D,
    kModuleTextRendering,
    kModuleUICanvas,
    kModuleIMGUI,
    kOptionalModuleCount
};

// The class registration list: every class of the class list after Object,
// in list order.
inline constexpr std::span<const ClassTableEntry> kClassRegistrationList = std::span(kClassTable).subspan<1>();

// A module without a registrar is not part of the program.
void SetModuleRegistrar(OptionalModule module, ModuleRegistrar registrar);
// A class without a registrar is registered from its list entry, without a
// factory, so that type tests answer for it; a class of the unregistered list
// is registered only when it has one.
void SetClassRegistrar(int classID, ClassRegistrar registrar);

// The registrar of a class whose code is in the program and that has no
// class callbacks: its factory and size.
template<class T>
void RegisterObjectClassCallbacks()
{
    RegisterClassCallbacks(T::kClassID, &RegisterObjectClass<T>);
}

template<class... Classes>
void SetObjectClassRegistrars()
{
    (SetClassRegistrar(Classes::kClassID, &RegisterObjectClassCallbacks<Classes>), ...);
}

void RegisterAllModules(ModuleCallbacks& callbacks);
// Fills the class callback table for InitializeClassRegistry.
void RegisterAllClasses();
