#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

// A typed reference to an engine object, held as its instance ID. The class
// is not checked when resolving.
template<class T>
class PPtr
{
public:
    PPtr() = default;
    explicit PPtr(InstanceID instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object ? object->GetInstanceID() : 0) {}

    InstanceID GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(InstanceID instanceID) { m_InstanceID = instanceID; }
    bool IsNull() const { return m_InstanceID == 0; }

    // Loads the object from its file when it is not live. Main thread only.
    operator T*() const { return static_cast<T*>(PPtrToObject(m_InstanceID)); }
    T* operator->() const { return static_cast<T*>(PPtrToObject(m_InstanceID)); }
    T& operator*() const { return *static_cast<T*>(PPtrToObject(m_InstanceID)); }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }

private:
    InstanceID m_InstanceID = 0;
};

// Orders references by instance ID without resolving them (the implicit
// conversion would load the objects and compare addresses).
struct PPtrInstanceIDLess
{
    template<class T>
    bool operator()(PPtr<T> a, PPtr<T> b) const
    {
        return a.GetInstanceID() < b.GetInstanceID();
    }
};
