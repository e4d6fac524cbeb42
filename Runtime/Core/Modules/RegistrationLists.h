#pragma once

struct ModuleCallbacks;

// The generated registration lists: the eight optional modules and the engine
// classes of this build, each walked in a fixed order.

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

// Subsystems above the core install their registrars before the lists run;
// a module without a registrar is not part of the program.
void SetModuleRegistrar(OptionalModule module, ModuleRegistrar registrar);
// Replaces the registrar of a class of the class table (by default the class
// is registered from the table without a factory).
void SetClassRegistrar(int classID, ClassRegistrar registrar);

void RegisterAllModules(ModuleCallbacks& callbacks);
// Fills the class callback table for InitializeClassRegistry.
void RegisterAllClasses();

// The class registration list, in registration order.
extern const char* const kClassRegistrationOrder[];
extern const int kClassRegistrationCount;
