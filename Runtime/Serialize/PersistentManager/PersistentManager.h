#pragma once

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Serialize/PersistentManager/InstanceIDRemapper.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <utility>

class AwakeAfterLoadQueue;
class LoadedInstanceIDQueue;
class Object;
class SerializedFile;
class TypeTree;
struct ExternalFileReference;

// Open results of a serialized file.
enum SerializedFileOpenResult
{
    kFileOpenOK = 0,
    kFileOpenVersionTooNew = 1,
    kFileOpenFailed = -1,
    // Nothing exists at the file's path (or the file has no name).
    kFileOpenMissing = 2,
};

// Block size of the file cacher behind every serialized file.
constexpr size_t kSerializedFileCacheBlockSize = 7168;

// The state of one file index: its file while open, the objects of the file
// destroyed for good, and why the last open attempt failed.
struct StreamEntry
{
    // Held through the file's reference count; null while closed.
    SerializedFile* m_File = nullptr;
    // Null until the first object of the file is destroyed for good.
    dynamic_array<int64_t>* m_DestroyedLocalIDs = nullptr;
    int m_OpenResult = kFileOpenOK;
    // Opened by LoadFileStream: the loaders' clean-up never closes it.
    bool m_ExplicitlyLoaded = false;
};

// Sorted (key, value) pairs of file numbers, searched by binary search.
class FileNumberMap
{
public:
    // The value of key, inserted as 0 when the key is new.
    int& operator[](int key);
    // False when the key is absent.
    bool Find(int key, int& value) const;
    void Clear() { m_Pairs.clear(); }
    size_t Size() const { return m_Pairs.size(); }

private:
    dynamic_array<std::pair<int, int>> m_Pairs{kMemSerialization};
};

// An object created or read by a load that is not yet in the instance-ID map.
// The pointers come first so that a map bucket, key included, takes 32 bytes.
struct PendingObject
{
    // The file's stored tree of the object's type (not owned); null until read.
    const TypeTree* m_TypeTree = nullptr;
    // Owned by the entry until integrated.
    Object* m_Object = nullptr;
    InstanceID m_InstanceID = 0;
    // Read through the layout-matching reader.
    bool m_Converted = false;
    // The object's data is complete.
    bool m_Read = false;
    // A load asked for the data; clear when the object was only produced for
    // a reference met on a loading thread.
    bool m_Requested = false;
};

typedef DenseHashMap<InstanceID, PendingObject> PendingObjectMap;
static_assert(sizeof(PendingObjectMap::Bucket) == 32);

// What a loader hands to the bulk loads to follow their progress.
struct LoadProgress
{
    typedef void (*Callback)(Object* object, void* userData);
    struct CallbackEntry
    {
        Callback m_Function;
        void* m_UserData;
    };

    // Receives weight x done / total after each object (1 when total is 0).
    float* m_Progress = nullptr;
    float m_Weight = 1.0f;
    float m_Total = 0.0f;
    float m_Done = 0.0f;
    // Called with every object right after its data was read, on the reading thread.
    dynamic_array<CallbackEntry> m_Callbacks;
};

// Owns every serialized file the engine has opened and every object on its
// way from a file into the object registry; gives each object stored in a
// file a stable positive instance ID. The subclass maps file names to file
// indices. Lock order: the manager mutex, then the pending mutex, then the
// object-map lock; the loaded-names mutex is taken last and alone.
class PersistentManager
{
public:
    PersistentManager();
    virtual ~PersistentManager();
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // The file index of the reference's path name; -1 when unknown and create is false.
    virtual int InsertExternalReference(const ExternalFileReference& reference, bool create) = 0;
    // -1 when the path is unknown and create is false.
    virtual int InsertPathName(const char* path, bool create) = 0;
    // For a file index that exists.
    virtual std::string GetPathName(int fileIndex) const = 0;
    virtual EngineString GetPathNameAsEngineString(int fileIndex) const = 0;

    // The manager mutex; loaders hold it around whole sequences of calls.
    void Lock() { m_Mutex.Lock(); }
    void Unlock() { m_Mutex.Unlock(); }

    // Files.
    bool LoadFileStream(const char* name, const char* path, uint32_t options, size_t startOffset, int64_t size);
    void CloseFile(const char* name, bool forgetDestroyed);
    void UnloadUnreferencedFiles();
    bool IsExplicitlyLoaded(const char* name);
    bool IsFileOpen(const char* name);
    // An empty realPath removes the name's redirect; an existing one is kept.
    void SetPathRedirect(const char* name, const char* realPath);
    // Why the file could not be opened; empty when it was.
    std::string LoadErrorMessage(const char* name);
    // The objects of the file whose class can be created and that were not
    // destroyed for good, in object-table order.
    void ListFileObjects(const char* name, dynamic_array<int64_t>& localIDs, dynamic_array<int>& classIDs);
    // The same identifiers without their classes.
    void ListAvailableLocalIDs(const char* name, dynamic_array<int64_t>& localIDs);

