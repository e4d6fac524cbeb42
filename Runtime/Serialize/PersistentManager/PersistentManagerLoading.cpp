// The loading half of the persistent manager: objects are produced from their
// files, read into the pending map (on the main thread or on the loader
// thread) and handed to the instance-ID map and the awake queue from there.

#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

#include "Runtime/Core/Containers/LoadedInstanceIDQueue.h"
#include "Runtime/Core/GameObject/AwakeAfterLoadQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scripting/ScriptingBridge.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"

#include <algorithm>

namespace
{
constexpr int kObjectLoadMode = 1;
constexpr int kPreallocatedRangeMode = 1;
// Starting capacity only; the list of IDs grows past it when more objects are pending.
constexpr size_t kRemainingIDsReserve = 100;

void ReportError(const char* message, InstanceID instanceID = 0)
{
    ReportMessage(message, 0, "", 0, kLogModeError, instanceID);
}

// Counts one object and publishes the fraction. With m_Total 4 and m_Weight 0.5, the third call
// writes 3 x 0.5 / 4 = 0.375. The clamp keeps the result from passing m_Weight when there are more
// steps than m_Total announced.
void StepProgress(LoadProgress& progress)
{
    progress.m_Done = std::min(progress.m_Done + 1.0f, progress.m_Total);
    if (progress.m_Progress != nullptr)
        *progress.m_Progress = progress.m_Total == 0.0f ? 1.0f : progress.m_Done * progress.m_Weight / progress.m_Total;
}

void CallProgressCallbacks(const LoadProgress& progress, Object* object)
{
    for (const LoadProgress::CallbackEntry& callback : progress.m_Callbacks)
        callback.m_Function(object, callback.m_UserData);
}

// Marks the file whose objects are being read: references read from it are
// resolved relative to it, and LoadObject refuses to start a second read.
class ActiveFileScope
{
public:
    // m_Active is a reference to the manager's field, so the manager mutex must be held for the
    // life of the scope. The previous index is saved because scopes nest: LoadObjectsOnThread and
    // LoadWholeFile open one around ReadIntoPending, which opens its own.
    ActiveFileScope(int& activeFileIndex, int fileIndex) : m_Active(activeFileIndex), m_Previous(activeFileIndex)
    {
        m_Active = fileIndex;
    }
    ~ActiveFileScope() { m_Active = m_Previous; }
    ActiveFileScope(const ActiveFileScope&) = delete;
    ActiveFileScope& operator=(const ActiveFileScope&) = delete;

private:
    int& m_Active;
    int m_Previous;
};
} // namespace

// Creates the object without reading its data; ReadIntoPending fills it later. Null when the file
// has no such object or its class cannot be created, and then no pending entry is made.
Object* PersistentManager::ProduceObject(SerializedFile& file, int fileIndex, int64_t localID, InstanceID instanceID)
{
    int classID = 0;
    PersistentReference scriptReference;
    MemoryLabel label = kMemBaseObject;
    if (!file.GetObjectInfo(localID, classID, scriptReference, label))
        return nullptr;
    Object* object = CreateObjectOfClass(classID, instanceID, label, kCreateObjectFromLoadingThread);
    if (object == nullptr)
    {
        ReportError(Format("Could not produce class with ID %d", classID).c_str());
        return nullptr;
    }
    // The script instance is created here, before ReadObject runs on the behaviour.
    // GetOrProducePending still holds the pending mutex, which FindPendingObject locks again, so
    // this path relies on a mutex its owner may relock.
    if (scriptReference.m_PathID != 0 && IsDerivedFrom(classID, ClassID::MoxtarBehaviour))
        AttachScript(*object, fileIndex, scriptReference);
    return object;
}

// Only scripts already pending or live are used: loading one here would start
// a read inside the read that produces the behaviour.
void PersistentManager::AttachScript(Object& behaviour, int fileIndex, const PersistentReference& scriptReference)
{
    InstanceID scriptID = 0;
    // Resolved against the file index passed in, not the active file: the behaviour may be
    // produced for a reference from another file, which is then the active one.
    FileReferenceToInstanceIDInFile(fileIndex, scriptReference, scriptID);
    Object* script = FindPendingObject(scriptID);
    if (script == nullptr)
    {
        ObjectMapLock lock;
        script = FindLiveObject(scriptID);
    }
    // An object of any other class under this ID counts as no script.
    if (script != nullptr && !IsDerivedFrom(script->GetClassID(), ClassID::MoxtarScript))
        script = nullptr;

    ScriptingBridge& bridge = GetScriptingBridge();
    // The ID is stored even when the script was not found, so the behaviour still records which
    // script it refers to; the instance is then created with a null class.
    bridge.SetBehaviourScriptInstanceID(&behaviour, scriptID);
    ScriptingClassPtr scriptClass = script != nullptr ? bridge.ScriptClassOfScript(script) : nullptr;
    bridge.CreateScriptInstance(&behaviour, scriptClass, nullptr, script);
}

