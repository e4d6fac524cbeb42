/*
 * Builds the run-time type information of the engine classes and creates objects from it.
 * RegisterClassCallbacks first collects each class's functions in a table indexed by class ID;
 * InitializeClassRegistry then runs the register functions, which add records and names through
 * RegisterClass, and derives the matrix of base relations from the finished records. Lookups,
 * derived-class searches and object creation therefore need that step to have run. The init,
 * post-init and clean-up callbacks come from the same table, which is emptied after the clean-up
 * pass, while the records stay until ClearClassRegistry.
 */
#include "Runtime/Core/Objects/ClassRegistry.h"

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Strings/CStringLess.h"

#include <cstdio>
#include <cstring>
#include <map>

ClassDerivationMatrix gClassDerivationMatrix;

namespace
{
struct ClassCallbacks
{
    ClassRegisterFunction registerFunction;
    ClassCallback initCallback;
    ClassCallback postInitCallback;
    ClassCallback cleanupCallback;

    bool IsEmpty() const { return !registerFunction && !initCallback && !postInitCallback && !cleanupCallback; }
};

// Iterated in ascending class ID; names compare byte-wise. The record nodes
// live as long as the process may hold pointers to them (Permanent); the
// name map is the object model's (BaseObject).
std::map<int, ClassRecord, std::less<int>, LabelledStringAllocator<std::pair<const int, ClassRecord>, kMemPermanent>>
    gClassRecords;
// The keys are the callers' pointers, not copies, so a registered name must outlive its entry.
std::map<const char*, int, CStringLess, LabelledStringAllocator<std::pair<const char* const, int>, kMemBaseObject>>
    gClassNames;
// The index is the class ID; IDs nobody registered leave empty entries, which the loops skip.
std::vector<ClassCallbacks> gClassCallbacks;

void ClearClassRegistry(void*)
{
    gClassRecords.clear();
    gClassNames.clear();
    gClassDerivationMatrix.reset();
}

StartupCleanupRegistration gClassRegistryRegistration(nullptr, &ClearClassRegistry);

// A class counts as reached from itself, and a null record reaches nothing.
bool IsReachedFromBase(const ClassRecord* record, int baseClassID)
{
    for (; record != nullptr; record = record->base)
    {
        if (record->classID == baseClassID)
            return true;
    }
    return false;
}

template<class Member>
void RunCallbacks(Member member)
{
    for (const ClassCallbacks& callbacks : gClassCallbacks)
    {
        if (callbacks.*member)
            (callbacks.*member)();
    }
}
} // namespace

void RegisterClassCallbacks(int classID, ClassRegisterFunction registerFunction, ClassCallback initCallback,
                            ClassCallback postInitCallback, ClassCallback cleanupCallback)
{
    // Registering ID 142 first grows the table to 143 entries; a lower ID then finds its place
    // already there.
    if (gClassCallbacks.size() < size_t(classID) + 1)
        gClassCallbacks.resize(size_t(classID) + 1, ClassCallbacks{});
    ClassCallbacks& entry = gClassCallbacks[size_t(classID)];
    if (!entry.IsEmpty())
    {
        char message[128];
        snprintf(message, sizeof(message), "ClassID: %d is already registered. ClassID's have to be unique", classID);
        ReportMessage(message, 0, "", 0, kLogModeInternalError | kLogModeFatal | kLogModeError);
    }
    entry = ClassCallbacks{registerFunction, initCallback, postInitCallback, cleanupCallback};
}

void RegisterClass(int classID, int baseClassID, const char* name, int instanceSize, ObjectFactory factory,
                   bool isAbstract)
{
    // A base's register function may run twice, once for a derived class and once in its own turn,
    // so a repeat must be harmless.
    if (gClassRecords.count(classID) != 0)
        return;
    // An unregistered base gives a null pointer here and cuts the chain short. Map nodes do not
    // move, so the base pointers survive later insertions.
    gClassRecords[classID] =
        ClassRecord{FindClassRecord(baseClassID), factory, classID, name, instanceSize, isAbstract};
    gClassNames[name] = classID;
}

