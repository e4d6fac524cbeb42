/*
 * Finds out which loaded objects are still in use by marking entries in a flat table. The table is
 * filled first, with its roots marked on the spot; the other entries are then indexed by instance
 * ID, and references are followed outward from the roots. Serialization, the special cases in
 * Traverse and the script runtime all report plain instance IDs to one marking function, which
 * queues an entry the first time it is reached. Stacks and map hold table indices, so the table
 * must not change once it has been filled.
 */
#include "Runtime/Serialize/UnusedAssets/UnusedObjectCollector.h"

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Scripting/ScriptingBridge.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>

namespace
{
// The map reserves these two keys for its own bookkeeping, so neither may be inserted as an
// instance ID.
constexpr InstanceID kEmptyKey = -1;
constexpr InstanceID kDeletedKey = -2;

constexpr int kNeverTraversedClassIDs[] = {
    ClassID::Texture,        ClassID::Texture2D,    ClassID::Mesh,      ClassID::TagManager,  ClassID::RenderTexture,
    ClassID::Cubemap,        ClassID::MoxtarScript, ClassID::Texture3D, ClassID::AssetBundle, ClassID::ResourceManager,
    ClassID::NetworkManager, ClassID::PreloadData,  AbsentClassID(158), AbsentClassID(171)};

MaterialDependencyWalk s_MaterialDependencyWalk = nullptr;

// Takes a snapshot: a change to an object's persistence or hide flags later in the run is not seen
// by the marking.
CollectorEntry MakeEntry(Object& object)
{
    // The mask keeps the class ID within the low 29 bits, so it cannot spill into the flags and
    // the entry starts unmarked.
    uint32_t bits = uint32_t(object.GetClassID()) & CollectorEntry::kClassIDMask;
    if (object.IsPersistent())
        bits |= CollectorEntry::kPersistentBit;
    if (object.GetHideFlags() & kHideFlagsDontUnloadUnusedAsset)
        bits |= CollectorEntry::kKeepBit;
    return CollectorEntry{&object, bits};
}

void MarkEntryAsRoot(GarbageCollectorState& state, uint32_t index)
{
    CollectorEntry& entry = state.GetObjects()[index];
    entry.bits |= CollectorEntry::kMarkedBit;
    if (!IsNeverTraversedClass(entry.GetClassID()))
        state.GetRootStack().push_back(index);
}

// Scene game objects, scene transforms and asset bundles are neither
// unloaded nor traversed here.
bool IsLeftOutOfTable(const CollectorEntry& entry)
{
    // A persistent game object or transform stays in the table and is unloaded like any asset when
    // nothing marks it. Those left out never get a map entry either, so a reference to one is
    // simply ignored.
    const int classID = entry.GetClassID();
    if (classID == ClassID::AssetBundle)
        return true;
    return !entry.IsPersistent() && (classID == GameObject::kClassID || classID == Transform::kClassID);
}

// A scene component keeps what it references alive; a script behaviour
// without a game object does not.
bool IsComponentRoot(const CollectorEntry& entry)
{
    // A persistent component is not a root; it has to be reached from something else to stay
    // loaded.
    const int classID = entry.GetClassID();
    if (entry.IsPersistent() || !IsDerivedFrom(classID, Component::kClassID))
        return false;
    if (classID == ClassID::MoxtarBehaviour)
        return static_cast<Component*>(entry.object)->GetGameObjectPtr() != nullptr;
    return true;
}
} // namespace

// The traversal's own record: its work stack and the remapper through which
// every reference a class transfers reaches the visitor.
struct GenericSlowGarbageCollector::Collector
{
    explicit Collector(GarbageCollectorState& marking)
        : state(marking), workStack(kMemDynamicArray), functor(*this),
          remapper(kSerializeReferenceWalk | kSerializeLayoutProbe, false)
    {
        // The remapper is handed a pointer to a member of this object, so a Collector must stay
        // where it was built and must not be copied.
        remapper.SetGenerateIDFunctor(&functor);
    }

    // The leading :: is needed: without it the name would resolve to the one-argument member of
    // the enclosing GenericSlowGarbageCollector.
    void Mark(InstanceID instanceID) { ::MarkInstanceID(state, instanceID, workStack); }
    void DrainWorkStack();
    void Run();
    void BeginScriptWalk();
    void EndScriptWalk();

    GarbageCollectorState& state;
    CollectorIndexStack workStack;
    int processedRoots = 0;
    GenericSlowGarbageCollector functor;
    PPtrRemapper remapper;
    // Null while no script walk is open, which includes a run that traces scripts but found no
    // class to walk with.
    ScriptLivenessState* liveness = nullptr;
};

GarbageCollectorState::GarbageCollectorState(bool traceScripts)
    : m_Objects(kMemTempAlloc), m_RootStack(kMemDynamicArray), m_IndexOf(0, kMemTempAlloc), m_TraceScripts(traceScripts)
{
    // Both keys have to be in place before CreateObjectMapping inserts the first entry.
    m_IndexOf.SetEmptyKey(kEmptyKey);
    m_IndexOf.SetDeletedKey(kDeletedKey);
}