// Finds or creates the one pending entry of an ID. The result points into the map, so it holds
// only until the next insertion or removal; callers take m_Object from it at once.
PendingObject* PersistentManager::GetOrProducePending(SerializedFile& file, int fileIndex, int64_t localID,
                                                      InstanceID instanceID, bool request)
{
    // Held across the lookup, the creation and the insertion, so that two threads cannot both
    // produce an object for the same ID.
    MutexLock lock(m_PendingMutex);
    PendingObjectMap::iterator it = m_PendingObjects.Find(instanceID);
    if (it != m_PendingObjects.end())
    {
        // The flag only goes from false to true. An object first produced for a reference becomes
        // requested when a load reaches it, and that load fills the same object.
        it->second.m_Requested = it->second.m_Requested || request;
        return &it->second;
    }
    Object* object = ProduceObject(file, fileIndex, localID, instanceID);
    if (object == nullptr)
        return nullptr;
    PendingObject entry;
    entry.m_InstanceID = instanceID;
    entry.m_Object = object;
    entry.m_Requested = request;
    return &m_PendingObjects.Insert(instanceID, entry).first->second;
}

// Publishes a finished read. The entry may be absent because the drain methods remove entries
// whether or not they were read.
void PersistentManager::MarkPendingRead(InstanceID instanceID, const TypeTree* typeTree, bool converted)
{
    MutexLock lock(m_PendingMutex);
    PendingObjectMap::iterator it = m_PendingObjects.Find(instanceID);
    if (it == m_PendingObjects.end())
        return;
    PendingObject& entry = it->second;
    // Runs before m_Read is set and under the pending mutex, so TakeReadPendingObject cannot hand
    // the object to the main thread before this awake is done.
    entry.m_Object->AwakeOnLoadingThread();
    entry.m_TypeTree = typeTree;
    entry.m_Converted = converted;
    entry.m_Read = true;
}

// The entry is looked up again after the read: objects produced for the
// references met while reading may have moved it.
Object* PersistentManager::ReadIntoPending(SerializedFile& file, const ObjectLocation& location, InstanceID instanceID,
                                           bool persistent)
{
    // The entry exists and is marked requested before the read begins. If A refers to B and B back
    // to A, the second reference finds A pending instead of producing another copy.
    PendingObject* entry = GetOrProducePending(file, location.m_FileIndex, location.m_LocalID, instanceID, true);
    if (entry == nullptr)
        return nullptr;
    Object* object = entry->m_Object;
    const TypeTree* typeTree = nullptr;
    bool converted = false;
    {
        // Covers the read only. A caller that needs the file active during MarkPendingRead's awake
        // opens its own scope around this method.
        ActiveFileScope active(m_ActiveFileIndex, location.m_FileIndex);
        file.ReadObject(location.m_LocalID, kObjectLoadMode, persistent, &typeTree, &converted, *object);
    }
    MarkPendingRead(instanceID, typeTree, converted);
    return object;
}

Object* PersistentManager::ReadObjectIntoPending(InstanceID instanceID)
{
    MutexLock lock(m_Mutex);
    {
        MutexLock pendingLock(m_PendingMutex);
        PendingObjectMap::iterator it = m_PendingObjects.Find(instanceID);
        // Tests m_Requested, not m_Read: the object may still be in the middle of its read further
        // up this thread's call stack, and must not be read a second time.
        if (it != m_PendingObjects.end() && it->second.m_Requested)
            return it->second.m_Object;
    }
    ObjectLocation location;
    SerializedFile* file = FindFileHoldingInstance(instanceID, location);
    if (file == nullptr)
        return nullptr;
    return ReadIntoPending(*file, location, instanceID, true);
}

