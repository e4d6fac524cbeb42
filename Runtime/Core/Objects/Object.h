#pragma once

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Core/Objects/ClassList.h"
#include "Runtime/Core/Scripting/ScriptingBridgeTypes.h"

#include <cstddef>
#include <cstdint>

// The six transfer back-ends every object class can be visited with.
class BinaryObjectWriter;
class BinaryObjectReader;
class PPtrRemapper;
class TypeTreeBuilder;
class SwappedBinaryObjectReader;
class TypeTreeMatchingReader;
struct Hash128;

// The six hide bits of every object. Only 32 has a meaning for the engine
// itself: the unused-object collector always keeps such an object.
enum HideFlags
{
    kHideFlagsDontUnloadUnusedAsset = 32,
    kHideFlagsMask = 63,
};

// Event kinds raised through Object::InvokeEvent.
enum ObjectEventKind
{
    kObjectEventBecameVisible = 0,
    kObjectEventBecameInvisible = 1,
    kObjectEventWillDestroy = 2,
    kObjectEventAnimatorEvent = 3,
};

// How a factory's object enters the instance-ID map (see CreateObjectOfClass).
enum ObjectCreationMode
{
    kCreateObjectDefault = 0,
    kCreateObjectFromLoadingThread = 1,
    kCreateObjectDefaultNoLock = 2,
};

// AwakeAfterLoad modes the object model itself uses.
enum AwakeFromLoadMode
{
    kDefaultAwakeFromLoad = 0,
    kDidLoadThreaded = 3,
    kInstantiateOrCreateFromCodeAwakeFromLoad = 4,
    kActivateAwakeFromLoad = 8,
};

class Object;
typedef void (*ObjectEventCallback)(void* userData, Object* sender, int eventKind);

// The root of every engine object class. Objects are created by their class's
// factory or constructor, become findable once they have an instance ID, and
// are destroyed only through DeleteObject and its siblings, which free the
// memory under the label kept in the flags word.
class Object
{
public:
    DECLARE_CLASS_CONSTANTS(Object)

    explicit Object(MemoryLabel label);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    InstanceID GetInstanceID() const { return m_InstanceID; }
    MemoryLabel GetMemoryLabel() const { return MemoryLabel(m_Flags & kLabelMask); }
    int GetHideFlags() const { return int((m_Flags >> kHideFlagsShift) & kHideFlagsMask); }
    bool IsPersistent() const { return (m_Flags & kPersistentBit) != 0; }
    void SetIsPersistent(bool persistent);
    // The class ID written into the flags word when the object got its ID.
    int GetRegisteredClassID() const { return int(m_Flags >> kClassIDShift); }

    // Event callbacks: main thread only, no lock. The newest runs first; a
    // callback may remove its own entry while the list is being invoked.
    void AddEventCallback(ObjectEventCallback callback, void* userData);
    void RemoveEventCallback(ObjectEventCallback callback, void* userData);
    bool HasEventCallback(ObjectEventCallback callback, void* userData) const;
    void InvokeEvent(int eventKind);

    ScriptingObjectPtr GetCachedScriptingObject() const { return m_CachedScriptingObject; }
    uint32_t GetScriptingObjectHandle() const { return uint32_t(m_ScriptingObjectHandle); }

    // The fixed virtual protocol, in slot order.
    virtual ~Object();
    virtual void CleanupBeforeDelete() {}
    virtual void AwakeAfterLoad(int /*mode*/) {}
    virtual void AwakeOnLoadingThread() {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void ApplyContextDefaults() {}
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* /*name*/) {}
    virtual bool ExcludeFromReferenceTracing() const { return false; }
    virtual void SetHideFlags(int flags);
    virtual size_t GetMemorySize() const { return 0; }
    virtual int GetClassID() const { return kClassID; }
    virtual void SetCachedScriptingObject(ScriptingObjectPtr object);
    virtual void VirtualSerialize(BinaryObjectWriter& /*transfer*/) {}
    virtual void VirtualSerialize(BinaryObjectReader& /*transfer*/) {}
    virtual void VirtualSerialize(PPtrRemapper& /*transfer*/) {}
    virtual void VirtualSerialize(TypeTreeBuilder& /*transfer*/) {}
    virtual void VirtualSerialize(SwappedBinaryObjectReader& /*transfer*/) {}
    virtual void VirtualSerialize(TypeTreeMatchingReader& /*transfer*/) {}
    // Objects whose stored layout depends on a script class, not on their
    // class alone, give that class's hash here: a serialized file stores one
    // type per script class. False for layouts fixed by the class.
    virtual bool GetSerializedScriptHash(Hash128& /*hash*/) const { return false; }

    // Object itself transfers no field; every class's Serialize starts with its base's.
    template<class TransferFunction>
    void Serialize(TransferFunction& /*transfer*/)
    {
    }

    // Shared tear-down that every deletion path runs first.
    static void DestroySteps(Object* object);

    // Instance IDs and the instance-ID map.
    static void AllocateAndAssignInstanceID(Object* object);
    static void InsertInIDMap(Object* object);
    static void RegisterWithInstanceID(Object* object);
    static void RegisterWithInstanceIDLocked(Object* object);
    // For the persistent manager and the class registry: sets the ID of an
    // object that is not in the map yet.
    void SetInstanceID(InstanceID instanceID) { m_InstanceID = instanceID; }
    // Copies GetClassID into the flags word.
    void WriteClassIDToFlags();

    // One entry of the event list; entries are blocks of the "EventManager" pool.
    struct EventEntry;

private:
    static constexpr uint32_t kLabelMask = 0xFFF;
    static constexpr int kHideFlagsShift = 14;
    static constexpr uint32_t kPersistentBit = 1u << 20;
    static constexpr int kClassIDShift = 21;

    static EventEntry* NewEventEntry();
    static void FreeEventEntry(EventEntry* entry);
    void ReleaseEventEntries();

    InstanceID m_InstanceID = 0;
    uint32_t m_Flags;
    EventEntry* m_EventList = nullptr;
    uint64_t m_ScriptingObjectHandle = 0;
    ScriptingObjectPtr m_CachedScriptingObject = nullptr;
};

// Adds nothing to Object; the base of game objects, components and named assets.
class EditorExtension : public Object
{
public:
    DECLARE_CLASS_CONSTANTS(EditorExtension)

    explicit EditorExtension(MemoryLabel label) : Object(label) {}
    int GetClassID() const override { return kClassID; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        Object::Serialize(transfer);
    }
};

// Destruction. Every function ignores null.
// DeleteObject: the caller holds the object-map lock or is the only thread that can see the object.
void DeleteObject(Object* object);
void DeleteObjectLocked(Object* object);
void DeleteObjectAndForgetPersistent(Object* object);
void DestroyObjectByInstanceID(InstanceID instanceID);
// For objects whose destroy steps already ran on the main thread.
void DeleteObjectAfterDestroySteps(Object* object);

// Set by physics and animation glue around their callbacks; the
// destroy-immediately operation consults it.
void SetDisableImmediateDestruction(bool disable);
bool GetDisableImmediateDestruction();

// Storage of engine objects: allocated under their label with 16-byte alignment.
void* AllocateObjectStorage(size_t size, MemoryLabel label);
void FreeObjectStorage(void* storage, MemoryLabel label);
