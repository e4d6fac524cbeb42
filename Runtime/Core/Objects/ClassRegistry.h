#pragma once

#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Core/Objects/Object.h"

#include <bitset>
#include <new>
#include <vector>

// Class IDs are small integers below kClassCount.
constexpr int kClassCount = 321;

typedef Object* (*ObjectFactory)(MemoryLabel label, int creationMode);
typedef void (*ClassRegisterFunction)();
typedef void (*ClassCallback)();

// One record per registered class; records never move before shutdown.
struct ClassRecord
{
    const ClassRecord* base;
    ObjectFactory factory;
    int classID;
    const char* name;
    int instanceSize;
    bool isAbstract;
};

// Stores the class's register function and its initialise, post-initialise
// and clean-up callbacks (each may be null); InitializeClassRegistry calls the
// register functions.
void RegisterClassCallbacks(int classID, ClassRegisterFunction registerFunction, ClassCallback initCallback = nullptr,
                            ClassCallback postInitCallback = nullptr, ClassCallback cleanupCallback = nullptr);
// Called by a register function; the first registration of an ID stays.
void RegisterClass(int classID, int baseClassID, const char* name, int instanceSize, ObjectFactory factory,
                   bool isAbstract);
// Register functions call this first so that the base record exists.
void RegisterBaseClassIfNeeded(int baseClassID);

// Runs every register function and builds the derivation matrix. Running it
// again after more classes were added keeps the earlier records.
void InitializeClassRegistry();
void RunClassInitCallbacks();
void RunClassPostInitCallbacks();
// Runs the clean-up callbacks, then forgets the callback table.
void RunClassCleanupCallbacks();

const ClassRecord* FindClassRecord(int classID);
// "" when not registered.
const char* ClassIDToName(int classID);
// -1 when no class has that name.
int ClassNameToID(const char* name);
const char* GetObjectClassName(const Object& object);
// 0 when the class has no base or is not registered.
int GetBaseClassID(int classID);
void FindAllDerivedClasses(int baseClassID, std::vector<int>& result, bool onlyNonAbstract);

// Null when the class is unknown, has no factory or its factory gives null.
// instanceID 0 assigns a new run-time ID; mode is an ObjectCreationMode.
Object* CreateObjectOfClass(int classID, InstanceID instanceID, MemoryLabel label, int mode);

// Bit (derived * kClassCount + base) is set when derived is base or derives from it.
typedef std::bitset<kClassCount * kClassCount> ClassDerivationMatrix;
extern ClassDerivationMatrix gClassDerivationMatrix;

// IDs outside 0..kClassCount-1 (read from a damaged file, say) derive from nothing.
inline bool IsDerivedFrom(int classID, int baseClassID)
{
    if (unsigned(classID) >= unsigned(kClassCount) || unsigned(baseClassID) >= unsigned(kClassCount))
        return false;
    return gClassDerivationMatrix[size_t(classID) * kClassCount + size_t(baseClassID)];
}

// The factory and register function of an object class T, which declares
// kClassID, kBaseClassID (ClassID::None for the root), kClassName and
// kIsAbstract.
template<class T>
Object* ProduceObject(MemoryLabel label, int /*creationMode*/)
{
    return new (AllocateObjectStorage(sizeof(T), label)) T(label);
}

template<class T>
void RegisterObjectClass()
{
    RegisterBaseClassIfNeeded(T::kBaseClassID);
    ObjectFactory factory = nullptr;
    if constexpr (!T::kIsAbstract)
        factory = &ProduceObject<T>;
    RegisterClass(T::kClassID, T::kBaseClassID, T::kClassName, int(sizeof(T)), factory, T::kIsAbstract);
}
