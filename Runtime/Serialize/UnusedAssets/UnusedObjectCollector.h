#pragma once

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"

#include <atomic>
#include <cstdint>

class Object;

// One live object of the collector's table: the object, its class ID and
// three bits. The marked bit is set once and never cleared during a run.
struct CollectorEntry
{
    static constexpr uint32_t kClassIDMask = (1u << 29) - 1;
    static constexpr uint32_t kMarkedBit = 1u << 29;
    static constexpr uint32_t kPersistentBit = 1u << 30;
    static constexpr uint32_t kKeepBit = 1u << 31;

    Object* object;
    uint32_t bits;

    int GetClassID() const { return int(bits & kClassIDMask); }
    bool IsMarked() const { return (bits & kMarkedBit) != 0; }
    bool IsPersistent() const { return (bits & kPersistentBit) != 0; }
    bool IsKept() const { return (bits & kKeepBit) != 0; }
};

typedef dynamic_array<uint32_t> CollectorIndexStack;

// Everything one marking run works on: the table of live objects, the roots
// still to traverse, and the instance-ID-to-index map of the entries that were
// not roots when it was filled.
class GarbageCollectorState
{
public:
    explicit GarbageCollectorState(bool traceScripts);
    GarbageCollectorState(const GarbageCollectorState&) = delete;
    GarbageCollectorState& operator=(const GarbageCollectorState&) = delete;

    dynamic_array<CollectorEntry>& GetObjects() { return m_Objects; }
    const dynamic_array<CollectorEntry>& GetObjects() const { return m_Objects; }
    CollectorIndexStack& GetRootStack() { return m_RootStack; }
    std::atomic<int>& GetRootCounter() { return m_RootCounter; }
    DenseHashMap<InstanceID, uint32_t>& GetIndexMap() { return m_IndexOf; }
    bool TracesScripts() const { return m_TraceScripts; }
    // The number of live objects when the table was filled.
    int GetLiveObjectCountAtStart() const { return m_LiveObjectCountAtStart; }
    void SetLiveObjectCountAtStart(int count) { m_LiveObjectCountAtStart = count; }

private:
    dynamic_array<CollectorEntry> m_Objects;
    CollectorIndexStack m_RootStack;
    std::atomic<int> m_RootCounter{0};
    DenseHashMap<InstanceID, uint32_t> m_IndexOf;
    int m_LiveObjectCountAtStart = 0;
    bool m_TraceScripts;
};

// Classes whose objects are marked but whose references are never followed:
// they hold nothing that could keep an unloadable object alive.
bool IsNeverTraversedClass(int classID);

// Marks the entry of an instance ID and, unless its class is never
// traversed, pushes its index on the stack. ID 0, IDs outside the map and
// entries already marked are left alone.
void MarkInstanceID(GarbageCollectorState& state, InstanceID instanceID, CollectorIndexStack& stack);
// The same on the root stack.
void MarkInstanceIDAsRoot(InstanceID instanceID, GarbageCollectorState& state);

// The phases of a marking run, in order. FindLiveObjects fills the table from
// the instance-ID map and marks the component roots and the objects kept by
// hide flag 32; scene game objects, scene transforms and asset bundles are not
// entered. CreateObjectMapping maps the unmarked entries' IDs to their
// indices. MarkObjects adds the managers of the manager context as roots and
// follows references (and, when asked, the script runtime's object graph)
// until nothing is left to visit.
void FindLiveObjects(GarbageCollectorState& state);
void CreateObjectMapping(GarbageCollectorState& state);
void MarkObjects(GarbageCollectorState& state);

// The whole marking phase; afterwards every unmarked entry is unused.
void MarkUnusedObjects(GarbageCollectorState& state);

// The reference visitor of the traversal: marks every instance ID it is shown
// and leaves the reference as it is.
class GenericSlowGarbageCollector : public GenerateIDFunctor
{
public:
    struct Collector;

    explicit GenericSlowGarbageCollector(Collector& collector) : m_Collector(collector) {}
    InstanceID GenerateInstanceID(InstanceID instanceID, uint32_t metaFlags) override;
    // Marks an instance ID onto the traversal's work stack.
    void MarkInstanceID(InstanceID instanceID);
    // Visits the references of one table entry.
    void Traverse(uint32_t index);

private:
    Collector& m_Collector;
};

// A material's own part of the traversal (its shader and the textures of its
// saved properties), which the shader library installs; while none is
// installed a material's references are followed through its serialization.
typedef void (*MaterialDependencyWalk)(Object& material, GenericSlowGarbageCollector& collector);
void SetMaterialDependencyWalk(MaterialDependencyWalk walk);
