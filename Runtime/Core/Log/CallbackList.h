#pragma once

#include "Runtime/Core/Log/LogAssert.h"

#include <cstdint>

// A fixed list of callbacks raised in registration order. Function is a
// function pointer type; what its arguments mean belongs to the list's owner.
// Lists are filled during start-up on the main thread and have no lock.
template<class Function>
class CallbackList
{
public:
    static constexpr int kMaxCallback = 32;

    void Register(Function function)
    {
        if (m_Count == uint32_t(kMaxCallback))
        {
            ReportMessage("Callback registration failed. Increase kMaxCallback.", 0, "", 20,
                          kLogModeError | kLogModeFatal);
            return;
        }
        m_Callbacks[m_Count++] = function;
    }

    // Removes the first entry equal to the function, if any.
    void Unregister(Function function)
    {
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            if (m_Callbacks[i] != function)
                continue;
            for (uint32_t j = i + 1; j < m_Count; ++j)
                m_Callbacks[j - 1] = m_Callbacks[j];
            m_Callbacks[--m_Count] = nullptr;
            return;
        }
    }

    // The count is read afresh before each call: a callback that removes
    // itself or a later entry shortens the walk.
    template<class... Args>
    void Invoke(Args&&... args) const
    {
        for (uint32_t i = 0; i < m_Count; ++i)
            m_Callbacks[i](args...);
    }

    int GetCount() const { return int(m_Count); }
    Function operator[](int index) const { return m_Callbacks[index]; }

private:
    Function m_Callbacks[kMaxCallback] = {};
    uint32_t m_Count = 0;
};
