/*
 * Links instance IDs to objects stored in serialized files. A name becomes a file index, which
 * selects the matching entries of m_Streams and of the two file-number maps; GetStreamEntry opens
 * the file on first use, and the remapper joins file index and local identifier into an instance
 * ID. Opening a file also builds the tables that turn its own file IDs into manager-wide indices.
 * Objects recorded as destroyed stay hidden from the lookups until that record is dropped.
 * Streams, maps and remapper are shared under m_Mutex, which helpers such as GetStreamEntry expect
 * their caller to hold.
 */
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Serialize/SerializeFlags.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"
#include "Runtime/Serialize/TypeTreeConverters.h"

#include <algorithm>

namespace
{
PersistentManager* gPersistentManager = nullptr;

constexpr size_t kPendingObjectMinimumBuckets = 32;
// The position in this array is the slot number passed to ResourceImageGroup::Create, so the order
// matters.
constexpr const char* kResourceImageExtensions[kResourceImageCount] = {"resG", "res", "resS"};

void ReportPersistentManagerError(const char* message)
{
    ReportMessage(message, 0, "", 0, kLogModeError);
}

// The built-in resource files' names are compared in lower case.
bool IsBuiltinResourcesName(std::string name)
{
    ToLowerASCIIInPlace(name);
    return name == kBuiltinResourcesPath || name == "library/orvex editor resources";
}

// The redirect list is sorted by this order, and the same StrICmp then decides equality, so search
// and match agree.
bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    return StrICmp(a.c_str(), b.c_str()) < 0;
}
} // namespace

// Inserts a missing key with value 0 at its sorted place, as std::map would; the binary searches
// here and in Find depend on that order.
int& FileNumberMap::operator[](int key)
{
    auto it = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), key,
                               [](const std::pair<int, int>& pair, int value) { return pair.first < value; });
    if (it == m_Pairs.end() || it->first != key)
        it = m_Pairs.insert(it, std::pair<int, int>(key, 0));
    return it->second;
}

// Leaves value untouched when the key is missing, and does not add the key as operator[] would.
bool FileNumberMap::Find(int key, int& value) const
{
    auto it = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), key,
                               [](const std::pair<int, int>& pair, int wanted) { return pair.first < wanted; });
    if (it == m_Pairs.end() || it->first != key)
        return false;
    value = it->second;
    return true;
}

PersistentManager::PersistentManager() : m_PendingObjects(kPendingObjectMinimumBuckets, kMemSerialization)
{
    // -1 and -2 mark empty and deleted slots, so neither may be used as a key; the IDs the
    // remapper assigns are positive.
    m_PendingObjects.SetEmptyKey(-1);
    m_PendingObjects.SetDeletedKey(-2);
    m_Remapper = NewWithLabel<InstanceIDRemapper>(kMemSerialization);
    gPersistentManager = this;
    RegisterDefaultTypeConverters();
}

PersistentManager::~PersistentManager()
{
    // The object model stops asking a manager that is being torn down.
    if (gPersistentManager == this)
        gPersistentManager = nullptr;
    MutexLock lock(m_Mutex);
    for (StreamEntry& entry : m_Streams)
    {
        if (entry.m_File != nullptr)
            entry.m_File->Release();
        // The list can outlive its file, when CloseFile was told not to forget it, so it is freed
        // for closed entries too.
        DeleteWithLabel(entry.m_DestroyedLocalIDs, kMemSerialization);
    }
    DeleteWithLabel(m_Remapper, kMemSerialization);
    m_Remapper = nullptr;
    ClearTypeConverters();
}

PersistentManager* GetPersistentManager()
{
    return gPersistentManager;
}

void DestroyPersistentManager()
{
    DeleteWithLabel(gPersistentManager, kMemManager);
    gPersistentManager = nullptr;
    DestroyAsyncReadManager();
}

void PersistentManager::AppendStreamEntry()
{
    m_Streams.emplace_back();
    m_FileIDToFileIndex.emplace_back();
    m_FileIndexToFileID.emplace_back();
}