void RegisterBaseClassIfNeeded(int baseClassID)
{
    if (FindClassRecord(baseClassID) != nullptr)
        return;
    // As size_t, -1 becomes a huge value and fails the bounds test. A register function may bring
    // in its own base in turn: Mesh leads to NamedObject, EditorExtension and Object.
    if (size_t(baseClassID) < gClassCallbacks.size() && gClassCallbacks[size_t(baseClassID)].registerFunction)
        gClassCallbacks[size_t(baseClassID)].registerFunction();
    else if (baseClassID == Object::kClassID)
        RegisterObjectClass<Object>();
}

void InitializeClassRegistry()
{
    for (size_t i = 0; i < gClassCallbacks.size(); ++i)
    {
        if (gClassCallbacks[i].registerFunction)
            gClassCallbacks[i].registerFunction();
    }
    // Filled only after all records exist, since a base can have a higher ID than its derived
    // class.
    gClassDerivationMatrix.reset();
    for (const auto& [classID, record] : gClassRecords)
    {
        for (const auto& [baseClassID, baseRecord] : gClassRecords)
        {
            // One row per class, one column per base: with the whole list registered, row 224
            // (RectTransform) has columns 224, 4, 2, 18 and 0 set.
            if (IsReachedFromBase(&record, baseClassID))
                gClassDerivationMatrix.set(size_t(classID) * kClassCount + size_t(baseClassID));
        }
    }
}

void RunClassInitCallbacks()
{
    RunCallbacks(&ClassCallbacks::initCallback);
}

void RunClassPostInitCallbacks()
{
    RunCallbacks(&ClassCallbacks::postInitCallback);
}

void RunClassCleanupCallbacks()
{
    RunCallbacks(&ClassCallbacks::cleanupCallback);
    gClassCallbacks.clear();
    gClassCallbacks.shrink_to_fit();
}

const ClassRecord* FindClassRecord(int classID)
{
    auto it = gClassRecords.find(classID);
    return it == gClassRecords.end() ? nullptr : &it->second;
}

const char* ClassIDToName(int classID)
{
    const ClassRecord* record = FindClassRecord(classID);
    return record ? record->name : "";
}

int ClassNameToID(const char* name)
{
    auto it = gClassNames.find(name);
    return it == gClassNames.end() ? -1 : it->second;
}

const char* GetObjectClassName(const Object& object)
{
    return ClassIDToName(object.GetRegisteredClassID());
}

int GetBaseClassID(int classID)
{
    const ClassRecord* record = FindClassRecord(classID);
    // 0 is also Object's ID, so it does not tell an unknown class from Object or a direct child of
    // it.
    return record && record->base ? record->base->classID : 0;
}

void FindAllDerivedClasses(int baseClassID, std::vector<int>& result, bool onlyNonAbstract)
{
    for (const auto& [classID, record] : gClassRecords)
    {
        // Matches are appended in ascending ID, and what the vector already held stays.
        if (IsDerivedFrom(classID, baseClassID) && !(onlyNonAbstract && record.isAbstract))
            result.push_back(classID);
    }
}

Object* CreateObjectOfClass(int classID, InstanceID instanceID, MemoryLabel label, int mode)
{
    const ClassRecord* record = FindClassRecord(classID);
    // Classes registered from their table entry alone have no factory and end here.
    if (record == nullptr || record->factory == nullptr)
        return nullptr;
    Object* object = record->factory(label, mode);
    if (object == nullptr)
        return nullptr;
    // A non-zero ID is taken as given, and in modes other than the two below the object is not
    // entered in the ID map here. Zero asks for a new ID.
    if (instanceID != 0)
    {
        object->SetInstanceID(instanceID);
        object->WriteClassIDToFlags();
        if (mode == kCreateObjectDefault)
            Object::RegisterWithInstanceIDLocked(object);
        else if (mode == kCreateObjectDefaultNoLock)
            Object::InsertInIDMap(object);
    }
    else if (mode == kCreateObjectDefaultNoLock)
    {
        object->SetInstanceID(TakeNextRuntimeInstanceID());
        Object::RegisterWithInstanceID(object);
    }
    else
        Object::AllocateAndAssignInstanceID(object);
    return object;
}