// Tries the pending objects first, then the file. It does not search the live objects.
Object* PersistentManager::LoadObject(InstanceID instanceID)
{
    // Done before taking the manager mutex, which a loading thread holds for a whole batch; an
    // object already read is delivered without waiting for the batch. TakeReadPendingObject
    // releases this lock on both of its paths.
    m_PendingMutex.Lock();
    if (Object* taken = TakeReadPendingObject(instanceID))
        return taken;

    MutexLock lock(m_Mutex);
    // With the manager mutex held, an active file means that this same thread is inside a read.
    if (m_ActiveFileIndex != -1)
    {
        ReportError("Recursive Serialization is not supported. You can't dereference a PPtr while loading. "
                    "(Constructors of C# classes may not load objects either eg. DivozoVOZUdezeza.TextContent should "
                    "be moved to OnEnable. See stacktrace.)");
        return nullptr;
    }
    Object* object = ReadObjectIntoPending(instanceID);
    // Reads the objects this one refers to, then registers and awakes them all, so the object
    // returned is already awoken.
    if (object != nullptr)
        FinishPendingLoads();
    return object;
}

// Moves one fully read object from the map to the registry. An entry that is not read yet stays in
// place and null is returned.
Object* PersistentManager::TakeReadPendingObject(InstanceID instanceID)
{
    PendingObjectMap::iterator it = m_PendingObjects.Find(instanceID);
    if (it == m_PendingObjects.end() || !it->second.m_Read)
    {
        m_PendingMutex.Unlock();
        return nullptr;
    }
    Object* object = it->second.m_Object;
    m_PendingObjects.Erase(instanceID);
    Object::RegisterWithInstanceIDLocked(object);
    // Released before the awake: an awake that loads something takes the manager mutex, which must
    // come before the pending mutex in the lock order.
    m_PendingMutex.Unlock();
    object->AwakeAfterLoad(kDidLoadThreaded);
    return object;
}

// May return an object whose data is not read yet; FindReadPendingObject leaves those out. The map
// keeps ownership in both cases.
Object* PersistentManager::FindPendingObject(InstanceID instanceID)
{
    MutexLock lock(m_PendingMutex);
    PendingObjectMap::iterator it = m_PendingObjects.Find(instanceID);
    return it == m_PendingObjects.end() ? nullptr : it->second.m_Object;
}

Object* PersistentManager::FindReadPendingObject(InstanceID instanceID)
{
    MutexLock lock(m_PendingMutex);
    PendingObjectMap::iterator it = m_PendingObjects.Find(instanceID);
    return it == m_PendingObjects.end() || !it->second.m_Read ? nullptr : it->second.m_Object;
}

Object* PersistentManager::InstanceIDToObjectLocked(InstanceID instanceID)
{
    MutexLock lock(m_Mutex);
    {
        // This scope ends before FindPendingObject, because the pending mutex must not be taken
        // while the object-map lock is held.
        ObjectMapLock objectMapLock;
        if (Object* live = FindLiveObject(instanceID))
            return live;
    }
    if (Object* pending = FindPendingObject(instanceID))
        return pending;
    ObjectLocation location;
    SerializedFile* file = FindFileHoldingInstance(instanceID, location);
    if (file == nullptr)
        return nullptr;
    // Passing false only produces the object. Reading it here would nest one read in another;
    // ReadRemainingPendingObjects picks it up afterwards.
    PendingObject* entry = GetOrProducePending(*file, location.m_FileIndex, location.m_LocalID, instanceID, false);
    return entry == nullptr ? nullptr : entry->m_Object;
}

// Repeats because awaking objects can load or produce others, which land in the map again. It
// returns only once the map is found empty.
void PersistentManager::FinishPendingLoads()
{
    for (;;)
    {
        {
            MutexLock pendingLock(m_PendingMutex);
            if (m_PendingObjects.Empty())
                return;
        }
        ReadRemainingPendingObjects();
        IntegratePendingObjects();
    }
}

// Reads objects that were only produced for references, until none is left. If A was read and
// refers to B, and B to C, the first pass reads B, the second reads C and the third finds nothing.
void PersistentManager::ReadRemainingPendingObjects()
{
    dynamic_array<InstanceID> unrequested(kMemTempAlloc);
    unrequested.reserve(kRemainingIDsReserve);
    for (;;)
    {
        unrequested.clear();
        {
            // The IDs are copied out first because each read may insert new entries, which would
            // invalidate an iteration over the map.
            MutexLock pendingLock(m_PendingMutex);
            for (const PendingObjectMap::Bucket& bucket : m_PendingObjects)
            {
                if (!bucket.second.m_Requested)
                    unrequested.push_back(bucket.first);
            }
        }
        if (unrequested.empty())
            return;
        for (InstanceID instanceID : unrequested)
            ReadObjectIntoPending(instanceID);
    }
}