std::string PersistentManager::ResolveFilePath(const std::string& name) const
{
    auto it = std::lower_bound(m_Redirects.begin(), m_Redirects.end(), name,
                               [](const PathRedirect& redirect, const std::string& wanted) {
                                   return LessIgnoringCase(redirect.m_Name, wanted);
                               });
    if (it != m_Redirects.end() && StrICmp(it->m_Name.c_str(), name.c_str()) == 0)
        return it->m_RealPath;
    return PathToAbsolute(name.c_str());
}

// m_File can still be null afterwards: opening may fail, and the next call then tries again.
// Callers must test it before using the file; m_OpenResult holds the reason.
StreamEntry& PersistentManager::GetStreamEntry(int fileIndex)
{
    StreamEntry& entry = m_Streams[size_t(fileIndex)];
    if (entry.m_File == nullptr)
        OpenStreamEntry(fileIndex);
    return entry;
}

void PersistentManager::OpenStreamEntry(int fileIndex)
{
    StreamEntry& entry = m_Streams[size_t(fileIndex)];
    const std::string name = GetPathName(fileIndex);
    const std::string path = name.empty() ? std::string() : ResolveFilePath(name);
    // Remembered so that the load error names the cause instead of reading as success.
    if (path.empty() || !FileExists(path.c_str()))
    {
        entry.m_OpenResult = kFileOpenMissing;
        return;
    }

    // Resource images are optional, so only those that exist are handed to the file.
    ResourceImageGroup images;
    for (int slot = 0; slot < kResourceImageCount; ++slot)
    {
        const std::string imagePath = AppendPathNameExtension(path, kResourceImageExtensions[slot]);
        if (FileExists(imagePath.c_str()))
            images.Create(slot, imagePath.c_str(), slot == kResourceImageStreamed);
    }

    // Tested on the name and not on the resolved path, so a redirect does not change the outcome.
    const uint32_t options = IsBuiltinResourcesName(name) ? uint32_t(kSerializeBuiltinResources) : 0u;
    SerializedFile* file = NewWithLabel<SerializedFile>(kMemSerialization);
    entry.m_OpenResult = file->InitializeRead(path.c_str(), std::move(images), kSerializedFileCacheBlockSize, options);
    if (entry.m_OpenResult != kFileOpenOK)
    {
        file->Release();
        return;
    }
    // m_File must be set before the maps are built, because BuildFileReferenceMaps reads the
    // external references through it.
    entry.m_File = file;
    BuildFileReferenceMaps(fileIndex);
}

// The entry must have an open file, which both callers check first. With forgetDestroyed false the
// list of destroyed objects survives, and they stay hidden when the file is opened again.
void PersistentManager::ReleaseStreamEntry(int fileIndex, bool forgetDestroyed)
{
    StreamEntry& entry = m_Streams[size_t(fileIndex)];
    entry.m_File->Release();
    entry.m_File = nullptr;
    entry.m_ExplicitlyLoaded = false;
    if (forgetDestroyed)
    {
        DeleteWithLabel(entry.m_DestroyedLocalIDs, kMemSerialization);
        entry.m_DestroyedLocalIDs = nullptr;
    }
    // File IDs have a meaning only relative to the open file; the next open fills both maps again.
    m_FileIDToFileIndex[size_t(fileIndex)].Clear();
    m_FileIndexToFileID[size_t(fileIndex)].Clear();
}

// File ID 0 is the file itself, and external reference i has file ID i + 1. With externals at
// manager indices 3 and 5, file IDs 1 and 2 lead to 3 and 5.
void PersistentManager::BuildFileReferenceMaps(int fileIndex)
{
    const std::deque<ExternalFileReference>& externals = m_Streams[size_t(fileIndex)].m_File->GetExternalReferences();
    FileNumberMap& fileIDToIndex = m_FileIDToFileIndex[size_t(fileIndex)];
    FileNumberMap& indexToFileID = m_FileIndexToFileID[size_t(fileIndex)];
    for (size_t i = 0; i < externals.size(); ++i)
    {
        const int fileID = int(i + 1);
        // Creating an index can append to m_Streams and to both lists of maps while the references
        // above are held, so these containers must keep element addresses when they grow.
        const int target = InsertExternalReference(externals[i], true);
        indexToFileID[target] = fileID;
        fileIDToIndex[fileID] = target;
    }
    // Set last, so that a file listing itself among its externals still has file ID 0 for its own
    // index.
    indexToFileID[fileIndex] = 0;
    fileIDToIndex[0] = fileIndex;
}

