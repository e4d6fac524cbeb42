/*
 * Stores the installed module and class registrars in two arrays indexed by module and class ID,
 * and walks them in a fixed order whatever the order of installation. A class without an installed
 * registrar falls back to one generated from its table entry. Registrars have to be installed
 * before the walk that should use them, since each walk reads the arrays once.
 */
#include "Runtime/Core/Modules/RegistrationLists.h"

#include "Runtime/Core/Modules/ModuleRegistry.h"

#include <array>
#include <utility>

namespace
{
std::array<ModuleRegistrar, kOptionalModuleCount> gModuleRegistrars;
std::array<ClassRegistrar, kClassCount> gClassRegistrars;

// One instance per table row: a register function takes no arguments, so the row number has to be
// part of its type.
template<size_t Index>
void RegisterClassFromTable()
{
    const ClassTableEntry& entry = kClassTable[Index];
    // RegisterClass links to the base's record, so that record has to exist first.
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
    // The address gives the row, so the entry must be a reference into kClassTable, not a copy;
    // AssetBundle, the second row, yields 1.
    return kTableRegistrars[size_t(&entry - kClassTable)];
}

// Class IDs index gClassRegistrars unchecked, so an ID outside 0 to kClassCount - 1 stops the
// build here.
consteval bool EveryListedIDFitsTheRegistry()
{
    for (const ClassTableEntry& entry : kClassTable)
    {
        if (entry.classID < 0 || entry.classID >= kClassCount)
            return false;
    }
    for (const ClassTableEntry& entry : kUnregisteredClassTable)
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
    // An unregistered class joins only through a registrar installed for it.
    for (const ClassTableEntry& entry : kUnregisteredClassTable)
    {
        if (ClassRegistrar installed = gClassRegistrars[size_t(entry.classID)])
            installed();
    }
}