bool IsNeverTraversedClass(int classID)
{
    return std::find(std::begin(kNeverTraversedClassIDs), std::end(kNeverTraversedClassIDs), classID) !=
           std::end(kNeverTraversedClassIDs);
}

void MarkInstanceID(GarbageCollectorState& state, InstanceID instanceID, CollectorIndexStack& stack)
{
    if (instanceID == 0)
        return;
    auto found = state.GetIndexMap().Find(instanceID);
    if (found == state.GetIndexMap().end())
        return;
    CollectorEntry& entry = state.GetObjects()[found->second];
    if (entry.IsMarked())
        return;
    // Setting the bit before pushing is what ends cycles: if A and B refer to each other, A's
    // visit pushes B, and B's visit finds A already marked or absent from the map and stops.
    entry.bits |= CollectorEntry::kMarkedBit;
    if (!IsNeverTraversedClass(entry.GetClassID()))
        stack.push_back(found->second);
}

void MarkInstanceIDAsRoot(InstanceID instanceID, GarbageCollectorState& state)
{
    MarkInstanceID(state, instanceID, state.GetRootStack());
}

void FindLiveObjects(GarbageCollectorState& state)
{
    dynamic_array<CollectorEntry>& objects = state.GetObjects();
    // Only the table is emptied here, not the root stack or the map, so each run needs a fresh
    // state.
    objects.clear();
    // This is the size of the instance-ID map, not of the table, because UnloadUnusedAssets
    // compares it with the map's size after marking to notice objects loaded meanwhile.
    state.SetLiveObjectCountAtStart(gInstanceIDToObject != nullptr ? int(gInstanceIDToObject->Size()) : 0);
    if (gInstanceIDToObject != nullptr)
    {
        objects.reserve(gInstanceIDToObject->Size());
        for (auto& bucket : *gInstanceIDToObject)
        {
            if (bucket.second != nullptr)
                objects.push_back(MakeEntry(*bucket.second));
        }
    }

    size_t index = 0;
    // Slots below index are final, which is why a root's index can be pushed while the table is
    // still shrinking. With [A, B, C] and A left out, C moves to slot 0 and is tested there, then
    // B in slot 1.
    while (index < objects.size())
    {
        if (IsLeftOutOfTable(objects[index]))
        {
            // The last entry takes the removed one's place and is examined next.
            objects[index] = objects.back();
            objects.pop_back();
            continue;
        }
        if (IsComponentRoot(objects[index]) || objects[index].IsKept())
            MarkEntryAsRoot(state, uint32_t(index));
        ++index;
    }
}

void CreateObjectMapping(GarbageCollectorState& state)
{
    const dynamic_array<CollectorEntry>& objects = state.GetObjects();
    DenseHashMap<InstanceID, uint32_t>& map = state.GetIndexMap();
    map.ResizeDelta(0, objects.size() * 2);
    for (size_t i = 0; i < objects.size(); ++i)
    {
        // Roots need no entry: a lookup that misses ends MarkInstanceID just as finding a marked
        // entry would.
        if (!objects[i].IsMarked())
            map.Insert(objects[i].object->GetInstanceID(), uint32_t(i));
    }
}

void MarkObjects(GarbageCollectorState& state)
{
    // Managers are looked up through the map, so CreateObjectMapping must have run. One that is
    // already a root is not pushed a second time.
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        if (Object* manager = GetManagerPtrFromContext(slot))
            MarkInstanceIDAsRoot(manager->GetInstanceID(), state);
    }
    // Set only after the last root is pushed, because Run uses the counter as an index into the
    // root stack. From here on new finds go to the work stack instead.
    state.GetRootCounter().store(int(state.GetRootStack().size()));
    GenericSlowGarbageCollector::Collector collector(state);
    collector.Run();
}

void MarkUnusedObjects(GarbageCollectorState& state)
{
    FindLiveObjects(state);
    CreateObjectMapping(state);
    MarkObjects(state);
}

void GenericSlowGarbageCollector::Collector::DrainWorkStack()
{
    while (!workStack.empty())
    {
        // The index is taken off before the visit because Traverse pushes onto this same stack.
        // Using a stack instead of recursion means a long chain of references does not deepen the
        // call stack.
        const uint32_t index = workStack.back();
        workStack.pop_back();
        functor.Traverse(index);
    }
}

void GenericSlowGarbageCollector::Collector::Run()
{
    if (state.TracesScripts())
        BeginScriptWalk();
    CollectorIndexStack& roots = state.GetRootStack();
    int next;
    // Takes roots from the end down: a counter of 3 yields indices 2, 1 and 0, then -1, which ends
    // the loop. Roots are read in place, never popped.
    while ((next = state.GetRootCounter().fetch_sub(1) - 1) >= 0)
    {
        functor.Traverse(roots[size_t(next)]);
        ++processedRoots;
        DrainWorkStack();
    }
    // Matters when there are no roots at all: whatever the script statics reported is then still
    // waiting on the stack.
    DrainWorkStack();
    // The walk may close only after the last drain, since visiting a behaviour still uses the
    // liveness state.
    if (state.TracesScripts())
        EndScriptWalk();
}