// Unlike OpenStreamEntry, this takes the path as given, passes no resource images and marks the
// entry as explicitly loaded, which keeps UnloadUnreferencedFiles from closing it.
bool PersistentManager::LoadFileStream(const char* name, const char* path, uint32_t options, size_t startOffset,
                                       int64_t size)
{
    MutexLock lock(m_Mutex);
    const int fileIndex = InsertPathName(name, true);
    StreamEntry& entry = m_Streams[size_t(fileIndex)];
    if (entry.m_File != nullptr)
    {
        ReportPersistentManagerError("Tryng to load a stream which is already loaded.");
        return false;
    }
    if (!FileExists(path))
        return false;

    SerializedFile* file = NewWithLabel<SerializedFile>(kMemSerialization);
    entry.m_OpenResult =
        file->InitializeRead(path, ResourceImageGroup(), kSerializedFileCacheBlockSize, options, startOffset, size);
    if (entry.m_OpenResult != kFileOpenOK)
    {
        file->Release();
        return false;
    }
    entry.m_File = file;
    entry.m_ExplicitlyLoaded = true;
    BuildFileReferenceMaps(fileIndex);
    // The lock order is m_Mutex, then m_LoadedNamesMutex, as in CloseFile; taking them the other
    // way round elsewhere could deadlock.
    MutexLock namesLock(m_LoadedNamesMutex);
    m_ExplicitlyLoadedNames.insert(name);
    return true;
}

void PersistentManager::CloseFile(const char* name, bool forgetDestroyed)
{
    MutexLock lock(m_Mutex);
    // Closing must not give an unknown name an index, so nothing is created here.
    const int fileIndex = InsertPathName(name, false);
    if (fileIndex == -1 || m_Streams[size_t(fileIndex)].m_File == nullptr)
        return;
    ReleaseStreamEntry(fileIndex, forgetDestroyed);
    MutexLock namesLock(m_LoadedNamesMutex);
    m_ExplicitlyLoadedNames.erase(name);
}

void PersistentManager::UnloadUnreferencedFiles()
{
    MutexLock lock(m_Mutex);
    int closed = 0;
    int stillOpen = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        const StreamEntry& entry = m_Streams[i];
        if (entry.m_File == nullptr)
            continue;
        // Closing such a file below would also drop its destroyed list, and the objects in it
        // would become visible to lookups again.
        const bool hasDestroyed = entry.m_DestroyedLocalIDs != nullptr && !entry.m_DestroyedLocalIDs->empty();
        if (entry.m_ExplicitlyLoaded || hasDestroyed)
        {
            ++stillOpen;
            continue;
        }
        ReleaseStreamEntry(int(i), true);
        ++closed;
    }
    PrintConsole("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", closed, stillOpen);
}

bool PersistentManager::IsExplicitlyLoaded(const char* name)
{
    // Only the names lock is taken, so this does not wait while another thread opens a file under
    // m_Mutex.
    MutexLock namesLock(m_LoadedNamesMutex);
    return m_ExplicitlyLoadedNames.count(name) != 0;
}

bool PersistentManager::IsFileOpen(const char* name)
{
    MutexLock lock(m_Mutex);
    const int fileIndex = InsertPathName(name, false);
    return fileIndex != -1 && m_Streams[size_t(fileIndex)].m_File != nullptr;
}

void PersistentManager::SetPathRedirect(const char* name, const char* realPath)
{
    MutexLock lock(m_Mutex);
    const std::string key(name);
    auto it = std::lower_bound(m_Redirects.begin(), m_Redirects.end(), key,
                               [](const PathRedirect& redirect, const std::string& wanted) {
                                   return LessIgnoringCase(redirect.m_Name, wanted);
                               });
    const bool exists = it != m_Redirects.end() && StrICmp(it->m_Name.c_str(), name) == 0;
    // An empty real path removes the redirect; a name without one is left alone.
    if (realPath[0] == '\0')
    {
        if (exists)
            m_Redirects.erase(it);
        return;
    }
    if (!exists)
        m_Redirects.insert(it, PathRedirect{key, realPath});
}

