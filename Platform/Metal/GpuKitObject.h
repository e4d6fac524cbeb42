#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <utility>

// Every object of the GPU kit is reference counted: made with one reference,
// retained by whoever keeps it, destroyed by its last release. Counts are
// atomic because completion handlers may release on another thread.
class GpuKitObject
{
public:
    GpuKitObject() = default;
    GpuKitObject(const GpuKitObject&) = delete;
    GpuKitObject& operator=(const GpuKitObject&) = delete;

    void Retain() { m_RetainCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_RetainCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int GetRetainCount() const { return m_RetainCount.load(std::memory_order_relaxed); }

    // A debugging name; the kit only keeps it.
    void SetLabel(const char* label) { m_Label = label != nullptr ? label : ""; }
    const std::string& GetLabel() const { return m_Label; }

protected:
    virtual ~GpuKitObject() = default;

private:
    std::atomic<int> m_RetainCount{1};
    std::string m_Label;
};

// One reference to a kit object: copies retain, destruction releases.
template<class T>
class GpuKitRef
{
public:
    GpuKitRef() = default;
    GpuKitRef(std::nullptr_t) {}
    // Retains the object.
    explicit GpuKitRef(T* object) : m_Object(object)
    {
        if (m_Object != nullptr)
            m_Object->Retain();
    }
    GpuKitRef(const GpuKitRef& other) : GpuKitRef(other.m_Object) {}
    GpuKitRef(GpuKitRef&& other) noexcept : m_Object(std::exchange(other.m_Object, nullptr)) {}
    template<class U>
    GpuKitRef(const GpuKitRef<U>& other) : GpuKitRef(other.Get())
    {
    }
    ~GpuKitRef() { Reset(); }

    GpuKitRef& operator=(GpuKitRef other) noexcept
    {
        std::swap(m_Object, other.m_Object);
        return *this;
    }

    // Takes over the reference a new object is made with.
    static GpuKitRef Adopt(T* object)
    {
        GpuKitRef ref;
        ref.m_Object = object;
        return ref;
    }

    void Reset()
    {
        if (m_Object != nullptr)
            std::exchange(m_Object, nullptr)->Release();
    }

    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    friend bool operator==(const GpuKitRef& a, const GpuKitRef& b) { return a.m_Object == b.m_Object; }
    friend bool operator==(const GpuKitRef& a, std::nullptr_t) { return a.m_Object == nullptr; }

private:
    T* m_Object = nullptr;
};

template<class T, class... Args>
GpuKitRef<T> GpuKitMake(Args&&... args)
{
    return GpuKitRef<T>::Adopt(new T(std::forward<Args>(args)...));
}