    // Objects and identities.
    // Assigned now when new; the file is not opened.
    InstanceID InstanceIDFromPathAndLocalID(const char* name, int64_t localID);
    bool LookupFileLocation(InstanceID instanceID, ObjectLocation& location);
    // -1 when the ID has no location or its file lacks the object.
    int GetStoredClassID(InstanceID instanceID);
    bool IsObjectAvailable(InstanceID instanceID);
    // Relative to the file being read; false when the reference is null or its file unknown.
    bool FileReferenceToInstanceID(const PersistentReference& reference, InstanceID& instanceID);
    bool FileReferenceToInstanceIDInFile(int fileIndex, const PersistentReference& reference, InstanceID& instanceID);
    // Relative to the file being written; (0, 0) and false when the ID has no file form.
    bool InstanceIDToFileReference(InstanceID instanceID, PersistentReference& reference);
    // Called once, after the global managers were read.
    void ReserveLowInstanceIDs();
    // mode 0: forget the ID, a later reference gets a fresh copy; mode 1: the
    // object is gone for good and its file never produces it again.
    void DetachObjectFromFile(InstanceID instanceID, int mode);

    // Loading.
    // Main thread: the object, read and awoken, or null.
    Object* LoadObject(InstanceID instanceID);
    // Loading thread: the live object, else the pending one, else a newly
    // produced pending object whose data is read later.
    Object* InstanceIDToObjectLocked(InstanceID instanceID);
    Object* FindPendingObject(InstanceID instanceID);
    Object* FindReadPendingObject(InstanceID instanceID);
    // Main thread; the caller holds the pending mutex, which this releases.
    Object* TakeReadPendingObject(InstanceID instanceID);
    void LoadObjectsOnThread(const InstanceID* instanceIDs, int count, LoadProgress& progress);
    // 0 when read, 1 when the file could not be opened. count -1 reads every
    // object and fills both arrays; mode bit 0 uses a preallocated ID range.
    int LoadWholeFile(const char* name, dynamic_array<int64_t>& localIDs, dynamic_array<InstanceID>& instanceIDs,
                      int count, int mode, LoadProgress& progress);
    void DrainPendingObjects(AwakeAfterLoadQueue& queue);
    void DrainPendingObjectsByID(const InstanceID* instanceIDs, int count, AwakeAfterLoadQueue& queue);
    // Loader thread: the ID of every pending object, in table order.
    void PushPendingInstanceIDs(LoadedInstanceIDQueue& queue);
    bool ReloadFromDisk(Object& object);
    // The caller holds the manager mutex.
    void FinishPendingLoads();
    Mutex& GetPendingMutex() { return m_PendingMutex; }

protected:
    // Adds the state of a new file index; the subclass calls it for every
    // index it hands out.
    void AppendStreamEntry();

public:
    // The path a file name opens: its redirect, or the name made absolute.
    std::string ResolveFilePath(const std::string& name) const;

private:
    // Opens the file on first use; the entry stays closed when it cannot.
    StreamEntry& GetStreamEntry(int fileIndex);
    void OpenStreamEntry(int fileIndex);
    void ReleaseStreamEntry(int fileIndex, bool forgetDestroyed);
    void BuildFileReferenceMaps(int fileIndex);
    SerializedFile* FindFileHoldingObject(int fileIndex, int64_t localID);
    // The file holding the object of an instance ID, with the ID's location;
    // null when the ID has no location or its file does not hold the object.
    SerializedFile* FindFileHoldingInstance(InstanceID instanceID, ObjectLocation& location);
    void RecordDestroyedLocalID(InstanceID instanceID);
    static bool IsDestroyed(const StreamEntry& entry, int64_t localID);

    Object* ProduceObject(SerializedFile& file, int fileIndex, int64_t localID, InstanceID instanceID);
    PendingObject* GetOrProducePending(SerializedFile& file, int fileIndex, int64_t localID, InstanceID instanceID,
                                       bool request);
    void MarkPendingRead(InstanceID instanceID, const TypeTree* typeTree, bool converted);
    Object* ReadObjectIntoPending(InstanceID instanceID);
    void ReadRemainingPendingObjects();
    void IntegratePendingObjects();
    void ClearKnownInstanceIDs(InstanceID* instanceIDs, int count);
    void AttachScript(Object& behaviour, int fileIndex, const PersistentReference& scriptReference);
    Object* ReadIntoPending(SerializedFile& file, const ObjectLocation& location, InstanceID instanceID,
                            bool persistent);
    // Reserves the IDs of the first count local IDs for the file; false when they do not fit.
    bool PreallocateSceneRange(int fileIndex, const dynamic_array<int64_t>& localIDs, int count);

    struct PathRedirect
    {
        std::string m_Name;
        std::string m_RealPath;
    };

    Mutex m_Mutex;
    Mutex m_PendingMutex;
    Mutex m_LoadedNamesMutex;

    // Deques: opening a file adds the indices of its external references, and
    // that must not move the entries a caller is holding.
    std::deque<StreamEntry> m_Streams;
    // Per file index: the file's m_FileID numbers to file indices and back.
    std::deque<FileNumberMap> m_FileIDToFileIndex;
    std::deque<FileNumberMap> m_FileIndexToFileID;
    InstanceIDRemapper* m_Remapper = nullptr;
    // Sorted by name, ignoring the case of ASCII letters.
    dynamic_array<PathRedirect> m_Redirects{kMemSerialization};
    std::set<std::string> m_ExplicitlyLoadedNames;
    // The file whose objects the thread holding the manager mutex reads; -1 when none.
    int m_ActiveFileIndex = -1;

    PendingObjectMap m_PendingObjects;
};

// Null before the manager is created and after it is destroyed.
PersistentManager* GetPersistentManager();
// Destroys the manager, then the asynchronous read manager.
void DestroyPersistentManager();