// Script objects reachable from the script world's statics keep their engine
// objects alive. Without a script class bound to Object there are no engine
// objects on the script side to find.
void GenericSlowGarbageCollector::Collector::BeginScriptWalk()
{
    ScriptingBridge& bridge = GetScriptingBridge();
    ScriptingClassPtr objectClass = bridge.ScriptClassForClassID(ClassID::Object);
    if (objectClass == nullptr)
        return;
    // The callback captures nothing and gets the collector through userData. It only marks and
    // pushes; the objects it reports are visited later by DrainWorkStack.
    auto report = [](ScriptingObjectPtr* objects, int count, void* userData) {
        auto* self = static_cast<Collector*>(userData);
        for (int i = 0; i < count; ++i)
            self->Mark(GetScriptingBridge().ScriptObjectInstanceID(objects[i]));
    };
    liveness = bridge.ScriptLivenessBegin(objectClass, int(state.GetObjects().size()), report, this, nullptr, nullptr);
    bridge.ScriptLivenessFromStatics(liveness);
}

void GenericSlowGarbageCollector::Collector::EndScriptWalk()
{
    if (liveness != nullptr)
        GetScriptingBridge().ScriptLivenessEnd(liveness);
    liveness = nullptr;
}

void SetMaterialDependencyWalk(MaterialDependencyWalk walk)
{
    s_MaterialDependencyWalk = walk;
}

// The returned ID stands as the reference's value, so handing back the same one turns a remapping
// pass into a read-only walk.
InstanceID GenericSlowGarbageCollector::GenerateInstanceID(InstanceID instanceID, uint32_t /*metaFlags*/)
{
    m_Collector.Mark(instanceID);
    return instanceID;
}

void GenericSlowGarbageCollector::MarkInstanceID(InstanceID instanceID)
{
    m_Collector.Mark(instanceID);
}

// A case that returns has reported all it wants followed; one that breaks falls through to the
// general walk by serialization at the end. The table does not grow during traversal, so the entry
// reference stays valid while marks are added.
void GenericSlowGarbageCollector::Traverse(uint32_t index)
{
    const CollectorEntry& entry = m_Collector.state.GetObjects()[index];
    Object& object = *entry.object;
    switch (entry.GetClassID())
    {
    case GameObject::kClassID:
    {
        if (!entry.IsPersistent())
            return;
        const GameObject& gameObject = static_cast<const GameObject&>(object);
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            if (Component* component = gameObject.GetComponentAtIndex(i))
                m_Collector.Mark(component->GetInstanceID());
        }
        return;
    }
    // Links are followed both up and down, so reaching one transform of a persistent hierarchy
    // keeps all of it: a child marks its parent, the parent marks its other children, and each
    // marks its game object, whose own case marks the components.
    case Transform::kClassID:
    {
        const Transform& transform = static_cast<const Transform&>(object);
        if (entry.IsPersistent() && transform.GetGameObjectPtr() != nullptr)
            m_Collector.Mark(transform.GetGameObjectPtr()->GetInstanceID());
        for (int i = 0; i < transform.GetChildCount(); ++i)
        {
            if (Transform* child = transform.GetChild(i))
                m_Collector.Mark(child->GetInstanceID());
        }
        if (transform.GetParent() != nullptr)
            m_Collector.Mark(transform.GetParent()->GetInstanceID());
        return;
    }
    case ClassID::Material:
        if (s_MaterialDependencyWalk != nullptr)
        {
            s_MaterialDependencyWalk(object, *this);
            return;
        }
        break;
    case ClassID::MoxtarBehaviour:
        // With script tracing on, the behaviour's script object graph is followed in place of its
        // serialized fields.
        if (m_Collector.state.TracesScripts())
        {
            const Component& behaviour = static_cast<const Component&>(object);
            // Leads to the game object case, so a behaviour reached on its own keeps its sibling
            // components too.
            if (entry.IsPersistent() && behaviour.GetGameObjectPtr() != nullptr)
                m_Collector.Mark(behaviour.GetGameObjectPtr()->GetInstanceID());
            ScriptingBridge& bridge = GetScriptingBridge();
            m_Collector.Mark(bridge.BehaviourScriptInstanceID(&object));
            // Without a script class of Object no walk was begun: no script
            // object can stand for an engine object.
            if (m_Collector.liveness != nullptr)
                bridge.ScriptLivenessFromBehaviour(&object, m_Collector.liveness);
            return;
        }
        break;
    default: break;
    }
    object.VirtualSerialize(m_Collector.remapper);
}
