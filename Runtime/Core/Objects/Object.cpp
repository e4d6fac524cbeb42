/*
 * Implements the state engine objects share: a packed flags word, a list of event callbacks, the
 * link to a script object, and the path to destruction. Deletion has two stages: DestroySteps
 * notifies listeners and unhooks the object from the ID map and its script object, then
 * DeleteObjectAfterDestroySteps runs the destructor and frees the storage. The other delete
 * functions add the map lock or a detach from the persistent manager. Event entries come from one
 * pool, which exists only between start-up and clean-up.
 */
#include "Runtime/Core/Objects/Object.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Scripting/ScriptingBridge.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

#include <new>

struct Object::EventEntry
{
    void* userData;
    EventEntry* next;
    ObjectEventCallback callback;
};

static_assert(sizeof(Object::EventEntry) == 24, "event entries fill the pool's blocks");

namespace
{
constexpr int kObjectAlignment = 16;
constexpr int kEventPoolBubbleSize = 4096;
bool gDisableImmediateDestruction = false;
MemoryPool* gEventPool = nullptr;

void CreateEventPool(void*)
{
    gEventPool = new MemoryPool(false, "EventManager", sizeof(Object::EventEntry), kEventPoolBubbleSize, kMemPoolAlloc);
}

void DestroyEventPool(void*)
{
    delete gEventPool;
    gEventPool = nullptr;
}

StartupCleanupRegistration gEventPoolRegistration(&CreateEventPool, &DestroyEventPool);
} // namespace

Object::EventEntry* Object::NewEventEntry()
{
    return static_cast<EventEntry*>(gEventPool->Allocate());
}

void Object::FreeEventEntry(EventEntry* entry)
{
    gEventPool->Deallocate(entry);
}

void* AllocateObjectStorage(size_t size, MemoryLabel label)
{
    return LabelledOperatorNew(size, label, false, kObjectAlignment, __FILE__, __LINE__);
}

void FreeObjectStorage(void* storage, MemoryLabel label)
{
    FreeWithLabel(storage, label);
}

Object::Object(MemoryLabel label) : m_Flags(uint32_t(label) & kLabelMask) {}

Object::~Object() = default;

void Object::SetIsPersistent(bool persistent)
{
    if (persistent)
        m_Flags |= kPersistentBit;
    else
        m_Flags &= ~kPersistentBit;
}

void Object::SetHideFlags(int flags)
{
    // The old six bits are cleared and the new ones masked, so an oversized value cannot spill
    // into the persistent bit. Flag 32 becomes 32 << 14, bit 19, just below it.
    m_Flags = (m_Flags & ~(uint32_t(kHideFlagsMask) << kHideFlagsShift)) |
              ((uint32_t(flags) & kHideFlagsMask) << kHideFlagsShift);
}

void Object::WriteClassIDToFlags()
{
    // Keeps bits 0 to 20 (label, hide flags, persistent bit) and replaces the top 11, so a class
    // ID above 2047 would lose its high bits.
    m_Flags = (m_Flags & ((1u << kClassIDShift) - 1)) | (uint32_t(GetClassID()) << kClassIDShift);
}

void Object::AddEventCallback(ObjectEventCallback callback, void* userData)
{
    EventEntry* entry = NewEventEntry();
    if (entry == nullptr)
        return;
    entry->userData = userData;
    entry->callback = callback;
    entry->next = m_EventList;
    m_EventList = entry;
}

void Object::RemoveEventCallback(ObjectEventCallback callback, void* userData)
{
    // Walking the links rather than the entries lets the head be unlinked like any other entry. A
    // pair added twice loses just its newest entry per call.
    for (EventEntry** link = &m_EventList; *link != nullptr; link = &(*link)->next)
    {
        EventEntry* entry = *link;
        if (entry->callback == callback && entry->userData == userData)
        {
            *link = entry->next;
            FreeEventEntry(entry);
            return;
        }
    }
}