std::string PersistentManager::LoadErrorMessage(const char* name)
{
    MutexLock lock(m_Mutex);
    // Opening is attempted here when no file is open, so the result describes this attempt and not
    // an older one.
    const StreamEntry& entry = GetStreamEntry(InsertPathName(name, true));
    switch (entry.m_OpenResult)
    {
    case kFileOpenVersionTooNew:
        return Format("Failed to load '%s' because its serialized file version is higher than what this "
                      "version of "
                      "Orvex supports.",
                      name)
            .c_str();
    case kFileOpenFailed: return Format("Unknown error occurred while loading '%s'.", name).c_str();
    case kFileOpenMissing: return Format("Failed to load '%s' because the file could not be found.", name).c_str();
    default: return std::string();
    }
}

bool PersistentManager::IsDestroyed(const StreamEntry& entry, int64_t localID)
{
    const dynamic_array<int64_t>* destroyed = entry.m_DestroyedLocalIDs;
    return destroyed != nullptr && std::find(destroyed->begin(), destroyed->end(), localID) != destroyed->end();
}

// Appends to both arrays in step, so each local identifier and its class ID are added as a pair;
// nothing is added when the file cannot be opened.
void PersistentManager::ListFileObjects(const char* name, dynamic_array<int64_t>& localIDs,
                                        dynamic_array<int>& classIDs)
{
    MutexLock lock(m_Mutex);
    // A name mentioned here for the first time gets its index like anywhere
    // else: the start-up lists "mainData" before anything else names it.
    const StreamEntry& entry = GetStreamEntry(InsertPathName(name, true));
    if (entry.m_File == nullptr)
        return;
    dynamic_array<int64_t> listed(kMemTempAlloc);
    entry.m_File->ListLocalIdentifiers(listed);
    for (int64_t localID : listed)
    {
        if (IsDestroyed(entry, localID))
            continue;
        localIDs.push_back(localID);
        classIDs.push_back(entry.m_File->ClassIDOf(localID));
    }
}

void PersistentManager::ListAvailableLocalIDs(const char* name, dynamic_array<int64_t>& localIDs)
{
    MutexLock lock(m_Mutex);
    const StreamEntry& entry = GetStreamEntry(InsertPathName(name, true));
    if (entry.m_File == nullptr)
        return;
    const size_t first = localIDs.size();
    entry.m_File->ListLocalIdentifiers(localIDs);
    // Only what lies from first on is filtered, leaving the entries the caller already had.
    auto kept = std::remove_if(localIDs.begin() + first, localIDs.end(),
                               [&entry](int64_t localID) { return IsDestroyed(entry, localID); });
    localIDs.erase(kept, localIDs.end());
}

// Null unless the file opens, holds the object and has no record of its destruction. The call may
// open the file.
SerializedFile* PersistentManager::FindFileHoldingObject(int fileIndex, int64_t localID)
{
    if (fileIndex == -1)
        return nullptr;
    const StreamEntry& entry = GetStreamEntry(fileIndex);
    if (entry.m_File == nullptr || !entry.m_File->HasObject(localID) || IsDestroyed(entry, localID))
        return nullptr;
    return entry.m_File;
}

SerializedFile* PersistentManager::FindFileHoldingInstance(InstanceID instanceID, ObjectLocation& location)
{
    if (!m_Remapper->InstanceIDToLocation(instanceID, location))
        return nullptr;
    return FindFileHoldingObject(location.m_FileIndex, location.m_LocalID);
}

// The file is neither opened nor searched here, so even an object it does not hold can get an ID.
// The result is 0 when the remapper cannot assign one.
InstanceID PersistentManager::InstanceIDFromPathAndLocalID(const char* name, int64_t localID)
{
    MutexLock lock(m_Mutex);
    return m_Remapper->LocationToInstanceID(ObjectLocation{InsertPathName(name, true), localID});
}