// The map is emptied first, so anything the awakes produce starts a new round in
// FinishPendingLoads. All objects are registered before the first one awakes, so an awake can find
// the others by ID.
void PersistentManager::IntegratePendingObjects()
{
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    DrainPendingObjects(queue);
    queue.RegisterObjectsLocked();
    queue.AwakeSortedByInstanceID();
}

// Hands every pending object to the queue, read or not, so the reads must be finished beforehand.
// Clearing the map destroys no object; the type tree and conversion flag of each entry are
// dropped.
void PersistentManager::DrainPendingObjects(AwakeAfterLoadQueue& queue)
{
    MutexLock lock(m_PendingMutex);
    queue.Reserve(m_PendingObjects.Size());
    for (const PendingObjectMap::Bucket& bucket : m_PendingObjects)
    {
        if (bucket.second.m_Object != nullptr)
            queue.Add(*bucket.second.m_Object);
    }
    m_PendingObjects.Clear();
}

void PersistentManager::DrainPendingObjectsByID(const InstanceID* instanceIDs, int count, AwakeAfterLoadQueue& queue)
{
    MutexLock lock(m_PendingMutex);
    // A negative count is raised to 0 first; converted directly to size_t it would ask for an
    // enormous reservation.
    queue.Reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
    {
        PendingObjectMap::iterator it = m_PendingObjects.Find(instanceIDs[i]);
        // Covers unknown IDs and repeated ones: the first occurrence erases the entry, so an
        // object is queued once.
        if (it == m_PendingObjects.end())
            continue;
        if (it->second.m_Object != nullptr)
            queue.Add(*it->second.m_Object);
        m_PendingObjects.Erase(instanceIDs[i]);
    }
}

// The entries stay in the map; a later drain still has to collect them.
void PersistentManager::PushPendingInstanceIDs(LoadedInstanceIDQueue& queue)
{
    MutexLock lock(m_PendingMutex);
    for (const PendingObjectMap::Bucket& bucket : m_PendingObjects)
        queue.Push(bucket.first);
}

// Sets the IDs of pending or live objects to 0 in place, so that the loaders skip them. Positions
// are kept: with 12 pending, {10, 12, 14} becomes {10, 0, 14} and still lines up with a parallel
// array of local IDs.
void PersistentManager::ClearKnownInstanceIDs(InstanceID* instanceIDs, int count)
{
    dynamic_array<InstanceID> pending(kMemTempAlloc);
    {
        MutexLock lock(m_PendingMutex);
        pending.reserve(m_PendingObjects.Size());
        for (const PendingObjectMap::Bucket& bucket : m_PendingObjects)
            pending.push_back(bucket.first);
    }
    // Sorted for the binary search below, which works on the copy and needs no lock.
    std::sort(pending.begin(), pending.end());
    for (int i = 0; i < count; ++i)
    {
        if (std::binary_search(pending.begin(), pending.end(), instanceIDs[i]))
            instanceIDs[i] = 0;
    }
    ObjectMapLock objectMapLock;
    ClearInstanceIDsInMap(instanceIDs, count);
}

// The whole sequence holds the manager mutex, so that no other thread opens,
// closes or reads a file between the reads of one batch.
void PersistentManager::LoadObjectsOnThread(const InstanceID* instanceIDs, int count, LoadProgress& progress)
{
    if (count <= 0)
        return;
    // Progress is only stepped here, so m_Total must already include these objects.
    MutexLock lock(m_Mutex);
    dynamic_array<InstanceID> unknown(kMemTempAlloc);
    unknown.assign(instanceIDs, instanceIDs + count);
    ClearKnownInstanceIDs(unknown.data(), count);

    for (InstanceID instanceID : unknown)
    {
        // Stepped before the checks, so skipped and missing objects count as done and the progress
        // still reaches its end.
        StepProgress(progress);
        if (instanceID == 0)
            continue;
        ObjectLocation location;
        SerializedFile* file = FindFileHoldingInstance(instanceID, location);
        if (file == nullptr)
            continue;
        Object* object = nullptr;
        {
            // The file stays active through the object's loading-thread awake too.
            ActiveFileScope active(m_ActiveFileIndex, location.m_FileIndex);
            object = ReadIntoPending(*file, location, instanceID, true);
        }
        if (object != nullptr)
            CallProgressCallbacks(progress, object);
    }
    // Also reads objects skipped above because they were pending but had only been produced for a
    // reference.
    ReadRemainingPendingObjects();
}