bool Object::HasEventCallback(ObjectEventCallback callback, void* userData) const
{
    for (const EventEntry* entry = m_EventList; entry != nullptr; entry = entry->next)
    {
        if (entry->callback == callback && entry->userData == userData)
            return true;
    }
    return false;
}

void Object::InvokeEvent(int eventKind)
{
    // The next entry is read before the call so that a callback may remove itself.
    for (EventEntry* entry = m_EventList; entry != nullptr;)
    {
        // The following entry is fixed here, so a callback must not remove that one. Entries added
        // during the pass go to the head and first run at the next event.
        EventEntry* next = entry->next;
        entry->callback(entry->userData, this, eventKind);
        entry = next;
    }
}

void Object::ReleaseEventEntries()
{
    while (m_EventList != nullptr)
    {
        EventEntry* entry = m_EventList;
        m_EventList = entry->next;
        FreeEventEntry(entry);
    }
}

void Object::SetCachedScriptingObject(ScriptingObjectPtr object)
{
    if (object != nullptr)
    {
        m_ScriptingObjectHandle = GetScriptingBridge().ScriptGCHandleNew(object);
        m_CachedScriptingObject = object;
        return;
    }
    if (m_CachedScriptingObject == nullptr)
        return;
    ScriptingBridge& bridge = GetScriptingBridge();
    bridge.SetScriptObjectCachedPtr(m_CachedScriptingObject, nullptr);
    bridge.ScriptGCHandleFree(uint32_t(m_ScriptingObjectHandle));
    m_ScriptingObjectHandle = 0;
    m_CachedScriptingObject = nullptr;
}

void Object::DestroySteps(Object* object)
{
    if (object->m_EventList != nullptr)
    {
        object->InvokeEvent(kObjectEventWillDestroy);
        object->ReleaseEventEntries();
    }
    // The map entry is erased while the ID is still set. The ID is zeroed only after
    // CleanupBeforeDelete, which can therefore still read it.
    EraseFromIDMap(object->m_InstanceID);
    object->CleanupBeforeDelete();
    object->m_InstanceID = 0;
    if (object->m_CachedScriptingObject != nullptr)
    {
        // This must precede the call below, which clears the cached pointer used here.
        GetScriptingBridge().SetScriptObjectInstanceID(object->m_CachedScriptingObject, 0);
        object->SetCachedScriptingObject(nullptr);
    }
}

void DeleteObjectAfterDestroySteps(Object* object)
{
    if (object == nullptr)
        return;
    // The label sits in the object's own flags word, so it is read before the destructor runs.
    MemoryLabel label = object->GetMemoryLabel();
    object->~Object();
    FreeObjectStorage(object, label);
}

void DeleteObject(Object* object)
{
    if (object == nullptr)
        return;
    Object::DestroySteps(object);
    DeleteObjectAfterDestroySteps(object);
}

void DeleteObjectLocked(Object* object)
{
    if (object == nullptr)
        return;
    ObjectMapLock lock;
    DeleteObject(object);
}

void DeleteObjectAndForgetPersistent(Object* object)
{
    if (object == nullptr)
        return;
    PersistentManager* manager = GetPersistentManager();
    // Detaching needs the instance ID, which the destroy steps zero, so it comes first.
    if (object->IsPersistent() && manager != nullptr)
        manager->DetachObjectFromFile(object->GetInstanceID(), 1);
    DeleteObjectLocked(object);
}

void DestroyObjectByInstanceID(InstanceID instanceID)
{
    if (PersistentManager* manager = GetPersistentManager())
        manager->DetachObjectFromFile(instanceID, 0);
    // One lock spans lookup and deletion, hence the plain DeleteObject. An ID with no live object
    // yields null, which is ignored.
    ObjectMapLock lock;
    DeleteObject(FindLiveObject(instanceID));
}

void SetDisableImmediateDestruction(bool disable)
{
    gDisableImmediateDestruction = disable;
}

bool GetDisableImmediateDestruction()
{
    return gDisableImmediateDestruction;
}
