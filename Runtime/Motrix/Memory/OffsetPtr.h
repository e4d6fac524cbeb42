#pragma once

#include <cstdint>

namespace motrix
{
// A pointer stored as the signed byte distance from itself to its target, so
// that a flat record holding it can be placed anywhere; 0 means null. The
// absolute address is kept beside the offset as the stored layout has it, but
// is only written: readers resolve through the offset, so that records shared
// by several evaluation threads are never written while they are read.
// Moving the pointer would change what it points to, so it cannot be copied.
template<class T>
class OffsetPtr
{
public:
    OffsetPtr() = default;
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    void Set(T* target)
    {
        m_Offset = target != nullptr
                       ? static_cast<int64_t>(reinterpret_cast<uintptr_t>(target) - reinterpret_cast<uintptr_t>(this))
                       : 0;
        m_Address = target;
    }

    T* Get() const
    {
        if (m_Offset == 0)
            return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(this) + static_cast<uintptr_t>(m_Offset));
    }

    bool IsNull() const { return m_Offset == 0; }

private:
    int64_t m_Offset = 0;
    T* m_Address = nullptr;
};

// A count followed by an offset pointer to that many contiguous elements
// (null when there are none).
template<class T>
struct OffsetArray
{
    uint32_t m_Count = 0;
    OffsetPtr<T> m_Data;

    uint32_t size() const { return m_Count; }
    T* data() const { return m_Data.Get(); }
    T& operator[](uint32_t i) const { return m_Data.Get()[i]; }
};
} // namespace motrix
