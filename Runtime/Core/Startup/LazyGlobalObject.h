#pragma once

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"

#include <cstddef>
#include <cstring>
#include <new>

enum LazyGlobalObjectCreation
{
    kCreateAtOnce = 0,
    // Created by the start-up pass of the start-up and clean-up registry, or on first need.
    kCreateAtStartup = 1,
    kCreateOnFirstNeed = 2,
};

// A global object built on demand and destroyed by the clean-up pass of the
// start-up and clean-up registry. Instances must have static storage duration:
// the object pointer relies on zero-initialisation so that a Get() from another
// unit's static initialiser, before this constructor ran, is not forgotten.
template<class T>
class LazyGlobalObject
{
public:
    static constexpr int kAlignment = 16;

    LazyGlobalObject(MemoryLabel memoryLabel, LazyGlobalObjectCreation creation, const char* areaName,
                     const char* objectName)
        : m_MemoryLabel(memoryLabel)
    {
        CopyName(m_AreaName, areaName);
        CopyName(m_ObjectName, objectName);
        // Only mode 0 touches the pointer here; the other modes leave an object
        // created by an earlier Get() in place.
        if (creation == kCreateAtOnce)
            m_Object = New(memoryLabel);
        RegisterStartupCleanupCallbacks(creation == kCreateAtStartup ? &Create : nullptr, &Destroy, 0, this);
    }
    LazyGlobalObject(const LazyGlobalObject&) = delete;
    LazyGlobalObject& operator=(const LazyGlobalObject&) = delete;

    // The object, created now when it does not exist yet.
    T& Get()
    {
        if (m_Object == nullptr)
            Create(this);
        return *m_Object;
    }
    // The object, or null when it has not been created (or was destroyed).
    T* GetIfCreated() const { return m_Object; }

    MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }
    const char* GetAreaName() const { return m_AreaName; }
    const char* GetObjectName() const { return m_ObjectName; }

private:
    static constexpr size_t kNameSize = 32;

    static void CopyName(char (&field)[kNameSize], const char* name)
    {
        strncpy(field, name, kNameSize - 1);
        field[kNameSize - 1] = '\0';
    }

    static T* New(MemoryLabel label) { return new (AllocateWithLabel(sizeof(T), kAlignment, label)) T(); }

    static void Create(void* self)
    {
        LazyGlobalObject& lazy = *static_cast<LazyGlobalObject*>(self);
        if (lazy.m_Object == nullptr)
            lazy.m_Object = New(lazy.m_MemoryLabel);
    }

    static void Destroy(void* self)
    {
        LazyGlobalObject& lazy = *static_cast<LazyGlobalObject*>(self);
        T* object = lazy.m_Object;
        lazy.m_Object = nullptr;
        if (object != nullptr)
        {
            object->~T();
            FreeWithLabel(object, lazy.m_MemoryLabel);
        }
    }

    // No initialiser on purpose: see the class comment.
    T* m_Object;
    MemoryLabel m_MemoryLabel;
    char m_AreaName[kNameSize];
    char m_ObjectName[kNameSize];
};
