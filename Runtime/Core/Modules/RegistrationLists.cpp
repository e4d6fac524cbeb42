#include "Runtime/Core/Modules/RegistrationLists.h"

#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/GameManager.h"

#include <array>
#include <utility>

namespace
{
std::array<ModuleRegistrar, kOptionalModuleCount> gModuleRegistrars;
std::array<ClassRegistrar, kClassCount> gClassRegistrars;

template<class T>
void RegisterCoreClassCallbacks()
{
    RegisterClassCallbacks(T::kClassID, &RegisterObjectClass<T>);
}

// Classes of the core whose code exists; every other listed class is
// registered from its entry until its subsystem installs its registrar.
ClassRegistrar CoreClassRegistrar(int classID)
{
    switch (classID)
    {
    case EditorExtension::kClassID: return &RegisterCoreClassCallbacks<EditorExtension>;
    case GameManager::kClassID: return &RegisterCoreClassCallbacks<GameManager>;
    case GlobalGameManager::kClassID: return &RegisterCoreClassCallbacks<GlobalGameManager>;
    case LevelGameManager::kClassID: return &RegisterCoreClassCallbacks<LevelGameManager>;
    default: return nullptr;
    }
}

template<size_t Index>
void RegisterClassFromTable()
{
    const ClassTableEntry& entry = kClassTable[Index];
    RegisterBaseClassIfNeeded(entry.baseClassID);
    RegisterClass(entry.classID, entry.baseClassID, entry.name, 0, nullptr, entry.isAbstract);
}

template<size_t Index>
void RegisterTableClassCallbacks()
{
    RegisterClassCallbacks(kClassTable[Index].classID, &RegisterClassFromTable<Index>);
}

template<size_t... Indices>
constexpr std::array<ClassRegistrar, sizeof...(Indices)> MakeTableRegistrars(std::index_sequence<Indices...>)
{
    return {&RegisterTableClassCallbacks<Indices>...};
}

const std::array<ClassRegistrar, kClassTableSize> kTableRegistrars =
    MakeTableRegistrars(std::make_index_sequence<kClassTableSize>());

ClassRegistrar RegistrarForClass(const ClassTableEntry& entry)
{
    if (ClassRegistrar installed = gClassRegistrars[size_t(entry.classID)])
        return installed;
    if (ClassRegistrar core = CoreClassRegistrar(entry.classID))
        return core;
    return kTableRegistrars[size_t(&entry - kClassTable)];
}

consteval bool EveryListedIDFitsTheRegistry()
{
    for (const ClassTableEntry& entry : kClassTable)
    {
        if (entry.classID < 0 || entry.classID >= kClassCount)
            return false;
    }
    return true;
}
static_assert(EveryListedIDFitsTheRegistry());
} // namespace

void SetModuleRegistrar(OptionalModule module, ModuleRegistrar registrar)
{
    gModuleRegistrars[module] = registrar;
}

void SetClassRegistrar(int classID, ClassRegistrar registrar)
{
    gClassRegistrars[size_t(classID)] = registrar;
}

void RegisterAllModules(ModuleCallbacks& callbacks)
{
    for (ModuleRegistrar registrar : gModuleRegistrars)
    {
        if (registrar)
            registrar(callbacks);
    }
}

void RegisterAllClasses()
{
    for (const ClassTableEntry& entry : kClassRegistrationList)
        RegistrarForClass(entry)();
}