bool PersistentManager::LookupFileLocation(InstanceID instanceID, ObjectLocation& location)
{
    MutexLock lock(m_Mutex);
    return m_Remapper->InstanceIDToLocation(instanceID, location);
}

int PersistentManager::GetStoredClassID(InstanceID instanceID)
{
    MutexLock lock(m_Mutex);
    ObjectLocation location;
    SerializedFile* file = FindFileHoldingInstance(instanceID, location);
    return file == nullptr ? -1 : file->ClassIDOf(location.m_LocalID);
}

bool PersistentManager::IsObjectAvailable(InstanceID instanceID)
{
    const int classID = GetStoredClassID(instanceID);
    if (classID == -1)
        return false;
    // Being stored is not enough: the class must also be registered, concrete and equipped with a
    // factory.
    const ClassRecord* record = FindClassRecord(classID);
    return record != nullptr && record->factory != nullptr && !record->isAbstract;
}

bool PersistentManager::FileReferenceToInstanceID(const PersistentReference& reference, InstanceID& instanceID)
{
    // The call below locks m_Mutex again on the same thread, so the mutex must be recursive.
    MutexLock lock(m_Mutex);
    return FileReferenceToInstanceIDInFile(m_ActiveFileIndex, reference, instanceID);
}

bool PersistentManager::FileReferenceToInstanceIDInFile(int fileIndex, const PersistentReference& reference,
                                                        InstanceID& instanceID)
{
    MutexLock lock(m_Mutex);
    instanceID = 0;
    if (reference.m_PathID == 0)
        return false;
    // File ID 0 keeps the given file index; any other is looked up in that file's table, which is
    // filled only while the file is open. An index of -1 resolves nothing, since the remapper
    // answers 0 for it.
    int target = fileIndex;
    if (reference.m_FileID != 0 &&
        (fileIndex == -1 || !m_FileIDToFileIndex[size_t(fileIndex)].Find(reference.m_FileID, target)))
        return false;
    instanceID = m_Remapper->LocationToInstanceID(ObjectLocation{target, reference.m_PathID});
    return instanceID != 0;
}

// References are written relative to the file being written, and no serialized
// file is written at run time: with no writing file, no instance ID has a file
// form, whether or not it has a location.
bool PersistentManager::InstanceIDToFileReference(InstanceID, PersistentReference& reference)
{
    reference = PersistentReference();
    return false;
}

void PersistentManager::ReserveLowInstanceIDs()
{
    MutexLock lock(m_Mutex);
    m_Remapper->ReserveLowInstanceIDs();
    // The object map lock is taken inside m_Mutex; code that needs both must keep this order to
    // avoid a deadlock.
    ObjectMapLock objectMapLock;
    ReserveLowRuntimeInstanceIDs();
}

void PersistentManager::RecordDestroyedLocalID(InstanceID instanceID)
{
    ObjectLocation location;
    if (!m_Remapper->InstanceIDToLocation(instanceID, location))
        return;
    StreamEntry& entry = GetStreamEntry(location.m_FileIndex);
    if (entry.m_File == nullptr)
        return;
    // Created on first use: a null list means that no destroyed object is recorded.
    if (entry.m_DestroyedLocalIDs == nullptr)
        entry.m_DestroyedLocalIDs = NewWithLabel<dynamic_array<int64_t>>(kMemSerialization, kMemSerialization);
    entry.m_DestroyedLocalIDs->push_back(location.m_LocalID);
}

void PersistentManager::DetachObjectFromFile(InstanceID instanceID, int mode)
{
    Object* live = FindLiveObject(instanceID);
    // A live object that is not persistent has no link to a file to cut.
    if (live != nullptr && !live->IsPersistent())
        return;
    MutexLock lock(m_Mutex);
    // Must run before RemoveInstanceID, which forgets the location this record is made from. Other
    // modes cut the link without hiding the stored object, whose location can then get a new ID.
    if (mode == 1)
        RecordDestroyedLocalID(instanceID);
    m_Remapper->RemoveInstanceID(instanceID);
    if (live != nullptr)
        live->SetIsPersistent(false);
}