int PersistentManager::LoadWholeFile(const char* name, dynamic_array<int64_t>& localIDs,
                                     dynamic_array<InstanceID>& instanceIDs, int count, int mode,
                                     LoadProgress& progress)
{
    MutexLock lock(m_Mutex);
    const int fileIndex = InsertPathName(name, true);
    SerializedFile* file = GetStreamEntry(fileIndex).m_File;
    if (file == nullptr)
        return 1;

    if (count == -1)
    {
        localIDs.clear();
        ListAvailableLocalIDs(name, localIDs);
        count = int(localIDs.size());
        // Added only when the list is built here. With an explicit count the caller has to include
        // the objects in m_Total itself.
        progress.m_Total += float(count);
        instanceIDs.clear();
    }
    // A count beyond the list would read local identifiers past its end.
    count = std::clamp(count, 0, int(localIDs.size()));
    instanceIDs.resize(size_t(count), 0);

    // Objects of a preallocated range are not stored in the remapper and carry
    // no persistent mark: once the range is cleared no file backs them.
    const bool preallocated = (mode & kPreallocatedRangeMode) != 0 && PreallocateSceneRange(fileIndex, localIDs, count);
    // Runs after the attempt to reserve a range. If that failed, the same call gives the objects
    // ordinary IDs and the load goes on.
    for (int i = 0; i < count; ++i)
        instanceIDs[size_t(i)] = m_Remapper->LocationToInstanceID(ObjectLocation{fileIndex, localIDs[size_t(i)]});
    // Ordinary IDs may belong to objects that an earlier load brought in. Their slots are returned
    // to the caller as 0.
    if (!preallocated)
        ClearKnownInstanceIDs(instanceIDs.data(), count);
    {
        // One rebuild for the whole file instead of one per doubling.
        MutexLock pendingLock(m_PendingMutex);
        m_PendingObjects.ResizeDelta(size_t(count));
    }

    {
        // The callbacks below run inside this scope too, so a callback that calls LoadObject for
        // an object not yet read gets an error and null.
        ActiveFileScope active(m_ActiveFileIndex, fileIndex);
        for (int i = 0; i < count; ++i)
        {
            StepProgress(progress);
            const InstanceID instanceID = instanceIDs[size_t(i)];
            if (instanceID == 0)
                continue;
            const ObjectLocation location{fileIndex, localIDs[size_t(i)]};
            if (Object* object = ReadIntoPending(*file, location, instanceID, !preallocated))
                CallProgressCallbacks(progress, object);
        }
    }
    // Must precede the clearing of the range: finding the file of a remaining object goes through
    // its ID, and the range is what ties that ID to the file.
    ReadRemainingPendingObjects();
    if (preallocated)
        m_Remapper->ClearPreallocatedRange();
    return 0;
}

bool PersistentManager::PreallocateSceneRange(int fileIndex, const dynamic_array<int64_t>& localIDs, int count)
{
    // The range is sized by the highest local ID, not by the number of objects: local IDs {1, 5,
    // 900} ask for 900. An empty list asks for 0.
    int64_t highest = 0;
    for (int i = 0; i < count; ++i)
        highest = std::max(highest, localIDs[size_t(i)]);
    InstanceID start = 0;
    return m_Remapper->PreallocateRange(fileIndex, highest, start);
}

// Reads the stored data into the existing object, which keeps its address and ID and gets no
// pending entry of its own.
bool PersistentManager::ReloadFromDisk(Object& object)
{
    MutexLock lock(m_Mutex);
    const InstanceID instanceID = object.GetInstanceID();
    ObjectLocation location;
    if (!m_Remapper->InstanceIDToLocation(instanceID, location))
    {
        ReportError("Trying to reload asset from disk that is not stored on disk", instanceID);
        return false;
    }
    SerializedFile* file = FindFileHoldingObject(location.m_FileIndex, location.m_LocalID);
    if (file == nullptr)
    {
        ReportError("Trying to reload asset but can't find object on disk", instanceID);
        return false;
    }
    {
        ActiveFileScope active(m_ActiveFileIndex, location.m_FileIndex);
        const TypeTree* typeTree = nullptr;
        bool converted = false;
        file->ReadObject(location.m_LocalID, kObjectLoadMode, true, &typeTree, &converted, object);
        object.AwakeOnLoadingThread();
    }
    // Outside the scope above, since LoadObject refuses to run while a file is active and an awake
    // may call it.
    object.AwakeAfterLoad(kDidLoadThreaded);
    // Completes the objects that the read produced for the references it met.
    FinishPendingLoads();
    return true;
}
