#pragma once

#include "Runtime/Core/Log/LogAssert.h"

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
        if (m_Count == kMaxCallback)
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
        for (int i = 0; i < m_Count; ++i)
        {
            if (m_Callbacks[i] != function)
                continue;
            for (int j = i + 1; j < m_Count; ++j)
                m_Callbacks[j - 1] = m_Callbacks[j];
            m_Callbacks[--m_Count] = nullptr;
            return;
        }
    }

    template<class... Args>
    void Invoke(Args&&... args) const
    {
        for (int i = 0; i < m_Count; ++i)
            m_Callbacks[i](args...);
    }

    int GetCount() const { return m_Count; }
    Function operator[](int index) const { return m_Callbacks[index]; }

private:
    Function m_Callbacks[kMaxCallback] = {};
    int m_Count = 0;
};
